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
  start_ = now;
}

std::uint64_t PwmSlice::period_of(Time t) const {
  const Shape s = shape(0);
  return (t - start_) * kScale / (s.length * div_ * kCountUnits);
}

void PwmSlice::set_level(Time now, unsigned channel, std::uint16_t level) {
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

std::uint16_t PwmSlice::level_at(Time t, unsigned channel) const {
  const Channel &c = channel_[channel & 1];
  return enabled_ ? level_in(c, period_of(t)) : c.pending;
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
  const unsigned ch = channel & 1;
  std::uint64_t count = 0;  // a stopped slice holds its counter, which init left at 0
  std::uint16_t level = channel_[ch].pending;
  if (enabled_) {
    const std::uint64_t count_units = div_ * kCountUnits;
    const std::uint64_t period_units = shape(0).length * count_units;
    const std::uint64_t elapsed = (t - start_) * kScale;
    const std::uint64_t p = elapsed / period_units;
    count = (elapsed - p * period_units) / count_units;
    level = level_in(channel_[ch], p);
  }
  const Shape s = shape(level);
  return (count < s.a || count >= s.b) != invert_[ch];
}

Time PwmSlice::next_change(Time t) const {
  if (!enabled_) return kNever;
  const std::uint64_t count_units = div_ * kCountUnits;
  const std::uint64_t period_units = shape(0).length * count_units;
  const std::uint64_t elapsed = (t - start_) * kScale;
  const std::uint64_t p = elapsed / period_units;
  const std::uint64_t within = elapsed - p * period_units;

  bool changes = false;
  std::uint64_t next = period_units;  // the wrap into period p + 1
  for (const Channel &c : channel_) {
    const std::uint16_t now_level = level_in(c, p);
    const Shape s = shape(now_level);
    const bool constant = (s.a == 0 && s.b == s.length) || s.a >= s.b;
    if (!constant) {
      changes = true;
      for (std::uint64_t edge : {s.a, s.b}) {
        const std::uint64_t at = edge * count_units;
        if (at > within && at < next) next = at;
      }
    } else if (level_in(c, p + 1) != now_level) {
      changes = true;
    }
  }
  if (!changes) return kNever;
  // The first whole ns at or after the edge, so that output() at that time shows the new level.
  const std::uint64_t units = p * period_units + next;
  return start_ + (units + kScale - 1) / kScale;
}

}  // namespace sim
