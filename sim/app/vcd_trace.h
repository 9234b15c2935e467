// A value-change dump of the board's display bus, backlight and key pins, for logic-analyser
// software (GTKWave, PulseView's SPI decoder with CS and DC).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "atomic_file.h"
#include "board/gpio.h"
#include "board/observer.h"
#include "board/wiring.h"

namespace lcdsim {

inline constexpr unsigned kPinCount = sim::GpioBank::kPins;
using PinLevels = std::array<bool, kPinCount>;  // pad level of each GPIO
inline constexpr sim::Time kTraceWholeRun = std::numeric_limits<sim::Time>::max();

// Writes, at 1 ns resolution, one-bit wires named by kWireNames. CS, DC, RST, BL and the keys
// follow on_pin_level of their pins; SCK and MOSI are drawn bit by bit from the LCD bus's
// on_spi_write (mode 0, MSB first: bit k on MOSI at start + k * bit_ns, SCK rising half a bit
// later and falling at the next bit, each rounded to the ns) and also follow their pins' levels.
// A wire is written only when its value changes. Output is buffered, never flushed per change;
// call finish() at the end of the run.
class VcdTrace : public sim::BoardObserver {
 public:
  // The bus and backlight wires, then KEY_ and each key's name in sim::wiring::kKeys' order.
  static constexpr std::size_t kFirstKeyWire = 6;
  static constexpr std::array<std::string_view, kFirstKeyWire + sim::wiring::kKeys.size()>
      kWireNames{"SCK",      "MOSI",      "CS",         "DC",        "RST",    "BL",
                 "KEY_A",    "KEY_B",     "KEY_X",      "KEY_Y",     "KEY_up", "KEY_down",
                 "KEY_left", "KEY_right", "KEY_select", "KEY_start", "KEY_L",  "KEY_R"};

  // Traces into out (which must outlive the trace). initial: the pads' levels at power-on (SCK and
  // MOSI start at 0 whatever it says). Nothing after `until` is traced; the dump then ends with
  // that time. Nothing before `from` is traced either: the dump starts at that time with the
  // wires' values then (or at the end of the run, if earlier).
  explicit VcdTrace(std::ostream &out, const PinLevels &initial = {},
                    sim::Time until = kTraceWholeRun, sim::Time from = 0);
  // Traces into the file at path, written under a temporary name and renamed by finish(); a
  // trace dropped without finish() leaves no file. error() tells at once if it cannot be created.
  // stop (may be empty) is asked every kStopCheckBytes of one transfer, where tracing costs the
  // most: true ends the trace at that byte. It also gives up a file in place (a FIFO) that takes
  // nothing (interrupted()).
  explicit VcdTrace(const std::string &path, const PinLevels &initial = {},
                    sim::Time until = kTraceWholeRun, sim::Time from = 0,
                    std::function<bool()> stop = {});
  static constexpr std::size_t kStopCheckBytes = 64 * 1024;
  ~VcdTrace() override;
  VcdTrace(const VcdTrace &) = delete;
  VcdTrace &operator=(const VcdTrace &) = delete;

  // Its pins, the SPI bus and time (to write out what time has passed).
  sim::Interests interests() const override;
  void on_pin_level(sim::Time t, unsigned pin, bool level) override;
  void on_spi_write(const sim::SpiWrite &write) override;
  void on_time(sim::Time now) override;

  // Writes everything up to end (or to the cut, if earlier), the final time, and closes the
  // output. Later events and calls are ignored.
  void finish(sim::Time end);
  // "" or a one-line message starting "lcdsim: ": creating, writing or closing the output failed.
  const std::string &error() const { return error_; }
  // Whether the stop gave up the output (a FIFO nobody read): then error() is "" and
  // interrupted_error() says so.
  bool interrupted() const { return file_ && file_->interrupted(); }
  std::string interrupted_error() const { return interrupted() ? file_->error() : ""; }

 private:
  struct Change {
    sim::Time t;
    std::uint8_t wire;
    bool level;
  };

  void init(const PinLevels &initial);
  void add_byte(const sim::SpiByte &byte);
  void schedule(const Change &change);
  void advance(sim::Time now);
  void emit(const Change &change);
  void write_dumpvars();
  void write_time(sim::Time t);
  void write_time_always(sim::Time t);
  void cut();
  void stop_at(sim::Time t);
  void write_out();

  std::ostream *out_ = nullptr;
  std::unique_ptr<hostio::AtomicFile> file_;
  std::function<bool()> stop_;
  std::string buffer_;
  std::string error_;
  std::array<bool, kWireNames.size()> value_{};
  std::array<int, kPinCount> pin_wire_{};  // wire of each pin, or -1
  std::deque<Change> pending_;             // SPI bit edges not yet reached, in time order
  sim::Time until_;
  sim::Time from_;
  sim::Time last_t_ = 0;  // the latest time written
  bool dumped_ = false;   // the starting values are written: changes no longer fold into them
  bool cut_ = false;
  bool finished_ = false;
};

}  // namespace lcdsim
