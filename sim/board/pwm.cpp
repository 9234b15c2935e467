#include "board/pwm.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "board/clock.h"

namespace sim {

namespace {

constexpr std::uint32_t kMinDiv = 16;    // 1.0
constexpr std::uint32_t kMaxDiv = 4095;  // 255 + 15/16

// One count lasts div / 16 peripheral cycles. Times are worked in units of 1 / kScale ns, in
// which a count is an exact whole number: div * kCountUnits.
constexpr std::uint64_t kCyclesPer16 = 16 * kSysClockHz;
constexpr std::uint64_t kGcd = std::gcd(kCyclesPer16, std::uint64_t{1'000'000'000});
constexpr std::uint64_t kScale = kCyclesPer16 / kGcd;        // 12
constexpr std::uint64_t kCountUnits = 1'000'000'000 / kGcd;  // 5

}  // namespace

std::uint32_t pwm_divider_fixed(float div) {
  if (!(div >= 1.0f)) return kMinDiv;  // also NaN
  if (div >= 255.9375f) return kMaxDiv;
  return static_cast<std::uint32_t>(std::lround(static_cast<double>(div) * 16.0));
}

void PwmSlice::init(Time now, const PwmConfig &c, bool start) {
  div_ = std::clamp<std::uint32_t>(c.div & 0xfff, kMinDiv, kMaxDiv);
  top_ = static_cast<std::uint16_t>(c.top & 0xffff);
  phase_correct_ = (c.csr & kPwmPhaseCorrect) != 0;
  invert_ = {(c.csr & kPwmInvertA) != 0, (c.csr & kPwmInvertB) != 0};
  channel_ = {};
  enabled_ = start;
  origin_ = now * kScale;
  held_ = 0;
  pending_ = false;
}

std::uint64_t PwmSlice::units(Time t) const {
  return enabled_ ? t * kScale - origin_ : held_;
}

std::uint64_t PwmSlice::count_units() const {
  return div_ * kCountUnits;
}

std::uint64_t PwmSlice::period_units() const {
  return shape(0).length * count_units();
}

std::uint64_t PwmSlice::period_of(Time t) const {
  return units(t) / period_units();
}

PwmSlice PwmSlice::at(Time t) const {
  PwmSlice s = *this;
  if (!pending_ || period_of(t) < pending_period_) return s;
  s.origin_ += pending_period_ * period_units();
  s.top_ = next_top_;
  s.div_ = next_div_;
  s.pending_ = false;
  // Levels written before the wrap are in force from it; periods count afresh.
  for (Channel &c : s.channel_) c = Channel{c.pending, c.pending, 0};
  return s;
}

void PwmSlice::clamp_held() {
  const std::uint64_t count = std::min<std::uint64_t>(held_ / count_units(), top_);
  held_ = count * count_units();
}

void PwmSlice::set_level(Time now, unsigned channel, std::uint16_t level) {
  catch_up(now);
  Channel &c = channel_[channel & 1];
  if (!enabled_) {
    c = Channel{level, level, 0};
    return;
  }
  const std::uint64_t p = period_of(now);
  // A write that the counter already took at a wrap becomes the one in force.
  if (p >= c.pending_from) c.latched = c.pending;
  c.pending = level;
  c.pending_from = p + 1;
}

void PwmSlice::set_wrap(Time now, std::uint16_t wrap) {
  catch_up(now);
  if (!enabled_) {
    const std::uint64_t count = held_ / count_units();
    top_ = wrap;
    held_ = count * count_units();
    clamp_held();
    return;
  }
  if (!pending_) next_div_ = div_;
  next_top_ = wrap;
  pending_ = true;
  pending_period_ = period_of(now) + 1;
}

void PwmSlice::set_divider(Time now, std::uint32_t div_fixed) {
  catch_up(now);
  const std::uint32_t div = std::clamp<std::uint32_t>(div_fixed, kMinDiv, kMaxDiv);
  if (!enabled_) {
    const std::uint64_t count = held_ / count_units();
    div_ = div;
    held_ = count * count_units();
    return;
  }
  if (!pending_) next_top_ = top_;
  next_div_ = div;
  pending_ = true;
  pending_period_ = period_of(now) + 1;
}

void PwmSlice::set_enabled(Time now, bool enabled) {
  catch_up(now);
  if (enabled == enabled_) return;
  if (!enabled) {
    held_ = units(now);
    // A stopped slice takes writes at once, so the last ones written are in force.
    for (Channel &c : channel_) c = Channel{c.pending, c.pending, 0};
    if (pending_) {
      top_ = next_top_;
      div_ = next_div_;
      pending_ = false;
    }
    // Keep the position within one period sequence, so period numbers start at 0 again.
    held_ %= period_units();
    clamp_held();
    enabled_ = false;
    return;
  }
  origin_ = now * kScale - held_;
  enabled_ = true;
}

std::uint16_t PwmSlice::level_at(Time t, unsigned channel) const {
  const PwmSlice s = at(t);
  const Channel &c = s.channel_[channel & 1];
  return s.enabled_ ? s.level_in(c, s.period_of(t)) : c.pending;
}

PwmSlice::Shape PwmSlice::shape(std::uint16_t level) const {
  const std::uint64_t counts = std::uint64_t{top_} + 1;
  if (!phase_correct_) return Shape{std::min<std::uint64_t>(level, counts), counts, counts};
  // Phase correct: the counter runs 0..top and back down, high while below the level on the
  // way up and on the way down.
  const std::uint64_t a = std::min<std::uint64_t>(level, counts);
  return Shape{a, 2 * counts - a, 2 * counts};
}

bool PwmSlice::output(Time t, unsigned channel) const {
  if (pending_) {
    // Before its wrap the write in waiting changes nothing.
    PwmSlice s = at(t);
    s.pending_ = false;
    return s.output(t, channel);
  }
  const unsigned ch = channel & 1;
  const std::uint64_t cu = count_units();
  const std::uint64_t pu = period_units();
  const std::uint64_t elapsed = units(t);
  const std::uint64_t p = elapsed / pu;
  const std::uint64_t count = (elapsed - p * pu) / cu;
  const std::uint16_t level = enabled_ ? level_in(channel_[ch], p) : channel_[ch].pending;
  const Shape s = shape(level);
  return (count < s.a || count >= s.b) != invert_[ch];
}

Time PwmSlice::next_change(Time t) const {
  if (!enabled_) return kNever;
  if (pending_) {
    const std::uint64_t boundary = origin_ + pending_period_ * period_units();
    const Time at_boundary = (boundary + kScale - 1) / kScale;
    if (t >= at_boundary) return at(t).next_change(t);
    // The wrap or divider in waiting may change the outputs from its period on.
    PwmSlice now_shape = *this;
    now_shape.pending_ = false;
    return std::min(now_shape.next_change(t), at_boundary);
  }
  const std::uint64_t count_u = count_units();
  const std::uint64_t period_u = period_units();
  const std::uint64_t elapsed = units(t);
  const std::uint64_t p = elapsed / period_u;
  const std::uint64_t within = elapsed - p * period_u;

  bool changes = false;
  std::uint64_t next = period_u;  // the wrap into period p + 1
  for (const Channel &c : channel_) {
    const std::uint16_t now_level = level_in(c, p);
    const Shape s = shape(now_level);
    const bool constant = (s.a == 0 && s.b == s.length) || s.a >= s.b;
    if (!constant) {
      changes = true;
      for (std::uint64_t edge : {s.a, s.b}) {
        const std::uint64_t at_edge = edge * count_u;
        if (at_edge > within && at_edge < next) next = at_edge;
      }
    } else if (level_in(c, p + 1) != now_level) {
      changes = true;
    }
  }
  if (!changes) return kNever;
  // The first whole ns at or after the edge, so that output() at that time shows the new level.
  const std::uint64_t at_units = origin_ + p * period_u + next;
  return (at_units + kScale - 1) / kScale;
}

}  // namespace sim
