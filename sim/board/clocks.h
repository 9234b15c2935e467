// CLOCKS (base 0x40010000): the chip's clock generators. Each clock (the SDK's clock_num_t
// order: clk_gpout0-3, clk_ref, clk_sys, clk_peri, clk_hstx, clk_usb, clk_adc) has CTRL, DIV and
// SELECTED. clk_ref and clk_sys have a glitchless mux: a new CTRL.SRC is taken, and shown in
// SELECTED's one-hot bit, once that source runs (so a switch to a stopped source waits, as on the
// chip, with the old one still selected); their auxiliary source goes through the glitchless
// mux's AUX input. The others have an auxiliary mux only and run while CTRL.ENABLE is set (and
// KILL is not); their SELECTED reads 1. Each divides its source by DIV (INT, 0 meaning its
// field's largest value plus one, and FRAC/65536 where the field exists).
//
// The sources: the ring oscillator (its frequency varies with process, voltage and temperature;
// modelled at a nominal 11 MHz, which clk_ref and clk_sys run from at power-on), the 32.768 kHz
// low-power oscillator, XOSC and the two PLLs; GPIN0/GPIN1 and the test sources are not modelled
// (selecting one is refused). The frequency counter FC0 measures any modelled source as
// frequency_count_khz asks it, done 2^INTERVAL us after it starts (that moment offered to the
// scheduler). RESUS is kept as written, never firing; forcing it or the interrupt is refused.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "board/clock.h"
#include "board/pll.h"
#include "board/register_block.h"
#include "board/event_slot.h"
#include "board/scheduler.h"
#include "board/xosc.h"

namespace sim {

// The clocks, numbered as the SDK's clock_num_t.
enum class Clk : unsigned { Gpout0, Gpout1, Gpout2, Gpout3, Ref, Sys, Peri, Hstx, Usb, Adc };
inline constexpr unsigned kClkCount = 10;

// Register offsets and fields, as the SDK's hardware_regs/clocks.h has them.
namespace clocks_reg {
// Clock c's CTRL, DIV and SELECTED are at kSliceStride * c and the next two words.
inline constexpr std::uint32_t kSliceStride = 0x0c;
inline constexpr std::uint32_t kCtrl = 0x0, kDiv = 0x4, kSelected = 0x8;
inline constexpr std::uint32_t kResusCtrl = 0x84;
inline constexpr std::uint32_t kResusStatus = 0x88;
inline constexpr std::uint32_t kFc0RefKhz = 0x8c;
inline constexpr std::uint32_t kFc0MinKhz = 0x90;
inline constexpr std::uint32_t kFc0MaxKhz = 0x94;
inline constexpr std::uint32_t kFc0Delay = 0x98;
inline constexpr std::uint32_t kFc0Interval = 0x9c;
inline constexpr std::uint32_t kFc0Src = 0xa0;
inline constexpr std::uint32_t kFc0Status = 0xa4;
inline constexpr std::uint32_t kFc0Result = 0xa8;
inline constexpr std::uint32_t kIntr = 0xc4;
inline constexpr std::uint32_t kInte = 0xc8;
inline constexpr std::uint32_t kIntf = 0xcc;
inline constexpr std::uint32_t kInts = 0xd0;

constexpr std::uint32_t ctrl(Clk c) {
  return kSliceStride * static_cast<unsigned>(c) + kCtrl;
}
constexpr std::uint32_t div(Clk c) {
  return kSliceStride * static_cast<unsigned>(c) + kDiv;
}
constexpr std::uint32_t selected(Clk c) {
  return kSliceStride * static_cast<unsigned>(c) + kSelected;
}

inline constexpr std::uint32_t kEnabled = 1u << 28;  // CTRL, read-only: ENABLE as it acts
inline constexpr std::uint32_t kEnable = 1u << 11;
inline constexpr std::uint32_t kKill = 1u << 10;
inline constexpr unsigned kAuxShift = 5;
inline constexpr unsigned kDivIntShift = 16;
// clk_sys's CTRL at power-on: its AUX input, from the ring oscillator.
inline constexpr std::uint32_t kSysCtrlReset = 0x41;
inline constexpr std::uint32_t kDivReset = 0x10000;

// FC0_STATUS
inline constexpr std::uint32_t kFcPass = 1u << 0, kFcDone = 1u << 4, kFcRunning = 1u << 8,
                               kFcWaiting = 1u << 12, kFcFail = 1u << 16, kFcSlow = 1u << 20,
                               kFcFast = 1u << 24, kFcDied = 1u << 28;
// FC0_RESULT: kHz in bits 29:5, 1/32 kHz in 4:0.
inline constexpr unsigned kFcKhzShift = 5;
// RESUS_CTRL
inline constexpr std::uint32_t kResusBits = 0x000111ff;
inline constexpr std::uint32_t kResusFrce = 1u << 12;
inline constexpr std::uint32_t kResusCtrlReset = 0xff;
}  // namespace clocks_reg

class Clocks final : public RegisterBlock, public EventSource {
 public:
  static constexpr std::uint64_t kRoscHz = 11'000'000;
  static constexpr std::uint64_t kLposcHz = 32'768;

