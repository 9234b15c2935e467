// Drives a Panel the way the board does: pin levels and SPI bytes on the LCD wiring, framed as
// the display driver frames them, with time moving on by one byte time per byte and a data
// transfer reported as one span (or as spans of a chosen size). Shared by the panel tests, the
// tool tests and the panel benchmark.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "board/wiring.h"
#include "driver_init.h"
#include "panel/panel.h"

namespace paneltest {

class Bus {
 public:
  static constexpr double kBitNs = 1e9 / 9'375'000;

  explicit Bus(sim::Panel &panel) : panel_(panel) {}

  sim::Time now() const { return thirds_ / 3; }
  // The SPI clock mode the spans report (cpol << 1 | cpha).
  void set_mode(unsigned mode) { mode_ = mode; }
  // The bit time the spans report (the bytes keep their spacing).
  void set_bit_ns(double ns) { bit_ns_ = ns; }
  void wait_ns(double ns) { thirds_ += static_cast<sim::Time>(ns * 3 + 0.5); }

  void pin(unsigned pin, bool level) { panel_.on_pin_level(now(), pin, level); }
  void cs(bool level) { pin(sim::wiring::kLcdCs, level); }
  void dc(bool level) { pin(sim::wiring::kLcdDc, level); }
  void rst(bool level) { pin(sim::wiring::kLcdRst, level); }

  // Out of reset, chip select idle high: where the driver's reset pulse leaves the lines.
  void power_up() {
    cs(true);
    rst(true);
  }

  // Bytes back to back on the LCD bus as it stands (no framing), or on another bus, as one
  // span, as the board reports a blocking write: 853 1/3 ns a byte.
  void span(const std::uint8_t *bytes, std::size_t n, unsigned controller = sim::wiring::kLcdSpi,
            int sck = sim::wiring::kLcdSck, int mosi = sim::wiring::kLcdMosi) {
    sim::SpiWrite w;
    w.data = bytes;
    w.len = n;
    w.clock = sim::ByteClock{now(), 853, 1, 3, thirds_ % 3};
    w.bit_ns = bit_ns_;
    w.controller = controller;
    w.sck_pin = sck;
    w.mosi_pin = mosi;
    w.mode = mode_;
    panel_.on_spi_write(w);
    thirds_ += kByteThirds * n;
  }
  void raw(std::uint8_t value, unsigned controller = sim::wiring::kLcdSpi,
           int sck = sim::wiring::kLcdSck, int mosi = sim::wiring::kLcdMosi) {
    span(&value, 1, controller, sck, mosi);
  }

  // Each command and parameter byte in its own chip-select period.
  void framed(bool dc_level, std::uint8_t value) {
    dc(dc_level);
    cs(false);
    raw(value);
    cs(true);
  }
  void command(std::uint8_t code, std::initializer_list<std::uint8_t> params = {}) {
    command(code, std::vector<std::uint8_t>(params));
  }
  void command(std::uint8_t code, const std::vector<std::uint8_t> &params) {
    framed(false, code);
    for (std::uint8_t p : params) framed(true, p);
  }

  // 0x2A / 0x2B with inclusive ends, then 0x2C.
  void window(unsigned c0, unsigned r0, unsigned c1, unsigned r1) {
    command(0x2A, {hi(c0), lo(c0), hi(c1), lo(c1)});
    command(0x2B, {hi(r0), lo(r0), hi(r1), lo(r1)});
    command(0x2C);
  }

  // Data bytes under one chip-select period, in writes of at most `chunk` bytes (0: one write).
  void data(const std::vector<std::uint8_t> &bytes, std::size_t chunk = 0) {
    dc(true);
    cs(false);
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t n = chunk == 0 ? bytes.size() - at : std::min(chunk, bytes.size() - at);
      span(bytes.data() + at, n);
      at += n;
    }
    cs(true);
  }
  void pixels(const std::vector<std::uint16_t> &colours, std::size_t chunk = 0) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(colours.size() * 2);
    for (std::uint16_t c : colours) {
      bytes.push_back(hi(c));
      bytes.push_back(lo(c));
    }
    data(bytes, chunk);
  }

  static std::uint8_t hi(unsigned v) { return static_cast<std::uint8_t>(v >> 8); }
  static std::uint8_t lo(unsigned v) { return static_cast<std::uint8_t>(v); }

 private:
  static constexpr sim::Time kByteThirds = 2560;  // 8 bits of 320/3 ns

  sim::Panel &panel_;
  double bit_ns_ = kBitNs;
  unsigned mode_ = 0;
  sim::Time thirds_ = 0;  // time in thirds of a ns: bytes are 853 1/3 ns
};

using InitStep = testsupport::InitStep;
using testsupport::driver_init;

// The driver's reset pulse, then its register sequence (scan direction 0).
inline void run_driver_init(Bus &bus) {
  bus.cs(true);
  bus.rst(true);
  bus.rst(false);
  bus.rst(true);
  for (const InitStep &s : driver_init()) bus.command(s.command, s.params);
}

}  // namespace paneltest
