// XOSC (base 0x40048000): the board's 12 MHz crystal oscillator. Enabled through CTRL's 12-bit
// code, it is stable STARTUP.DELAY x 256 crystal periods later (four times that with X4), and
// only then feeds the clocks and the PLLs. COUNT counts down at the crystal's rate. Dormant mode
// is not modelled. The moment it becomes stable, and the end of a count, are offered to the
// scheduler, so that a loop polling STATUS or COUNT may jump there.
#pragma once

#include <cstdint>
#include <functional>

#include "board/clock.h"
#include "board/register_block.h"
#include "board/event_slot.h"
#include "board/scheduler.h"

namespace sim {

// Register offsets and fields, as the SDK's hardware_regs/xosc.h has them.
namespace xosc_reg {
inline constexpr std::uint32_t kCtrl = 0x00;
inline constexpr std::uint32_t kStatus = 0x04;
inline constexpr std::uint32_t kDormant = 0x08;
inline constexpr std::uint32_t kStartup = 0x0c;
inline constexpr std::uint32_t kCount = 0x10;

inline constexpr std::uint32_t kCtrlBits = 0x00ffffff;
inline constexpr unsigned kEnableShift = 12;  // CTRL.ENABLE: a 12-bit code
inline constexpr std::uint32_t kEnableCode = 0xfab;
inline constexpr std::uint32_t kDisableCode = 0xd1e;
inline constexpr std::uint32_t kFreqRangeBits = 0xfff;  // CTRL.FREQ_RANGE: 0xaa0-0xaa3
inline constexpr std::uint32_t kFreqRange1To15MHz = 0xaa0;
inline constexpr std::uint32_t kStable = 1u << 31;    // STATUS
inline constexpr std::uint32_t kBadwrite = 1u << 24;  // STATUS, write 1 to clear
inline constexpr std::uint32_t kEnabled = 1u << 12;   // STATUS
inline constexpr std::uint32_t kStatusRangeBits = 0x3;
inline constexpr std::uint32_t kStartupBits = 0x00103fff;
inline constexpr std::uint32_t kStartupDelayBits = 0x3fff;
inline constexpr std::uint32_t kStartupX4 = 1u << 20;
inline constexpr std::uint32_t kCountBits = 0xffff;
}  // namespace xosc_reg

class Xosc final : public RegisterBlock, public EventSource {
 public:
  static constexpr std::uint64_t kHz = 12'000'000;

  explicit Xosc(const Clock &clock) : clock_(clock) {}
  Xosc(const Xosc &) = delete;
  Xosc &operator=(const Xosc &) = delete;
  // Its moments are offered to the scheduler from then on.
  void attach(Scheduler &scheduler);
  // Told whenever the output starts or stops (CLOCKS and the PLLs follow it).
  void set_listener(std::function<void()> l) { listener_ = std::move(l); }

  const char *name() const override { return "XOSC"; }
  bool stable() const { return enabled_ && clock_.now() >= stable_at_; }
  // The output now: the crystal's rate once stable, nothing before.
  std::uint64_t hz() const { return stable() ? kHz : 0; }

  void on_event(Time now) override;

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &value) override;
  bool write_reg(std::uint32_t reg, const RegWrite &w) override;
  const char *reg_name(std::uint32_t reg) const override;

 private:
  // When n crystal periods from now have passed.
  Time after_periods(std::uint64_t n) const;
  void offer();

  const Clock &clock_;
  EventSlot slot_;
  std::function<void()> listener_;

  std::uint32_t ctrl_ = 0;
  std::uint32_t startup_ = 0;
  bool enabled_ = false;
  std::uint32_t range_ = 0;  // the last valid FREQ_RANGE code's low bits
  bool badwrite_ = false;
  Time stable_at_ = kNever;
  bool told_stable_ = false;  // the listener has heard of the stable output
  Time count_end_ = 0;
};

}  // namespace sim