  // Follows xosc and the PLLs from here on (it becomes their listener).
  Clocks(const Clock &clock, Xosc &xosc, Pll &pll_sys, Pll &pll_usb);
  Clocks(const Clocks &) = delete;
  Clocks &operator=(const Clocks &) = delete;
  // FC0's completions are offered to the scheduler from then on.
  void attach(Scheduler &scheduler);
  // Each is told after any clock's frequency changed (the core's cycle time, the ticks, the
  // peripherals' baud rates follow them).
  void add_listener(std::function<void()> l) { listeners_.push_back(std::move(l)); }

  const char *name() const override { return "CLOCKS"; }

  // A clock's frequency now in Hz (0: stopped). After the SDK's default start-up clk_sys,
  // clk_peri and clk_hstx are 150 MHz, clk_usb and clk_adc 48 MHz and clk_ref 12 MHz, exactly.
  std::uint64_t hz(Clk c) const { return hz_[static_cast<unsigned>(c)]; }
  std::uint64_t clk_ref_hz() const { return hz(Clk::Ref); }
  std::uint64_t clk_sys_hz() const { return hz(Clk::Sys); }
  std::uint64_t clk_peri_hz() const { return hz(Clk::Peri); }
  std::uint64_t clk_usb_hz() const { return hz(Clk::Usb); }
  std::uint64_t clk_adc_hz() const { return hz(Clk::Adc); }
  std::uint64_t clk_hstx_hz() const { return hz(Clk::Hstx); }

  // Works the frequencies out again (the sources' listeners call it) and tells the listeners if
  // any changed; a glitchless switch waiting for its source completes once it runs.
  void refresh();

  void on_event(Time now) override;

  // What a mux input is (public for the slices' tables).
  enum class Src : std::uint8_t {
    None,  // not modelled
    Rosc,
    RoscPh,
    Xosc,
    Lposc,
    PllSys,
    PllUsb,
    Aux,  // a glitchless mux's AUX input
    ClkRef,
    ClkSys,
    ClkPeri,
    ClkHstx,
    ClkUsb,
    ClkAdc,
  };

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &value) override;
  bool write_reg(std::uint32_t reg, const RegWrite &w) override;
  const char *reg_name(std::uint32_t reg) const override;

 private:
  struct Slice {
    std::uint32_t ctrl;
    std::uint32_t div = clocks_reg::kDivReset;
    unsigned selected = 0;  // the glitchless mux's input now
  };
  std::uint64_t source_hz(Src s, const std::array<std::uint64_t, kClkCount> &hz) const;
  // The glitchless input SRC of clock c, or its AUX input, as the frequency it gives.
  std::uint64_t input_hz(unsigned c, unsigned src,
                         const std::array<std::uint64_t, kClkCount> &hz) const;
  bool write_slice(unsigned c, std::uint32_t reg, const RegWrite &w);
  bool write_fc0(std::uint32_t reg, const RegWrite &w);
  std::uint32_t fc0_status() const;
  void offer();

  const Clock &clock_;
  Xosc &xosc_;
  Pll &pll_sys_;
  Pll &pll_usb_;
  EventSlot slot_;
  std::vector<std::function<void()>> listeners_;

  std::array<Slice, kClkCount> slices_;
  std::array<std::uint64_t, kClkCount> hz_{};
  std::uint32_t resus_ctrl_ = clocks_reg::kResusCtrlReset;
  std::uint32_t inte_ = 0;

  // FC0
  std::uint32_t fc_ref_khz_ = 0;
  std::uint32_t fc_min_khz_ = 0;
  std::uint32_t fc_max_khz_ = 0x01ffffff;
  std::uint32_t fc_delay_ = 1;
  std::uint32_t fc_interval_ = 8;
  std::uint32_t fc_src_ = 0;
  Time fc_count_from_ = 0;  // the delay's end
  Time fc_done_at_ = 0;
  std::uint64_t fc_result_ = 0;  // in 1/32 kHz
  bool fc_started_ = false;
};

}  // namespace sim
