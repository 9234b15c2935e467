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

void BusRecorder::on_spi_byte(const sim::SpiByte &byte) {
  if (byte.controller != sim::wiring::kLcdSpi) return;
  events_.push_back({BusEvent::Kind::Byte, byte.start, 0, false, byte.value, cs_, dc_});
}

std::vector<BusEvent> BusRecorder::bytes() const {
  std::vector<BusEvent> out;
  for (const BusEvent &e : events_) {
    if (e.kind == BusEvent::Kind::Byte) out.push_back(e);
  }
  return out;
}

}  // namespace test
