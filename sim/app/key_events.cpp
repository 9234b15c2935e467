#include "key_events.h"

#include <algorithm>
#include <stdexcept>

namespace lcdsim {

namespace {

// A time step is q * 10^k ns, stored as q << 4 | k; a step whose q does not fit is marked
// kRawStep and follows whole.
constexpr unsigned kMaxPower = 14;
constexpr std::uint64_t kRawStep = 15;
constexpr std::uint64_t kMaxQuotient = std::uint64_t{1} << 59;
constexpr std::size_t kMaxEventBytes = 1 + 10 + 10 + 1;  // marker, raw step, line, key

constexpr std::uint64_t kPowers[kMaxPower + 1] = {1,
                                                  10,
                                                  100,
                                                  1'000,
                                                  10'000,
                                                  100'000,
                                                  1'000'000,
                                                  10'000'000,
                                                  100'000'000,
                                                  1'000'000'000,
                                                  10'000'000'000,
                                                  100'000'000'000,
                                                  1'000'000'000'000,
                                                  10'000'000'000'000,
                                                  100'000'000'000'000};

std::uint8_t *put_varint(std::uint8_t *out, std::uint64_t v) {
  for (; v >= 0x80; v >>= 7) *out++ = static_cast<std::uint8_t>(v | 0x80);
  *out++ = static_cast<std::uint8_t>(v);
  return out;
}

std::uint64_t get_varint(const std::uint8_t *&in) {
  std::uint64_t v = 0;
  for (unsigned shift = 0;; shift += 7) {
    const std::uint8_t byte = *in++;
    v |= std::uint64_t{byte & 0x7Fu} << shift;
    if (!(byte & 0x80)) return v;
  }
}

// Line distances either way as small numbers: 0, -1, 1, -2, 2 ... as 0, 1, 2, 3, 4 ...
std::uint64_t zigzag(std::int64_t v) {
  return v < 0 ? (static_cast<std::uint64_t>(-(v + 1)) << 1) | 1
               : static_cast<std::uint64_t>(v) << 1;
}

std::int64_t unzigzag(std::uint64_t v) {
  return v & 1 ? -static_cast<std::int64_t>(v >> 1) - 1 : static_cast<std::int64_t>(v >> 1);
}

}  // namespace

void PackedKeyEvents::push_back(const KeyEvent &e) {
  if (size_ > 0 && e.t < last_t_) {
    throw std::invalid_argument("PackedKeyEvents: an event before the last one");
  }
  std::uint8_t bytes[kMaxEventBytes];
  std::uint8_t *out = bytes;
  const sim::Time step = e.t - last_t_;
  std::uint64_t quotient = step;
  unsigned power = 0;
  while (quotient != 0 && power < kMaxPower && quotient % 10 == 0) {
    quotient /= 10;
    ++power;
  }
  if (quotient < kMaxQuotient) {
    out = put_varint(out, quotient << 4 | power);
  } else {
    out = put_varint(out, kRawStep);
    out = put_varint(out, step);
  }
  out = put_varint(out, zigzag(std::int64_t{e.line} - std::int64_t{last_line_}));
  *out++ = static_cast<std::uint8_t>(e.gpio << 1 | (e.held ? 1 : 0));
  const auto n = static_cast<std::size_t>(out - bytes);
  if (blocks_.empty() || blocks_.back().size() + n > kBlockBytes) {
    blocks_.emplace_back();
    blocks_.back().reserve(kBlockBytes);
  }
  blocks_.back().insert(blocks_.back().end(), bytes, out);
  last_t_ = e.t;
  last_line_ = e.line;
  ++size_;
}

PackedKeyEvents::const_iterator::const_iterator(const PackedKeyEvents *events, std::size_t index)
    : events_(events), index_(index) {
  if (events_ && index_ < events_->size_) decode();
}

PackedKeyEvents::const_iterator &PackedKeyEvents::const_iterator::operator++() {
  if (++index_ < events_->size_) decode();
  return *this;
}

void PackedKeyEvents::const_iterator::decode() {
  if (offset_ == events_->blocks_[block_].size()) {
    ++block_;
    offset_ = 0;
  }
  const std::vector<std::uint8_t> &block = events_->blocks_[block_];
  const std::uint8_t *in = block.data() + offset_;
  const std::uint64_t head = get_varint(in);
  const sim::Time step = head == kRawStep ? get_varint(in) : (head >> 4) * kPowers[head & 0xF];
  const std::int64_t line = std::int64_t{event_.line} + unzigzag(get_varint(in));
  const std::uint8_t key = *in++;
  event_ = KeyEvent(event_.t + step, static_cast<std::uint32_t>(line), 0, key >> 1, (key & 1) != 0);
  offset_ = static_cast<std::size_t>(in - block.data());
}

bool KeyEventCollector::adds(const KeyEvent &e) const {
  if (e.gpio >= latest_.size()) return true;
  const Latest &l = latest_[e.gpio];
  return !(l.valid && l.t == e.t && l.pair);
}

KeyEvent &KeyEventCollector::at(std::size_t index) {
  return in_order_ ? recent_[index - packed_.size()] : loose_[index];
}

void KeyEventCollector::go_loose() {
  loose_.reserve(size() + 1);
  loose_.assign(packed_.begin(), packed_.end());
  loose_.insert(loose_.end(), recent_.begin(), recent_.end());
  packed_ = PackedKeyEvents();
  recent_ = std::vector<KeyEvent>();
  in_order_ = false;
}

void KeyEventCollector::add(const KeyEvent &e) {
  // Before anything is replaced: the event replaced may be among those packed.
  if (in_order_ && !recent_.empty() && e.t < recent_.front().t) go_loose();
  if (e.gpio >= latest_.size()) latest_.resize(e.gpio + 1);
  Latest &l = latest_[e.gpio];
  if (l.valid && l.t == e.t) {
    if (l.pair) {
      at(l.index) = e;  // the one before it is the first; this one the last so far
      return;
    }
    l.pair = true;
  } else {
    l.pair = false;
  }
  l.index = size();
  l.t = e.t;
  l.valid = true;
  if (!in_order_) {
    loose_.push_back(e);
    return;
  }
  if (!recent_.empty() && e.t > recent_.front().t) {
    // Nothing may replace these any more: every later line is at this time or after it.
    for (const KeyEvent &r : recent_) packed_.push_back(r);
    recent_.clear();
  }
  recent_.push_back(e);
}

PackedKeyEvents KeyEventCollector::finish() {
  if (!in_order_) {
    std::stable_sort(loose_.begin(), loose_.end(),
                     [](const KeyEvent &a, const KeyEvent &b) { return a.t < b.t; });
    for (const KeyEvent &e : loose_) packed_.push_back(e);
  }
  for (const KeyEvent &e : recent_) packed_.push_back(e);
  PackedKeyEvents events = std::move(packed_);
  *this = KeyEventCollector();
  return events;
}

}  // namespace lcdsim
