// Records what crosses the display link, in order: control-pin edges and bus bytes with the
// chip-select and data/command levels each byte saw.
#pragma once

#include <cstdint>
#include <vector>

#include "board/observer.h"

namespace test {

struct BusEvent {
  enum class Kind { Pin, Byte } kind;
  sim::Time t;
  unsigned pin;        // Pin: which
  bool level;          // Pin: new level
  std::uint8_t value;  // Byte
  bool cs;             // Byte: chip-select level at its start
  bool dc;             // Byte: data/command level at its start
};

class BusRecorder : public sim::BoardObserver {
 public:
  sim::Interests interests() const override;
  void on_pin_level(sim::Time t, unsigned pin, bool level) override;
  void on_spi_write(const sim::SpiWrite &write) override;

  const std::vector<BusEvent> &events() const { return events_; }
  // The bytes only, in order.
  std::vector<BusEvent> bytes() const;
  void clear() { events_.clear(); }

 private:
  std::vector<BusEvent> events_;
  bool cs_ = true;
  bool dc_ = false;
};

}  // namespace test
