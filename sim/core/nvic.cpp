/*
 * Decodes word accesses to the interrupt controller's registers into operations on single lines.
 * Enable and pending reads come from the interrupt lines, priorities and active bits from the
 * exception model, so this code keeps no copy of them that could go stale. A false return tells
 * the caller that the access is not served.
 */
#include "core/nvic.h"

namespace sim::core {

namespace {

constexpr std::uint32_t kIser = 0xe100;
constexpr std::uint32_t kIcer = 0xe180;
constexpr std::uint32_t kIspr = 0xe200;
constexpr std::uint32_t kIcpr = 0xe280;
constexpr std::uint32_t kIabr = 0xe300;
constexpr std::uint32_t kItns = 0xe380;
constexpr std::uint32_t kIpr = 0xe400;
constexpr unsigned kIprWords = 16;  // IPR0-15; lines past 51 read as zero
constexpr unsigned kWords = 2;      // the set/clear words the 52 lines need

// The lines of bank word n (32 lines each), as a word.
std::uint32_t word_of(std::uint64_t lines, unsigned n) {
  return static_cast<std::uint32_t>(lines >> (32 * n));
}
constexpr std::uint64_t kAllLines = (std::uint64_t{1} << irq::kLines) - 1;

}  // namespace

bool Nvic::read(std::uint32_t offset, std::uint32_t &value) const {
  const Interrupts &l = exc_.lines();
  if (offset >= kIpr && offset < kIpr + 4 * kIprWords) {
    const unsigned first = (offset - kIpr);
    value = 0;
    for (unsigned i = 0; i < 4; ++i) {
      const unsigned line = first + i;
      if (line < irq::kLines) {
        value |= std::uint32_t{exc_.priority(exc::kExternal0 + line)} << (8 * i);
      }
    }
    return true;
  }
  // Banks lie 0x80 apart, so the low seven bits select the word: 0xe184 gives bank 0xe180 and n 1,
  // while 0xe108 gives n 2 and is refused.
  const std::uint32_t bank = offset & ~0x7fu;
  const unsigned n = (offset & 0x7fu) / 4;
  if (bank < kIser || bank > kItns || n >= kWords) return false;
  switch (bank) {
    case kIser:
    case kIcer:
      value = word_of(l.enabled_mask(), n);
      return true;
    case kIspr:
    case kIcpr:
      value = word_of(l.pending_mask(), n);
      return true;
    case kIabr:
      value = word_of(exc_.active_lines(), n);
      return true;
    case kItns:
      value = itns_[n];
      return true;
    default:
      return false;
  }
}

bool Nvic::write(std::uint32_t offset, std::uint32_t value) {
  if (offset == kStir) {
    exc_.set_pending(exc::kExternal0 + (value & 0x1ffu), true);
    return true;
  }
  if (offset >= kIpr && offset < kIpr + 4 * kIprWords) {
    for (unsigned i = 0; i < 4; ++i) {
      const unsigned line = offset - kIpr + i;
      if (line < irq::kLines) {
        exc_.set_priority(exc::kExternal0 + line, static_cast<std::uint8_t>(value >> (8 * i)));
      }
    }
    return true;
  }
  const std::uint32_t bank = offset & ~0x7fu;
  const unsigned n = (offset & 0x7fu) / 4;
  if (bank < kIser || bank > kItns || n >= kWords) return false;
  const std::uint64_t lines = (std::uint64_t{value} << (32 * n)) & kAllLines;
  Interrupts &l = exc_.lines();
  // Each pass clears the lowest set bit, and the loop ends at zero, for which __builtin_ctzll is
  // undefined.
  for (std::uint64_t b = lines; b != 0; b &= b - 1) {
    const unsigned line = static_cast<unsigned>(__builtin_ctzll(b));
    switch (bank) {
      case kIser:
        l.set_enabled(line, true);
        break;
      case kIcer:
        l.set_enabled(line, false);
        break;
      case kIspr:
        exc_.set_pending(exc::kExternal0 + line, true);
        break;
      case kIcpr:
        l.clear(line);
        break;
      default:
        break;
    }
  }
  switch (bank) {
    case kIabr:
      return true;  // read-only: writes are ignored, as on the chip
    case kItns:
      // A line given to Non-secure state would go to a Non-secure handler nobody runs here.
      if ((value & static_cast<std::uint32_t>(kAllLines >> (32 * n))) != 0) return false;
      // Only a value with no implemented line set gets here; 0xfff00000 in word 1 is accepted and
      // still stores zero.
      itns_[n] = 0;
      return true;
    default:
      return true;
  }
}

}  // namespace sim::core
