#include "board/pwm.h"

#include <algorithm>
#include <numeric>

#include "board/clock.h"

namespace sim {

namespace {

// One count lasts div / 16 system clock cycles. Times are worked in units of 1 / kScale ns, in
// which a count is an exact whole number: div * kCountUnits.
constexpr std::uint64_t kCyclesPer16 = 16 * kSysClockHz;
constexpr std::uint64_t kGcd = std::gcd(kCyclesPer16, std::uint64_t{1'000'000'000});
constexpr std::uint64_t kScale = kCyclesPer16 / kGcd;        // 12
constexpr std::uint64_t kCountUnits = 1'000'000'000 / kGcd;  // 5

std::int64_t units_of(Time t) {
  return static_cast<std::int64_t>(t * kScale);
}

// The first whole ns at or after a time in units, so that a read then sees what happened.
Time ns_from(std::int64_t units) {
  const std::int64_t scale = static_cast<std::int64_t>(kScale);
  return units <= 0 ? 0 : static_cast<Time>((units + scale - 1) / scale);
}

}  // namespace

// ---- PwmSlice

std::uint64_t PwmSlice::count_units() const {
  return div_ * kCountUnits;
}

std::uint64_t PwmSlice::counts(std::uint16_t top) const {
  // Phase-correct: up to top and back down, each value once each way.
  return (std::uint64_t{top} + 1) << (phase_correct_ ? 1 : 0);
}

PwmSlice::At PwmSlice::at(Time t) const {
  if (!enabled_) return At{0, held_, false};
  const std::int64_t since = units_of(t) - origin_;
  const std::uint64_t pos = since > 0 ? static_cast<std::uint64_t>(since) : 0;
  const std::uint64_t first = period_units(top_);
  if (pos < first) return At{origin_, pos, false};
  // From the first wrap on every period has the buffered wrap.
  const std::uint64_t rest = period_units(top_next_);
  const std::uint64_t into = first + (pos - first) / rest * rest;
  return At{origin_ + static_cast<std::int64_t>(into), pos - into, true};
}

void PwmSlice::catch_up(Time now) {
  if (!enabled_) return;
  const At a = at(now);
  if (!a.latched) return;
  origin_ = a.start;
  top_ = top_next_;
  cc_ = cc_next_;
  wrapped_ = true;
}

PwmSlice::Place PwmSlice::place_of(std::uint64_t within, std::uint16_t top) const {
  const std::uint64_t cu = count_units();
  const std::uint64_t index = within / cu;
  const std::uint64_t up = std::uint64_t{top} + 1;
  const bool down = phase_correct_ && index >= up;
  const std::uint64_t value = down ? 2 * up - 1 - index : index;
  return Place{static_cast<std::uint16_t>(value), down, within - index * cu};
}

std::uint64_t PwmSlice::within_of(const Place &p) const {
  const std::uint64_t cu = count_units();
  const std::uint64_t up = std::uint64_t{top_} + 1;
  const std::uint64_t value = std::min<std::uint64_t>(p.value, top_);
  const std::uint64_t index = phase_correct_ && p.down ? 2 * up - 1 - value : value;
  return index * cu + std::min(p.into, cu - 1);
}

void PwmSlice::move_to(Time now, std::uint64_t within) {
  if (enabled_) {
    origin_ = units_of(now) - static_cast<std::int64_t>(within);
  } else {
    held_ = within;
  }
}

std::uint32_t PwmSlice::csr() const {
  return (enabled_ ? pwm_reg::kCsrEn : 0) | (phase_correct_ ? pwm_reg::kCsrPhCorrect : 0) |
         (invert_[0] ? pwm_reg::kCsrAInv : 0) | (invert_[1] ? pwm_reg::kCsrBInv : 0);
}

std::uint16_t PwmSlice::counter(Time t) const {
  const At a = at(t);
  return place_of(a.within, a.latched ? top_next_ : top_).value;
}

void PwmSlice::write_csr(Time now, std::uint32_t csr) {
  // The mode first: pwm_init's last write sets it and starts the slice at once.
  set_phase_correct(now, (csr & pwm_reg::kCsrPhCorrect) != 0);
  invert_ = {(csr & pwm_reg::kCsrAInv) != 0, (csr & pwm_reg::kCsrBInv) != 0};
  set_enabled(now, (csr & pwm_reg::kCsrEn) != 0);
}

void PwmSlice::set_phase_correct(Time now, bool on) {
  catch_up(now);
  if (on == phase_correct_) return;
  Place p = place_of(at(now).within, top_);
  p.down = false;
  phase_correct_ = on;
  move_to(now, within_of(p));
}

void PwmSlice::write_div(Time now, std::uint32_t div) {
  catch_up(now);
  div &= pwm_reg::kDivBits;
  if (div == div_) return;
  const At a = at(now);
  const std::uint64_t old_cu = count_units();
  const std::uint64_t index = a.within / old_cu;
  div_ = div;
  const std::uint64_t cu = count_units();
  if (!enabled_) {
    held_ = index * cu;
    return;
  }
  const std::int64_t count_start = a.start + static_cast<std::int64_t>(index * old_cu);
  if (count_start + static_cast<std::int64_t>(cu) >= units_of(now)) {
    origin_ = count_start - static_cast<std::int64_t>(index * cu);
  } else {
    // The new length has passed already: the next count starts now (a wrap, after the last).
    origin_ = units_of(now) - static_cast<std::int64_t>((index + 1) * cu);
  }
}

void PwmSlice::write_ctr(Time now, std::uint16_t count) {
  catch_up(now);
  const Place here = place_of(at(now).within, top_);
  move_to(now, within_of(Place{count, here.down, 0}));
}

void PwmSlice::write_cc(Time now, std::uint32_t cc) {
  catch_up(now);
  cc_next_ = cc;
  if (!enabled_) cc_ = cc;
}

void PwmSlice::write_top(Time now, std::uint16_t top) {
  catch_up(now);
  top_next_ = top;
  if (enabled_) return;
  // Stopped: the counter keeps its value, or the new wrap if that is lower.
  const Place p = place_of(held_, top_);
  top_ = top;
  held_ = within_of(p);
}

void PwmSlice::set_enabled(Time now, bool enabled) {
  catch_up(now);
  if (enabled == enabled_) return;
  if (enabled) {
    origin_ = units_of(now) - static_cast<std::int64_t>(held_);
    enabled_ = true;
    return;
  }
  const Place p = place_of(at(now).within, top_);
  enabled_ = false;
  // A stopped slice takes writes at once, so the last ones written are in force.
  top_ = top_next_;
  cc_ = cc_next_;
  held_ = within_of(p);
}

bool PwmSlice::wrapped(Time t) const {
  return wrapped_ || at(t).latched;
}

void PwmSlice::clear_wrapped(Time now) {
  catch_up(now);
  wrapped_ = false;
}

Time PwmSlice::next_wrap(Time t) const {
  if (!enabled_) return kNever;
  const At a = at(t);
  const std::uint64_t length = period_units(a.latched ? top_next_ : top_);
  return ns_from(a.start + static_cast<std::int64_t>(length));
}

std::uint16_t PwmSlice::level_at(Time t, unsigned channel) const {
  return level_of(at(t).latched ? cc_next_ : cc_, channel);
}

PwmSlice::Shape PwmSlice::shape(std::uint16_t top, std::uint16_t level) const {
  const std::uint64_t up = std::uint64_t{top} + 1;
  const std::uint64_t a = std::min<std::uint64_t>(level, up);
  if (!phase_correct_) return Shape{a, up, up};
  // Phase correct: high while below the level on the way up and on the way down.
  return Shape{a, 2 * up - a, 2 * up};
}

bool PwmSlice::output(Time t, unsigned channel) const {
  const At a = at(t);
  const std::uint16_t top = a.latched ? top_next_ : top_;
  const std::uint32_t cc = a.latched ? cc_next_ : cc_;
  const std::uint64_t count = a.within / count_units();
  const Shape s = shape(top, level_of(cc, channel));
  return (count < s.a || count >= s.b) != invert_[channel & 1];
}

Time PwmSlice::next_change(Time t) const {
  if (!enabled_) return kNever;
  const At a = at(t);
  const std::uint16_t top = a.latched ? top_next_ : top_;
  const std::uint32_t cc = a.latched ? cc_next_ : cc_;
  const std::uint64_t cu = count_units();
  std::uint64_t next = period_units(top);  // the wrap ending the period under way
  // Before the first wrap the buffered values may bring another shape.
  bool changes = !a.latched && (top_next_ != top_ || cc_next_ != cc_);
  for (unsigned ch = 0; ch < 2; ++ch) {
    const Shape s = shape(top, level_of(cc, ch));
    const bool constant = (s.a == 0 && s.b == s.length) || s.a >= s.b;
    if (constant) continue;
    changes = true;
    for (std::uint64_t edge : {s.a, s.b}) {
      const std::uint64_t at_edge = edge * cu;
      if (at_edge > a.within && at_edge < next) next = at_edge;
    }
  }
  if (!changes) return kNever;
  return ns_from(a.start + static_cast<std::int64_t>(next));
}

// ---- Pwm

namespace {

// "CH0_CSR" .. "CH11_TOP", in register order.
constexpr unsigned kSliceRegs = pwm_reg::kSliceStride / 4;
struct SliceRegNames {
  char text[Pwm::kSlices * kSliceRegs][10];
};

constexpr SliceRegNames make_slice_reg_names() {
  SliceRegNames names{};
  const char *const fields[kSliceRegs] = {"CSR", "DIV", "CTR", "CC", "TOP"};
  for (unsigned s = 0; s < Pwm::kSlices; ++s) {
    for (unsigned f = 0; f < kSliceRegs; ++f) {
      char *p = names.text[s * kSliceRegs + f];
      *p++ = 'C';
      *p++ = 'H';
      if (s >= 10) *p++ = static_cast<char>('0' + s / 10);
      *p++ = static_cast<char>('0' + s % 10);
      *p++ = '_';
      for (const char *c = fields[f]; *c != '\0'; ++c) *p++ = *c;
      *p = '\0';
    }
  }
  return names;
}

constexpr SliceRegNames kSliceRegNames = make_slice_reg_names();
constexpr std::uint32_t kSliceRegsEnd = Pwm::kSlices * pwm_reg::kSliceStride;

}  // namespace

std::uint32_t Pwm::enabled_mask() const {
  std::uint32_t mask = 0;
  for (unsigned s = 0; s < kSlices; ++s) {
    if (slices_[s].enabled()) mask |= 1u << s;
  }
  return mask;
}

std::uint32_t Pwm::raw_flags(Time t) const {
  std::uint32_t flags = 0;
  for (unsigned s = 0; s < kSlices; ++s) {
    if (slices_[s].wrapped(t)) flags |= 1u << s;
  }
  return flags;
}

std::uint32_t Pwm::irq_status(unsigned irq, Time t) const {
  const std::uint32_t enabled = inte_.at(irq);
  return (enabled != 0 ? raw_flags(t) & enabled : 0) | intf_.at(irq);
}

Time Pwm::next_irq_wrap(Time t) const {
  const std::uint32_t listened = inte_[0] | inte_[1];
  Time next = kNever;
  for (unsigned s = 0; s < kSlices; ++s) {
    // A flag already up stays up until cleared: its later wraps change nothing.
    if ((listened & 1u << s) == 0 || slices_[s].wrapped(t)) continue;
    next = std::min(next, slices_[s].next_wrap(t));
  }
  return next;
}

bool Pwm::read_reg(std::uint32_t reg, std::uint32_t &value) {
  const Time t = host_.now();
  if (reg < kSliceRegsEnd) {
    const PwmSlice &s = slices_[reg / pwm_reg::kSliceStride];
    switch (reg % pwm_reg::kSliceStride) {
      case pwm_reg::kCsr:
        value = s.csr();
        return true;
      case pwm_reg::kDiv:
        value = s.div();
        return true;
      case pwm_reg::kCtr:
        value = s.counter(t);
        return true;
      case pwm_reg::kCc:
        value = s.cc();
        return true;
      case pwm_reg::kTop:
        value = s.top();
        return true;
      default:
        return false;
    }
  }
  if (reg == pwm_reg::kEn) {
    value = enabled_mask();
    return true;
  }
  if (reg == pwm_reg::kIntr) {
    value = raw_flags(t);
    return true;
  }
  for (unsigned irq = 0; irq < kIrqs; ++irq) {
    if (reg == pwm_reg::inte(irq)) {
      value = inte_[irq];
      return true;
    }
    if (reg == pwm_reg::intf(irq)) {
      value = intf_[irq];
      return true;
    }
    if (reg == pwm_reg::ints(irq)) {
      value = irq_status(irq, t);
      return true;
    }
  }
  return false;
}

bool Pwm::write_slice(unsigned index, std::uint32_t reg, const RegWrite &w) {
  PwmSlice &s = slices_[index];
  const Time t = host_.now();
  switch (reg) {
    case pwm_reg::kCsr: {
      const std::uint32_t v = w.apply(s.csr()) & pwm_reg::kCsrBits;
      if (!PwmSlice::csr_modelled(v)) return false;
      s.write_csr(t, v);
      break;
    }
    case pwm_reg::kDiv: {
      const std::uint32_t v = w.apply(s.div()) & pwm_reg::kDivBits;
      if (!PwmSlice::div_modelled(v)) return false;
      s.write_div(t, v);
      break;
    }
    case pwm_reg::kCtr: {
      const auto v = static_cast<std::uint16_t>(w.apply(s.counter(t)) & pwm_reg::kCounterBits);
      if (!s.counter_modelled(t, v)) return false;
      s.write_ctr(t, v);
      break;
    }
    case pwm_reg::kCc: {
      s.write_cc(t, w.apply(s.cc()));
      // One register holds both levels: any write to it, even through an alias that changes
      // nothing (the SDK's masked write of a level already there), writes both.
      host_.level_written(index, 0, s.level(0));
      host_.level_written(index, 1, s.level(1));
      break;
    }
    case pwm_reg::kTop:
      s.write_top(t, static_cast<std::uint16_t>(w.apply(s.top()) & pwm_reg::kCounterBits));
      break;
    default:
      return false;
  }
  host_.outputs_changed(1u << index);
  host_.irq_changed();
  return true;
}

bool Pwm::write_reg(std::uint32_t reg, const RegWrite &w) {
  if (reg < kSliceRegsEnd) {
    return write_slice(reg / pwm_reg::kSliceStride, reg % pwm_reg::kSliceStride, w);
  }
  const Time t = host_.now();
  if (reg == pwm_reg::kEn) {
    // One bit per slice's CSR.EN: the slices written start or stop at the same moment.
    const std::uint32_t was = enabled_mask();
    const std::uint32_t changed = (w.apply(was) & pwm_reg::kSliceBits) ^ was;
    for (unsigned s = 0; s < kSlices; ++s) {
      if ((changed & 1u << s) != 0) slices_[s].set_enabled(t, (was & 1u << s) == 0);
    }
    if (changed != 0) {
      host_.outputs_changed(changed);
      host_.irq_changed();
    }
    return true;
  }
  if (reg == pwm_reg::kIntr) {
    const std::uint32_t clear = w.ones() & pwm_reg::kSliceBits;
    for (unsigned s = 0; s < kSlices; ++s) {
      if ((clear & 1u << s) != 0) slices_[s].clear_wrapped(t);
    }
    host_.irq_changed();
    return true;
  }
  for (unsigned irq = 0; irq < kIrqs; ++irq) {
    if (reg == pwm_reg::inte(irq) || reg == pwm_reg::intf(irq)) {
      std::uint32_t &r = reg == pwm_reg::inte(irq) ? inte_[irq] : intf_[irq];
      r = w.apply(r) & pwm_reg::kSliceBits;
      host_.irq_changed();
      return true;
    }
    // Read-only: the chip ignores the write.
    if (reg == pwm_reg::ints(irq)) return true;
  }
  return false;
}

const char *Pwm::reg_name(std::uint32_t reg) const {
  if (reg < kSliceRegsEnd) return kSliceRegNames.text[reg / 4];
  switch (reg) {
    case pwm_reg::kEn:
      return "EN";
    case pwm_reg::kIntr:
      return "INTR";
    case pwm_reg::inte(0):
      return "IRQ0_INTE";
    case pwm_reg::intf(0):
      return "IRQ0_INTF";
    case pwm_reg::ints(0):
      return "IRQ0_INTS";
    case pwm_reg::inte(1):
      return "IRQ1_INTE";
    case pwm_reg::intf(1):
      return "IRQ1_INTF";
    case pwm_reg::ints(1):
      return "IRQ1_INTS";
    default:
      return nullptr;
  }
}

}  // namespace sim
