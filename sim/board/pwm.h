// The PWM block: 12 slices, each a counter with a divider, a wrap value and two compare channels,
// behind the RP2350's register face (CHn_CSR, CHn_DIV, CHn_CTR, CHn_CC, CHn_TOP, EN, INTR and the
// two IRQ lines' INTE/INTF/INTS). Counters, outputs and wrap flags are worked out from time
// rather than stepped, so a slow waveform costs nothing while nobody watches its pin and no
// interrupt waits for its wraps.
#pragma once

#include <array>
#include <cstdint>

#include "board/register_block.h"
#include "board/time.h"

namespace sim {

// Offsets and fields of the PWM block's registers.
namespace pwm_reg {
inline constexpr std::uint32_t kSliceStride = 0x14;  // CH0_CSR .. CH0_TOP, then CH1_CSR
inline constexpr std::uint32_t kCsr = 0x00;
inline constexpr std::uint32_t kDiv = 0x04;
inline constexpr std::uint32_t kCtr = 0x08;
inline constexpr std::uint32_t kCc = 0x0c;
inline constexpr std::uint32_t kTop = 0x10;
inline constexpr std::uint32_t kEn = 0xf0;
inline constexpr std::uint32_t kIntr = 0xf4;
inline constexpr std::uint32_t kIrq0Inte = 0xf8;
inline constexpr std::uint32_t kIrq0Intf = 0xfc;
inline constexpr std::uint32_t kIrq0Ints = 0x100;
inline constexpr std::uint32_t kIrqStride = 0x0c;  // IRQ1_INTE .. IRQ1_INTS follow IRQ0's

constexpr std::uint32_t slice(unsigned s, std::uint32_t reg) {
  return s * kSliceStride + reg;
}
constexpr std::uint32_t inte(unsigned irq) {
  return kIrq0Inte + irq * kIrqStride;
}
constexpr std::uint32_t intf(unsigned irq) {
  return kIrq0Intf + irq * kIrqStride;
}
constexpr std::uint32_t ints(unsigned irq) {
  return kIrq0Ints + irq * kIrqStride;
}

inline constexpr std::uint32_t kCsrEn = 1u << 0;
inline constexpr std::uint32_t kCsrPhCorrect = 1u << 1;
inline constexpr std::uint32_t kCsrAInv = 1u << 2;
inline constexpr std::uint32_t kCsrBInv = 1u << 3;
inline constexpr unsigned kCsrDivmodeLsb = 4;
inline constexpr std::uint32_t kCsrDivmode = 3u << kCsrDivmodeLsb;
inline constexpr std::uint32_t kCsrPhRet = 1u << 6;
inline constexpr std::uint32_t kCsrPhAdv = 1u << 7;
inline constexpr std::uint32_t kCsrBits = 0xff;
inline constexpr unsigned kDivIntLsb = 4;  // DIV: INT 11:4, FRAC 3:0 (8.4 fixed point)
inline constexpr std::uint32_t kDivBits = 0xfff;
inline constexpr std::uint32_t kDivReset = 1u << kDivIntLsb;  // 1.0
inline constexpr unsigned kCcBLsb = 16;                       // CC: B 31:16, A 15:0
inline constexpr std::uint32_t kCcABits = 0xffff;
inline constexpr std::uint32_t kCcBBits = 0xffffu << kCcBLsb;
inline constexpr std::uint32_t kCounterBits = 0xffff;  // CTR and TOP
inline constexpr std::uint32_t kTopReset = 0xffff;
inline constexpr std::uint32_t kSliceBits = 0xfff;  // EN, INTR, INTE, INTF, INTS: one per slice
}  // namespace pwm_reg

// A slice configuration, laid out as the SDK's pwm_config: what pwm_init writes to CSR, DIV and
// TOP.
struct PwmConfig {
  std::uint32_t csr = 0;                   // kPwmPhaseCorrect | kPwmInvertA | kPwmInvertB
  std::uint32_t div = pwm_reg::kDivReset;  // clock divider, 8.4 fixed point (16 = 1.0)
  std::uint32_t top = pwm_reg::kTopReset;  // wrap: the counter's last value before it starts again
};

inline constexpr std::uint32_t kPwmPhaseCorrect = pwm_reg::kCsrPhCorrect;
inline constexpr std::uint32_t kPwmInvertA = pwm_reg::kCsrAInv;
inline constexpr std::uint32_t kPwmInvertB = pwm_reg::kCsrBInv;

// One slice's counter and outputs. Writes come in time order, each at `now`; reads take any time
// not before the last write.
class PwmSlice {
 public:
  // What the slice does not model: the B pin's gating and edge counting (DIVMODE), nudging the
  // phase (PH_ADV, PH_RET), a divider below 1.0 (INT 0) and a counter set above the wrap in
  // force. The register face refuses such writes, changing nothing.
  static bool csr_modelled(std::uint32_t csr) {
    return (csr & (pwm_reg::kCsrDivmode | pwm_reg::kCsrPhRet | pwm_reg::kCsrPhAdv)) == 0;
  }
  static bool div_modelled(std::uint32_t div) {
    return (div & pwm_reg::kDivBits) >> pwm_reg::kDivIntLsb != 0;
  }
  bool counter_modelled(Time now, std::uint16_t count) const { return count <= top_at(now); }

