// The register accesses the SDK's pico2 start-up makes to the reset, clock and power blocks, in
// its order (runtime_init_clocks: xosc_init, the glitchless muxes back to their first inputs,
// pll_init for both PLLs, clock_configure for each clock), as steps over a chiprig::Rig. The
// polling loops are one read each, at a time by which the chip would have left them.
#pragma once

#include <cstdint>
#include <vector>

#include "board/clocks.h"
#include "board/pll.h"
#include "board/resets.h"
#include "board/ticks.h"
#include "board/xosc.h"
#include "chip_rig.h"

namespace sdkstartup {

using namespace regsteps;
using chiprig::kClocks;
using chiprig::kPllSys;
using chiprig::kPllUsb;
using chiprig::kResets;
using chiprig::kXosc;
using sim::Clk;
namespace cr = sim::clocks_reg;

// XOSC's start-up delay as xosc_init sets it for 12 MHz: 47 x 256 periods, six times.
inline constexpr std::uint32_t kStartupDelay = 47 * 6;
// When the crystal is stable if enabled at 0: 282 x 256 periods of 250/3 ns.
inline constexpr sim::Time kStableNs = 6'016'000;

inline void append(std::vector<Step> &to, const std::vector<Step> &more) {
  to.insert(to.end(), more.begin(), more.end());
}

inline std::vector<Step> xosc_init() {
  namespace xr = sim::xosc_reg;
  return {wr(xr::kCtrl, xr::kFreqRange1To15MHz, kXosc), wr(xr::kStartup, kStartupDelay, kXosc),
          wr(xr::kCtrl | kSet, xr::kEnableCode << xr::kEnableShift, kXosc), at(kStableNs),
          rd(xr::kStatus, xr::kStable | xr::kBadwrite | xr::kEnabled, kXosc)};
}

// pll_init(pll, 1, vco, pd1, pd2) on a PLL with nothing set yet; done: RESET_DONE after it.
inline std::vector<Step> pll_init(unsigned pll, std::uint32_t fbdiv, std::uint32_t pd1,
                                  std::uint32_t pd2, std::uint32_t done) {
  namespace pr = sim::pll_reg;
  namespace rr = sim::resets_reg;
  const std::uint32_t bit = pll == kPllSys ? rr::kPllSys : rr::kPllUsb;
  return {rd(pr::kCs, 1, pll),
          wr(rr::kReset | kSet, bit, kResets),
          wr(rr::kReset | kClr, bit, kResets),
          rd(rr::kResetDone, done, kResets),
          wr(pr::kCs, 1, pll),
          wr(pr::kFbdivInt, fbdiv, pll),
          wr(pr::kPwr | kClr, pr::kPd | pr::kVcopd, pll),
          rd(pr::kCs, pr::kLock | 1, pll),
          wr(pr::kPrim, pd1 << pr::kPostdiv1Shift | pd2 << pr::kPostdiv2Shift, pll),
          wr(pr::kPwr | kClr, pr::kPostdivpd, pll)};
}

// clock_configure_undivided(clock, src, auxsrc, ...), with ctrl the clock's CTRL before it.
// hw_write_masked goes through the XOR alias.
inline std::vector<Step> configure(Clk c, std::uint32_t src, std::uint32_t auxsrc,
                                   std::uint32_t ctrl) {
  const bool glitchless = c == Clk::Ref || c == Clk::Sys;
  std::vector<Step> s{rd(cr::div(c), cr::kDivReset, kClocks)};
  const std::uint32_t src_bits = c == Clk::Ref ? 0x3 : 0x1;
  const std::uint32_t aux_bits = (c == Clk::Ref ? 0x3u : 0x7u) << cr::kAuxShift;
  if (glitchless && src == 1) {
    append(s, {wr(cr::ctrl(c) | kClr, src_bits, kClocks), rd(cr::selected(c), 1, kClocks)});
    ctrl &= ~src_bits;
  } else {
    s.push_back(wr(cr::ctrl(c) | kClr, cr::kEnable, kClocks));
    if (!glitchless) ctrl &= ~cr::kEnable;
  }
  const std::uint32_t aux = auxsrc << cr::kAuxShift;
  s.push_back(wr(cr::ctrl(c) | kXor, (ctrl ^ aux) & aux_bits, kClocks));
  ctrl = (ctrl & ~aux_bits) | aux;
  if (glitchless) {
    s.push_back(wr(cr::ctrl(c) | kXor, (ctrl ^ src) & src_bits, kClocks));
    s.push_back(rd(cr::selected(c), 1u << src, kClocks));
  }
  s.push_back(wr(cr::ctrl(c) | kSet, cr::kEnable, kClocks));
  s.push_back(wr(cr::div(c), cr::kDivReset, kClocks));
  return s;
}

// runtime_init_clocks from power-on, ending at kStableNs; done: RESET_DONE before it.
inline std::vector<Step> runtime_init_clocks(std::uint32_t done = 0) {
  std::vector<Step> s{wr(cr::kResusCtrl, 0, kClocks)};
  append(s, xosc_init());
  append(s, {wr(cr::ctrl(Clk::Sys) | kClr, 1, kClocks), rd(cr::selected(Clk::Sys), 1, kClocks),
             wr(cr::ctrl(Clk::Ref) | kClr, 3, kClocks), rd(cr::selected(Clk::Ref), 1, kClocks)});
  append(s, pll_init(kPllSys, 125, 5, 2, done | sim::resets_reg::kPllSys));  // 1500 MHz / 5 / 2
  append(s,
         pll_init(kPllUsb, 100, 5, 5,
                  done | sim::resets_reg::kPllSys | sim::resets_reg::kPllUsb));  // 1200 MHz / 5 / 5
  append(s, configure(Clk::Ref, 2, 0, 0));                                       // XOSC
  append(s, configure(Clk::Sys, 1, 0, 0x40));                                    // AUX: PLL_SYS
  append(s, configure(Clk::Usb, 0, 0, 0));                                       // PLL_USB
  append(s, configure(Clk::Adc, 0, 0, 0));                                       // PLL_USB
  append(s, configure(Clk::Peri, 0, 0, 0));                                      // clk_sys
  append(s, configure(Clk::Hstx, 0, 0, 0));                                      // clk_sys
  return s;
}

}  // namespace sdkstartup

namespace sdkstartup {

// start_all_ticks: every generator at clk_ref's MHz (12 after the start-up).
inline std::vector<Step> start_all_ticks(std::uint32_t cycles = 12) {
  namespace tr = sim::ticks_reg;
  std::vector<Step> s;
  for (unsigned g = 0; g < sim::kTickGens; ++g) {
    const auto gen = static_cast<sim::TickGen>(g);
    append(s, {wr(tr::cycles(gen), cycles, chiprig::kTicks),
               wr(tr::ctrl(gen), tr::kEnable, chiprig::kTicks)});
  }
  return s;
}

}  // namespace sdkstartup
