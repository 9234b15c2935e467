#include "bus_recorder.h"

#include "board/wiring.h"

namespace test {

void BusRecorder::on_pin_level(sim::Time t, unsigned pin, bool level) {
  using namespace sim::wiring;
  if (pin == kLcdCs) cs_ = level;
  if (pin == kLcdDc) dc_ = level;
  if (pin == kLcdCs || pin == kLcdDc || pin == kLcdRst) {
    events_.push_back({BusEvent::Kind::Pin, t, pin, level, 0, cs_, dc_});
  }
}

sim::Interests BusRecorder::interests() const {
  using namespace sim::wiring;
  sim::Interests i;
  i.pins = sim::Interests::pin(kLcdCs) | sim::Interests::pin(kLcdDc) | sim::Interests::pin(kLcdRst);
  i.spi = true;
  return i;
}

void BusRecorder::on_spi_write(const sim::SpiWrite &write) {
  if (write.controller != sim::wiring::kLcdSpi) return;
  for (std::size_t i = 0; i < write.len; ++i) {
    events_.push_back({BusEvent::Kind::Byte, write.start(i), 0, false, write.data[i], cs_, dc_});
  }
}

std::vector<BusEvent> BusRecorder::bytes() const {
  std::vector<BusEvent> out;
  for (const BusEvent &e : events_) {
    if (e.kind == BusEvent::Kind::Byte) out.push_back(e);
  }
  return out;
}

}  // namespace test