  // The registers as a read sees them: CSR's EN, PH_CORRECT, A_INV and B_INV; DIV; CC and TOP as
  // last written (in force from the next wrap while counting); the counter at t.
  std::uint32_t csr() const;
  std::uint32_t div() const { return div_; }
  std::uint32_t cc() const { return cc_next_; }
  std::uint16_t top() const { return top_next_; }
  std::uint16_t counter(Time t) const;

  // Register writes (modelled values only). EN and PH_CORRECT as below; the inversions at once.
  void write_csr(Time now, std::uint32_t csr);
  // At once, as on the chip: the count under way keeps its start and lasts the new divider's
  // length (ending now if that has passed already). A stopped slice keeps its count.
  void write_div(Time now, std::uint32_t div);
  // The count starts now, in the direction the counter is going (phase-correct mode).
  void write_ctr(Time now, std::uint16_t count);
  // Double-buffered: while the slice counts, the levels and the wrap take effect at the next
  // wrap; while it is stopped at once.
  void write_cc(Time now, std::uint32_t cc);
  void write_top(Time now, std::uint16_t top);
  // Stopping holds the counter where it is and the outputs as they are (the compare levels and
  // wrap written meanwhile take effect at once); starting again counts on from there.
  void set_enabled(Time now, bool enabled);
  // Switching phase-correct mode keeps the counter's value and the count under way; it counts
  // up from there.
  void set_phase_correct(Time now, bool on);

  // The raw wrap flag (INTR): a wrap happened since it was last cleared. Phase-correct mode wraps
  // when the counter is back at 0.
  bool wrapped(Time t) const;
  void clear_wrapped(Time now);
  // When the period under way at t ends (its wrap, after t); kNever while stopped.
  Time next_wrap(Time t) const;

  bool enabled() const { return enabled_; }
  // The divider last written (8.4 fixed point), in force at once.
  std::uint32_t divider_fixed() const { return div_; }
  double divider() const { return div_ / 16.0; }
  // The wrap last written (the one in force may still be the one before it).
  std::uint16_t wrap() const { return top_next_; }
  bool phase_correct() const { return phase_correct_; }
  bool inverted(unsigned channel) const { return invert_[channel & 1]; }
  // The level last written to the channel (channel 0 = A, 1 = B; the one in force may still be
  // the one before it).
  std::uint16_t level(unsigned channel) const { return level_of(cc_next_, channel); }
  // The level the counter compares against at time t.
  std::uint16_t level_at(Time t, unsigned channel) const;
  // The channel's output at time t: high while the counter is below the level, then inverted if
  // asked. Level 0 keeps it low, a level above wrap keeps it high.
  bool output(Time t, unsigned channel) const;
  // The first time after t at which an output may change, kNever if both stay as they are.
  Time next_change(Time t) const;

 private:
  // Where the slice is at some time: the period under way, in units (see units_of).
  struct At {
    std::int64_t start;    // when the period began (may lie before time 0 after a rebase)
    std::uint64_t within;  // units into it
    bool latched;          // the buffered wrap and levels are in force: a wrap has passed
  };
  // Within a period of `length` counts the output is high for counts [0, a) and [b, length).
  struct Shape {
    std::uint64_t a, b, length;
  };
  // A place in the count: the counter's value, its direction and how far into that count.
  struct Place {
    std::uint16_t value;
    bool down;
    std::uint64_t into;  // units
  };

