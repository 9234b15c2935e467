// The PWM block: 12 slices, each a counter with a divider, a wrap value and two compare channels
// whose outputs are worked out from time rather than stepped, so a slow waveform costs nothing
// while nobody watches its pin.
#pragma once

#include <array>
#include <cstdint>

#include "board/time.h"

namespace sim {

// A slice configuration, laid out as the SDK's pwm_config.
struct PwmConfig {
  std::uint32_t csr = 0;       // kPwmPhaseCorrect | kPwmInvertA | kPwmInvertB
  std::uint32_t div = 16;      // clock divider, 8.4 fixed point (16 = 1.0)
  std::uint32_t top = 0xffff;  // wrap: the counter's last value before it starts again
};

inline constexpr std::uint32_t kPwmPhaseCorrect = 1u << 1;
inline constexpr std::uint32_t kPwmInvertA = 1u << 2;
inline constexpr std::uint32_t kPwmInvertB = 1u << 3;

// div clamped to 1.0-255.9375 and rounded to the nearest 1/16 (NaN gives 1.0).
std::uint32_t pwm_divider_fixed(float div);

class PwmSlice {
 public:
  // Stops the slice, zeroes the counter and both levels, applies c and starts counting at `now`
  // if start. A divider below 1.0 runs as 1.0; only the low 16 bits of top count.
  void init(Time now, const PwmConfig &c, bool start);
  // Writes a channel's compare level (channel 0 = A, 1 = B). While the slice runs the counter
  // picks it up at the next wrap, as the chip's double-buffered compare register does; while it
  // is stopped at once.
  void set_level(Time now, unsigned channel, std::uint16_t level);
  // The wrap and the divider (8.4 fixed point, 16-4095): while the slice runs they apply from the
  // next wrap, as the chip double-buffers its wrap register (the chip changes the divider at once;
  // here it waits for the wrap too, at most one period later); while it is stopped at once.
  void set_wrap(Time now, std::uint16_t wrap);
  void set_divider(Time now, std::uint32_t div_fixed);
  // Stopping holds the counter where it is and the outputs as they are; starting again counts on
  // from there.
  void set_enabled(Time now, bool enabled);

  bool enabled() const { return enabled_; }
  // The divider and wrap last written (those in force may still be the ones before them).
  std::uint32_t divider_fixed() const { return pending_ ? next_div_ : div_; }
  double divider() const { return divider_fixed() / 16.0; }
  std::uint16_t wrap() const { return pending_ ? next_top_ : top_; }
  bool phase_correct() const { return phase_correct_; }
  bool inverted(unsigned channel) const { return invert_[channel & 1]; }
  // The level last written to the channel (the one in force may still be the one before it).
  std::uint16_t level(unsigned channel) const { return channel_[channel & 1].pending; }
  // The level the counter compares against at time t (t not before the last write).
  std::uint16_t level_at(Time t, unsigned channel) const;
  // The channel's output at time t: high while the counter is below the level, then inverted if
  // asked. Level 0 keeps it low, a level above wrap keeps it high.
  bool output(Time t, unsigned channel) const;
  // The first time after t at which an output may change, kNever if both stay as they are.
  Time next_change(Time t) const;

 private:
  struct Channel {
    std::uint16_t latched = 0;  // in force until pending_from
    std::uint16_t pending = 0;  // last written; in force from period pending_from on
    std::uint64_t pending_from = 0;
  };
  // Within a period of `length` counts the output is high for counts [0, a) and [b, length).
  struct Shape {
    std::uint64_t a, b, length;
  };

  // Time in units of 1/12 ns, in which a count of any divider is a whole number.
  std::uint64_t units(Time t) const;
  std::uint64_t count_units() const;
  std::uint64_t period_units() const;
  std::uint64_t period_of(Time t) const;
  // This slice as it is at t: a wrap or divider written while running is in force from the
  // period it waits for.
  PwmSlice at(Time t) const;
  // Moves a write waiting for the next wrap into force once now has reached it.
  void catch_up(Time now) {
    if (pending_) *this = at(now);
  }
  // Puts a stopped slice's held position back inside the period after its shape changed.
  void clamp_held();
  std::uint16_t level_in(const Channel &c, std::uint64_t period) const {
    return period >= c.pending_from ? c.pending : c.latched;
  }
  Shape shape(std::uint16_t level) const;

  bool enabled_ = false;
  std::uint32_t div_ = 16;
  std::uint16_t top_ = 0xffff;
  bool phase_correct_ = false;
  std::array<bool, 2> invert_{};
  std::array<Channel, 2> channel_{};
  std::uint64_t origin_ = 0;  // in units: when the counter last left 0 in period 0
  std::uint64_t held_ = 0;    // while stopped: units into the period sequence it stopped at
  bool pending_ = false;      // a wrap or divider waits for the start of period pending_period_
  std::uint64_t pending_period_ = 0;
  std::uint16_t next_top_ = 0;
  std::uint32_t next_div_ = 16;
};

class Pwm {
 public:
  static constexpr unsigned kSlices = 12;

  // GPIO n is on slice (n / 2) % 8, channel n % 2 (0 = A, 1 = B); gpio 0-29.
  static unsigned slice_of(unsigned gpio) { return (gpio / 2) % 8; }
  static unsigned channel_of(unsigned gpio) { return gpio % 2; }

  // i < kSlices (std::out_of_range otherwise).
  const PwmSlice &slice(unsigned i) const { return slices_.at(i); }
  PwmSlice &slice(unsigned i) { return slices_.at(i); }

 private:
  std::array<PwmSlice, kSlices> slices_{};
};

}  // namespace sim
