// The flash as the NOR chip behaves: erase by whole sectors, program only clears bits, offsets
// wrap at the chip's end; and the core hears of every range that changed.
#include "core/flash_memory.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace sim::core {
namespace {

// Checks FlashMemory on a small chip by comparing its bytes and its change callbacks with expected
// values. The erase cases run from a table, each on a fresh chip; the plain tests cover initial
// contents, programming, wrapping and construction. Callbacks are gathered as offset and length
// pairs in the order heard.
constexpr std::size_t kChip = 64 * 1024;  // sixteen sectors

struct EraseCase {
  const char *name;
  std::uint32_t offset;
  std::size_t n;
  // Order counts, as the lists are compared whole: a range that wraps is two entries, the part up
  // to the chip's end first.
  std::vector<std::pair<std::uint32_t, std::size_t>> changed;  // erased ranges, as the hook hears
};

class FlashErase : public ::testing::TestWithParam<EraseCase> {};

TEST_P(FlashErase, ErasesEverySectorTheRangeTouches) {
  const EraseCase &c = GetParam();
  FlashMemory flash(kChip);
  std::vector<std::uint8_t> zeros(kChip, 0);
  // A new chip already reads 0xff, so it is zeroed to make erased bytes stand out. The hook is set
  // after this and hears the erase alone.
  flash.program(0, zeros.data(), kChip);
  std::vector<std::pair<std::uint32_t, std::size_t>> heard;
  flash.on_change([&](std::uint32_t o, std::size_t n) { heard.emplace_back(o, n); });
  flash.erase(c.offset, c.n);
  EXPECT_EQ(heard, c.changed) << c.name;
  std::vector<bool> erased(kChip, false);
  for (const auto &[o, n] : c.changed) {
    for (std::size_t i = o; i < o + n; ++i) erased[i] = true;
  }
  for (std::size_t i = 0; i < kChip; ++i) {
    ASSERT_EQ(flash.data()[i], erased[i] ? 0xff : 0x00) << c.name << " at byte " << i;
  }
}

// 0x1ff0 plus 0x20 ends at 0x2010, touching the sectors at 0x1000 and 0x2000, so one range of
// 0x2000 is heard. A length of 0x30000 from 0x8000 is cut to one pass over the chip.
INSTANTIATE_TEST_SUITE_P(
    Ranges, FlashErase,
    ::testing::ValuesIn(std::vector<EraseCase>{
        {"OneAlignedSector", 0x1000, 0x1000, {{0x1000, 0x1000}}},
        {"TwoSectors", 0x2000, 0x2000, {{0x2000, 0x2000}}},
        {"UnalignedStartTakesItsSector", 0x1234, 0x10, {{0x1000, 0x1000}}},
        {"RangeAcrossABoundary", 0x1ff0, 0x20, {{0x1000, 0x2000}}},
        {"NothingToErase", 0x1000, 0, {}},
        {"PastTheEndWrapsToTheStart", 0xf000, 0x2000, {{0xf000, 0x1000}, {0x0, 0x1000}}},
        {"OffsetBeyondTheChipWraps", 0x10000 + 0x3000, 0x1000, {{0x3000, 0x1000}}},
        {"MoreThanTheChipErasesItOnce", 0x8000, 0x30000, {{0x8000, 0x8000}, {0x0, 0x8000}}},
    }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FlashMemory, StartsErased) {
  FlashMemory flash(kChip);
  for (std::size_t i = 0; i < kChip; ++i) ASSERT_EQ(flash.data()[i], 0xff) << i;
}

TEST(FlashMemory, ProgramOnlyClearsBits) {
  FlashMemory flash(kChip);
  const std::uint8_t first[] = {0xf0, 0x0f, 0xaa};
  const std::uint8_t second[] = {0x3c, 0xff, 0x55};
  flash.program(0x100, first, 3);
  flash.program(0x100, second, 3);
  // 0xf0 & 0x3c is 0x30; the neighbours checked below must stay 0xff.
  EXPECT_EQ(flash.data()[0x100], 0x30);
  EXPECT_EQ(flash.data()[0x101], 0x0f);
  EXPECT_EQ(flash.data()[0x102], 0x00);
  EXPECT_EQ(flash.data()[0x0ff], 0xff);
  EXPECT_EQ(flash.data()[0x103], 0xff);
  flash.erase(0x100, 1);
  EXPECT_EQ(flash.data()[0x100], 0xff);
}

TEST(FlashMemory, ProgramAndReadWrapAtTheEnd) {
  FlashMemory flash(kChip);
  std::vector<std::pair<std::uint32_t, std::size_t>> heard;
  flash.on_change([&](std::uint32_t o, std::size_t n) { heard.emplace_back(o, n); });
  const std::uint8_t data[] = {1, 2, 3, 4};
  flash.program(kChip - 2, data, 4);
  EXPECT_EQ(flash.data()[kChip - 2], 1);
  EXPECT_EQ(flash.data()[kChip - 1], 2);
  EXPECT_EQ(flash.data()[0], 3);
  EXPECT_EQ(flash.data()[1], 4);
  EXPECT_EQ(heard, (std::vector<std::pair<std::uint32_t, std::size_t>>{{kChip - 2, 2}, {0, 2}}));
  std::uint8_t back[4] = {};
  // 2 * 0x10000 - 2 is 0x1fffe, which wraps to 0xfffe, where the programming began.
  flash.read(static_cast<std::uint32_t>(2 * kChip - 2), back, 4);
  EXPECT_EQ(std::vector<std::uint8_t>(back, back + 4), std::vector<std::uint8_t>(data, data + 4));
}

TEST(FlashMemory, SizeMustBeAPowerOfTwoOfSectors) {
  // Three sectors is no power of two; 2048 is one, but smaller than a sector.
  EXPECT_THROW(FlashMemory(3 * 4096), std::invalid_argument);
  EXPECT_THROW(FlashMemory(2048), std::invalid_argument);
  EXPECT_EQ(FlashMemory().size(), std::size_t{4} << 20);
}

}  // namespace
}  // namespace sim::core
