// What the board tests share: the SDK as the firmware sees it, an observer that records what
// the board reports, and a fixture with a fresh board per test.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "hardware/gpio.h"
#include "hardware/i2c.h"
#include "hardware/pwm.h"
#include "hardware/spi.h"
#include "pico/stdlib.h"

// The firmware's console, heap and exit, called by their host names.
#include "sim_libc.h"

namespace boardtest {

using sim::Time;

constexpr Time kMs = 1'000'000;
// What each SDK call that moves no time of its own costs (a write, a set-up call).
constexpr Time kWrite = sim::Board::kWriteCallNs;

struct PinEvent {
  Time t;
  unsigned pin;
  bool level;
};

struct PwmEvent {
  Time t;
  unsigned slice;
  unsigned channel;
  std::uint16_t level;
};

// Asks for everything and keeps it, bytes one by one.
class Recorder : public sim::BoardObserver {
 public:
  sim::Interests interests() const override {
    sim::Interests i;
    i.pins = sim::Interests::kAllPins;
    i.spi = i.pwm_levels = i.time = true;
    return i;
  }
  void on_pin_level(Time t, unsigned pin, bool level) override { pins.push_back({t, pin, level}); }
  void on_spi_write(const sim::SpiWrite &w) override {
    for (std::size_t i = 0; i < w.len; ++i) bytes.push_back(w.byte(i));
    writes.push_back(w.len);
  }
  void on_pwm_level(Time t, unsigned slice, unsigned channel, std::uint16_t level) override {
    pwm.push_back({t, slice, channel, level});
  }
  void on_time(Time now) override { times.push_back(now); }

  std::vector<PinEvent> pins_of(unsigned pin) const {
    std::vector<PinEvent> out;
    for (const PinEvent &e : pins) {
      if (e.pin == pin) out.push_back(e);
    }
    return out;
  }

  std::vector<PinEvent> pins;
  std::vector<sim::SpiByte> bytes;
  std::vector<std::size_t> writes;  // the length of each span
  std::vector<PwmEvent> pwm;
  std::vector<Time> times;
};

// Test cases print as their name in failure messages and test lists.
template <class Case>
auto operator<<(std::ostream &os, const Case &c) -> decltype(c.name, os) {
  return os << c.name;
}

// The panic text f throws, or "(no panic)".
template <class F>
std::string panic_text(F &&f) {
  try {
    f();
  } catch (const sim::Panic &p) {
    return p.message;
  }
  return "(no panic)";
}

// A fresh board per test, with its console and the text it dropped captured and every event
// recorded.
class BoardTest : public ::testing::Test {
 protected:
  explicit BoardTest(sim::BoardConfig cfg = {}) : board(with_streams(cfg)) {
    board.add_observer(&rec);
  }

  sim::BoardConfig with_streams(sim::BoardConfig cfg) {
    cfg.console_out = &out;
    cfg.on_dropped_text = [this](std::string_view bytes) { dropped.emplace_back(bytes); };
    return cfg;
  }

  std::ostringstream out;
  std::vector<std::string> dropped;  // each write before the console started
  Recorder rec;
  sim::Board board;
};

}  // namespace boardtest
