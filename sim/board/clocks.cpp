#include "board/clocks.h"

#include <algorithm>

namespace sim {

namespace {

using Src = Clocks::Src;

// What each clock's registers hold, and what its muxes select.
struct SliceInfo {
  const char *names[3];       // CTRL, DIV, SELECTED as the SDK names them
  std::uint32_t ctrl_bits;    // writable
  std::uint32_t div_bits;     // INT (and FRAC where it exists)
  unsigned int_width;         // DIV.INT's width
  bool glitchless;            // clk_ref, clk_sys: CTRL.SRC through a glitchless mux
  std::uint32_t src_bits;     // CTRL.SRC (glitchless only)
  std::uint32_t aux_bits;     // CTRL.AUXSRC, after its shift
  std::array<Src, 16> aux;    // by AUXSRC
  std::array<Src, 4> inputs;  // by SRC (glitchless only)
};

constexpr Src N = Src::None;

constexpr SliceInfo gpout(const char *ctrl, const char *div, const char *sel) {
  return {{ctrl, div, sel},
          0x00131de0,
          0xffffffff,
          16,
          false,
          0,
          0xf,
          {Src::PllSys, N, N, Src::PllUsb, N, Src::Rosc, Src::Xosc, Src::Lposc, Src::ClkSys,
           Src::ClkUsb, Src::ClkAdc, Src::ClkRef, Src::ClkPeri, Src::ClkHstx, N, N},
          {}};
}

constexpr std::array<SliceInfo, kClkCount> kSlices = {{
    gpout("CLK_GPOUT0_CTRL", "CLK_GPOUT0_DIV", "CLK_GPOUT0_SELECTED"),
    gpout("CLK_GPOUT1_CTRL", "CLK_GPOUT1_DIV", "CLK_GPOUT1_SELECTED"),
    gpout("CLK_GPOUT2_CTRL", "CLK_GPOUT2_DIV", "CLK_GPOUT2_SELECTED"),
    gpout("CLK_GPOUT3_CTRL", "CLK_GPOUT3_DIV", "CLK_GPOUT3_SELECTED"),
    {{"CLK_REF_CTRL", "CLK_REF_DIV", "CLK_REF_SELECTED"},
     0x63,
     0x00ff0000,
     8,
     true,
     0x3,
     0x3,
     {Src::PllUsb, N, N, N},
     {Src::RoscPh, Src::Aux, Src::Xosc, Src::Lposc}},
    {{"CLK_SYS_CTRL", "CLK_SYS_DIV", "CLK_SYS_SELECTED"},
     0xe1,
     0xffffffff,
     16,
     true,
     0x1,
     0x7,
     {Src::PllSys, Src::PllUsb, Src::Rosc, Src::Xosc, N, N, N, N},
     {Src::ClkRef, Src::Aux, N, N}},
    {{"CLK_PERI_CTRL", "CLK_PERI_DIV", "CLK_PERI_SELECTED"},
     0x00000ce0,
     0x00030000,
     2,
     false,
     0,
     0x7,
     {Src::ClkSys, Src::PllSys, Src::PllUsb, Src::RoscPh, Src::Xosc, N, N, N},
     {}},
    {{"CLK_HSTX_CTRL", "CLK_HSTX_DIV", "CLK_HSTX_SELECTED"},
     0x00130ce0,
     0x00030000,
     2,
     false,
     0,
     0x7,
     {Src::ClkSys, Src::PllSys, Src::PllUsb, N, N, N, N, N},
     {}},
    {{"CLK_USB_CTRL", "CLK_USB_DIV", "CLK_USB_SELECTED"},
     0x00130ce0,
     0x000f0000,
     4,
     false,
     0,
     0x7,
     {Src::PllUsb, Src::PllSys, Src::RoscPh, Src::Xosc, N, N, N, N},
     {}},
    {{"CLK_ADC_CTRL", "CLK_ADC_DIV", "CLK_ADC_SELECTED"},
     0x00130ce0,
     0x000f0000,
     4,
     false,
     0,
     0x7,
     {Src::PllUsb, Src::PllSys, Src::RoscPh, Src::Xosc, N, N, N, N},
     {}},
}};

constexpr unsigned index(Clk c) {
  return static_cast<unsigned>(c);
}

unsigned aux_of(unsigned c, std::uint32_t ctrl) {
  return (ctrl >> clocks_reg::kAuxShift) & kSlices[c].aux_bits;
}

// src divided by the divider register div, as the slice's fields read it.
std::uint64_t divided(std::uint64_t src, const SliceInfo &s, std::uint32_t div) {
  div &= s.div_bits;
  std::uint64_t integer = div >> clocks_reg::kDivIntShift;
  if (integer == 0) integer = std::uint64_t{1} << s.int_width;
  const std::uint64_t divisor = integer << 16 | (div & 0xffff);
  return src * 65536 / divisor;
}

// FC0_SRC's inputs.
Src fc0_source(std::uint32_t src) {
  switch (src) {
    case 0x01:
      return Src::PllSys;
    case 0x02:
      return Src::PllUsb;
    case 0x03:
      return Src::Rosc;
    case 0x04:
      return Src::RoscPh;
    case 0x05:
      return Src::Xosc;
    case 0x08:
      return Src::ClkRef;
    case 0x09:
      return Src::ClkSys;
    case 0x0a:
      return Src::ClkPeri;
    case 0x0b:
      return Src::ClkUsb;
    case 0x0c:
      return Src::ClkAdc;
    case 0x0d:
      return Src::ClkHstx;
    case 0x0e:
      return Src::Lposc;
    default:
      return Src::None;  // GPIN0, GPIN1 and the test inputs
  }
}

}  // namespace

Clocks::Clocks(const Clock &clock, Xosc &xosc, Pll &pll_sys, Pll &pll_usb)
    : clock_(clock), xosc_(xosc), pll_sys_(pll_sys), pll_usb_(pll_usb) {
  for (Slice &s : slices_) s.ctrl = 0;
  slices_[index(Clk::Sys)].ctrl = clocks_reg::kSysCtrlReset;
  slices_[index(Clk::Sys)].selected = 1;
  xosc_.set_listener([this] {
    pll_sys_.ref_changed();
    pll_usb_.ref_changed();
    refresh();
  });
  pll_sys_.set_listener([this] { refresh(); });
  pll_usb_.set_listener([this] { refresh(); });
  refresh();
}

void Clocks::attach(Scheduler &scheduler) {
  slot_.attach(scheduler, this);
  offer();
}

std::uint64_t Clocks::source_hz(Src s, const std::array<std::uint64_t, kClkCount> &hz) const {
  switch (s) {
    case Src::Rosc:
    case Src::RoscPh:
      return kRoscHz;
    case Src::Xosc:
      return xosc_.hz();
    case Src::Lposc:
      return kLposcHz;
    case Src::PllSys:
      return pll_sys_.hz();
    case Src::PllUsb:
      return pll_usb_.hz();
    case Src::ClkRef:
      return hz[index(Clk::Ref)];
    case Src::ClkSys:
      return hz[index(Clk::Sys)];
    case Src::ClkPeri:
      return hz[index(Clk::Peri)];
    case Src::ClkHstx:
      return hz[index(Clk::Hstx)];
    case Src::ClkUsb:
      return hz[index(Clk::Usb)];
    case Src::ClkAdc:
      return hz[index(Clk::Adc)];
    case Src::None:
    case Src::Aux:
      break;
  }
  return 0;
}

std::uint64_t Clocks::input_hz(unsigned c, unsigned src,
                               const std::array<std::uint64_t, kClkCount> &hz) const {
  const SliceInfo &info = kSlices[c];
  const Src s = info.inputs[src];
  if (s == Src::Aux) return source_hz(info.aux[aux_of(c, slices_[c].ctrl)], hz);
  return source_hz(s, hz);
}

void Clocks::refresh() {
  // Each clock's sources come before it: clk_ref, clk_sys, the ones from clk_sys, then GPOUT.
  constexpr Clk kOrder[] = {Clk::Ref, Clk::Sys,    Clk::Peri,   Clk::Hstx,   Clk::Usb,
                            Clk::Adc, Clk::Gpout0, Clk::Gpout1, Clk::Gpout2, Clk::Gpout3};
  std::array<std::uint64_t, kClkCount> hz{};
  for (Clk clk : kOrder) {
    const unsigned c = index(clk);
    const SliceInfo &info = kSlices[c];
    Slice &s = slices_[c];
    std::uint64_t in = 0;
    if (info.glitchless) {
      const unsigned want = s.ctrl & info.src_bits;
      // The switch completes once the new input runs; until then the old one stays.
      if (want != s.selected && input_hz(c, want, hz) != 0) s.selected = want;
      in = input_hz(c, s.selected, hz);
    } else if ((s.ctrl & (clocks_reg::kEnable | clocks_reg::kKill)) == clocks_reg::kEnable) {
      in = source_hz(info.aux[aux_of(c, s.ctrl)], hz);
    }
    hz[c] = divided(in, info, s.div);
  }
  if (hz == hz_) return;
  hz_ = hz;
  for (const auto &l : listeners_) l();
}

void Clocks::offer() {
  slot_.schedule(fc_started_ && fc_done_at_ > clock_.now() ? fc_done_at_ : kNever);
}

void Clocks::on_event(Time) {
  offer();
}

std::uint32_t Clocks::fc0_status() const {
  using namespace clocks_reg;
  if (!fc_started_) return 0;
  const Time now = clock_.now();
  if (now < fc_count_from_) return kFcRunning | kFcWaiting;
  if (now < fc_done_at_) return kFcRunning;
  const std::uint64_t khz = fc_result_ >> kFcKhzShift;
  if (fc_result_ == 0) return kFcDone | kFcFail | kFcDied;
  if (khz < fc_min_khz_) return kFcDone | kFcFail | kFcSlow;
  if (khz > fc_max_khz_) return kFcDone | kFcFail | kFcFast;
  return kFcDone | kFcPass;
}

bool Clocks::read_reg(std::uint32_t reg, std::uint32_t &value) {
  using namespace clocks_reg;
  if (reg < kSliceStride * kClkCount) {
    const unsigned c = reg / kSliceStride;
    const Slice &s = slices_[c];
    switch (reg % kSliceStride) {
      case kCtrl:
        // ENABLED shows ENABLE as it acts; the glitchless clocks have neither.
        value = s.ctrl | (!kSlices[c].glitchless && (s.ctrl & kEnable) != 0 ? kEnabled : 0);
        return true;
      case kDiv:
        value = s.div;
        return true;
      default:
        value = kSlices[c].glitchless ? 1u << s.selected : 1u;
        return true;
    }
  }
  switch (reg) {
    case kResusCtrl:
      value = resus_ctrl_;
      return true;
    case kResusStatus:
    case kIntr:
      value = 0;  // never resussed
      return true;
    case kInte:
      value = inte_;
      return true;
    case kIntf:
    case kInts:
      value = 0;
      return true;
    case kFc0RefKhz:
      value = fc_ref_khz_;
      return true;
    case kFc0MinKhz:
      value = fc_min_khz_;
      return true;
    case kFc0MaxKhz:
      value = fc_max_khz_;
      return true;
    case kFc0Delay:
      value = fc_delay_;
      return true;
    case kFc0Interval:
      value = fc_interval_;
      return true;
    case kFc0Src:
      value = fc_src_;
      return true;
    case kFc0Status:
      value = fc0_status();
      return true;
    case kFc0Result:
      value = (fc0_status() & kFcDone) != 0 ? static_cast<std::uint32_t>(fc_result_) : 0;
      return true;
    default:
      return false;
  }
}

bool Clocks::write_slice(unsigned c, std::uint32_t reg, const RegWrite &w) {
  using namespace clocks_reg;
  const SliceInfo &info = kSlices[c];
  Slice &s = slices_[c];
  switch (reg) {
    case kCtrl: {
      const std::uint32_t v = w.apply(s.ctrl) & info.ctrl_bits;
      // An input that is not modelled is refused, in use or not.
      if (info.aux[aux_of(c, v)] == Src::None) return false;
      if (info.glitchless && info.inputs[v & info.src_bits] == Src::None) return false;
      s.ctrl = v;
      break;
    }
    case kDiv:
      s.div = w.apply(s.div) & info.div_bits;
      break;
    default:
      return true;  // SELECTED is read-only: the write is ignored
  }
  refresh();
  return true;
}

bool Clocks::write_fc0(std::uint32_t reg, const RegWrite &w) {
  using namespace clocks_reg;
  switch (reg) {
    case kFc0RefKhz:
      fc_ref_khz_ = w.apply(fc_ref_khz_) & 0x000fffff;
      return true;
    case kFc0MinKhz:
      fc_min_khz_ = w.apply(fc_min_khz_) & 0x01ffffff;
      return true;
    case kFc0MaxKhz:
      fc_max_khz_ = w.apply(fc_max_khz_) & 0x01ffffff;
      return true;
    case kFc0Delay:
      fc_delay_ = w.apply(fc_delay_) & 0x7;
      return true;
    case kFc0Interval:
      fc_interval_ = w.apply(fc_interval_) & 0xf;
      return true;
    case kFc0Src: {
      const std::uint32_t src = w.apply(fc_src_) & 0xff;
      const Src s = fc0_source(src);
      if (src != 0 && s == Src::None) return false;
      // The count is timed by clk_ref, told as REF_KHZ: without either it is not modelled.
      const std::uint64_t ref = clk_ref_hz();
      if (src != 0 && (fc_ref_khz_ == 0 || ref == 0)) return false;
      fc_src_ = src;
      fc_started_ = src != 0;
      if (fc_started_) {
        const Time now = clock_.now();
        const std::uint64_t f = source_hz(s, hz_);
        fc_count_from_ = now + (std::uint64_t{fc_delay_} * 1'000'000'000 + ref - 1) / ref;
        fc_done_at_ = fc_count_from_ + (Time{1000} << fc_interval_);
        // Counted against clk_ref as REF_KHZ says it runs.
        fc_result_ = f * fc_ref_khz_ * 32 / ref;
      }
      offer();
      return true;
    }
    default:
      return true;  // FC0_STATUS and FC0_RESULT are read-only: the write is ignored
  }
}

bool Clocks::write_reg(std::uint32_t reg, const RegWrite &w) {
  using namespace clocks_reg;
  if (reg < kSliceStride * kClkCount) return write_slice(reg / kSliceStride, reg % kSliceStride, w);
  if (reg >= kFc0RefKhz && reg <= kFc0Result) return write_fc0(reg, w);
  switch (reg) {
    case kResusCtrl: {
      const std::uint32_t v = w.apply(resus_ctrl_) & kResusBits;
      if ((v & kResusFrce) != 0) return false;  // a forced resus is not modelled
      resus_ctrl_ = v;
      return true;
    }
    case kResusStatus:
    case kIntr:
    case kInts:
      return true;  // read-only: the write is ignored
    case kInte:
      inte_ = w.apply(inte_) & 1;
      return true;
    case kIntf:
      return (w.apply(0) & 1) == 0;  // forcing the interrupt is not modelled
    default:
      return false;
  }
}

const char *Clocks::reg_name(std::uint32_t reg) const {
  using namespace clocks_reg;
  if (reg < kSliceStride * kClkCount) {
    return kSlices[reg / kSliceStride].names[(reg % kSliceStride) / 4];
  }
  switch (reg) {
    case 0x78:
      return "DFTCLK_XOSC_CTRL";
    case 0x7c:
      return "DFTCLK_ROSC_CTRL";
    case 0x80:
      return "DFTCLK_LPOSC_CTRL";
    case kResusCtrl:
      return "CLK_SYS_RESUS_CTRL";
    case kResusStatus:
      return "CLK_SYS_RESUS_STATUS";
    case kFc0RefKhz:
      return "FC0_REF_KHZ";
    case kFc0MinKhz:
      return "FC0_MIN_KHZ";
    case kFc0MaxKhz:
      return "FC0_MAX_KHZ";
    case kFc0Delay:
      return "FC0_DELAY";
    case kFc0Interval:
      return "FC0_INTERVAL";
    case kFc0Src:
      return "FC0_SRC";
    case kFc0Status:
      return "FC0_STATUS";
    case kFc0Result:
      return "FC0_RESULT";
    case 0xac:
      return "WAKE_EN0";
    case 0xb0:
      return "WAKE_EN1";
    case 0xb4:
      return "SLEEP_EN0";
    case 0xb8:
      return "SLEEP_EN1";
    case 0xbc:
      return "ENABLED0";
    case 0xc0:
      return "ENABLED1";
    case kIntr:
      return "INTR";
    case kInte:
      return "INTE";
    case kIntf:
      return "INTF";
    case kInts:
      return "INTS";
    default:
      return nullptr;
  }
}

}  // namespace sim