  static std::uint16_t level_of(std::uint32_t cc, unsigned channel) {
    return static_cast<std::uint16_t>(channel & 1 ? cc >> pwm_reg::kCcBLsb : cc);
  }
  std::uint64_t count_units() const;
  std::uint64_t counts(std::uint16_t top) const;
  std::uint64_t period_units(std::uint16_t top) const { return counts(top) * count_units(); }
  At at(Time t) const;
  std::uint16_t top_at(Time t) const { return at(t).latched ? top_next_ : top_; }
  // Makes a wrap that has passed by now the period under way, and the buffered values in force.
  void catch_up(Time now);
  // within: units into a period of the given wrap.
  Place place_of(std::uint64_t within, std::uint16_t top) const;
  // Into a period of the wrap in force; a value above it is taken as the wrap.
  std::uint64_t within_of(const Place &p) const;
  // Puts the period under way `within` units in at now (or holds it there while stopped).
  void move_to(Time now, std::uint64_t within);
  Shape shape(std::uint16_t top, std::uint16_t level) const;

  bool enabled_ = false;
  bool phase_correct_ = false;
  std::array<bool, 2> invert_{};
  std::uint32_t div_ = pwm_reg::kDivReset;
  std::uint16_t top_ = pwm_reg::kTopReset;       // in force in the period under way
  std::uint16_t top_next_ = pwm_reg::kTopReset;  // written; in force from the next wrap
  std::uint32_t cc_ = 0;
  std::uint32_t cc_next_ = 0;
  std::int64_t origin_ = 0;  // while counting: when the period under way began, in units
  std::uint64_t held_ = 0;   // while stopped: units into the period under way
  bool wrapped_ = false;     // a wrap before the period under way set the flag
};

class Pwm final : public RegisterBlock {
 public:
  static constexpr unsigned kSlices = 12;
  static constexpr unsigned kIrqs = 2;  // PWM_IRQ_WRAP_0 and PWM_IRQ_WRAP_1

  // What the block tells the board it sits on, as each write happens.
  class Host {
   public:
    virtual Time now() const = 0;
    // A slice's CC was written: told for channel 0 (A), then 1 (B), with the levels it holds
    // now, also those the write left as they were.
    virtual void level_written(unsigned slice, unsigned channel, std::uint16_t level) = 0;
    // What the slices in the mask (bit n: slice n) output, or when, may have changed.
    virtual void outputs_changed(std::uint32_t slices) = 0;
    // Wrap flags, enables, forces or wrap times may have changed: lines and events need a look.
    virtual void irq_changed() = 0;

   protected:
    ~Host() = default;
  };

  explicit Pwm(Host &host) : host_(host) {}
  Pwm(const Pwm &) = delete;
  Pwm &operator=(const Pwm &) = delete;

  // GPIO n is on slice (n / 2) % 8, channel n % 2 (0 = A, 1 = B); gpio 0-29.
  static unsigned slice_of(unsigned gpio) { return (gpio / 2) % 8; }
  static unsigned channel_of(unsigned gpio) { return gpio % 2; }

  // i < kSlices (std::out_of_range otherwise).
  const PwmSlice &slice(unsigned i) const { return slices_.at(i); }

  const char *name() const override { return "PWM"; }

  // INTR at t: the slices whose wrap flag is up.
  std::uint32_t raw_flags(Time t) const;
  // IRQn_INTS at t (irq 0 or 1): raw flags enabled for the line, and those forced.
  std::uint32_t irq_status(unsigned irq, Time t) const;
  // Some line could be raised: an enable or a force is set.
  bool irq_armed() const { return (inte_[0] | inte_[1] | intf_[0] | intf_[1]) != 0; }
  // The first wrap after t that would raise a flag some line has enabled; kNever if none will.
  // Wraps of slices nobody listens to are not events: INTR works them out when read.
  Time next_irq_wrap(Time t) const;

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &value) override;
  bool write_reg(std::uint32_t reg, const RegWrite &w) override;
  const char *reg_name(std::uint32_t reg) const override;

 private:
  bool write_slice(unsigned s, std::uint32_t reg, const RegWrite &w);
  std::uint32_t enabled_mask() const;

  Host &host_;
  std::array<PwmSlice, kSlices> slices_{};
  std::array<std::uint32_t, kIrqs> inte_{};
  std::array<std::uint32_t, kIrqs> intf_{};
};

}  // namespace sim
