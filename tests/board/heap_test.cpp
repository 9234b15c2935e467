#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "support.h"

namespace boardtest {
namespace {

using boardtest::operator<<;  // cases print as their name

// A block costs its size rounded up to 8, plus 8.
constexpr std::size_t block_cost(std::size_t size) {
  return (size + 7) / 8 * 8 + 8;
}

struct FitCase {
  const char *name;
  std::size_t capacity;
  std::vector<std::size_t> sizes;  // allocated in turn, none freed
  std::size_t fitting;             // how many of them fit
};

void PrintTo(const FitCase &c, std::ostream *os) {
  *os << c.name;
}

class HeapFit : public ::testing::TestWithParam<std::tuple<FitCase, bool>> {};

TEST_P(HeapFit, FailedRequestPanicsOrReturnsNull) {
  const auto &[c, returns_null] = GetParam();
  sim::BoardConfig cfg;
  cfg.heap_bytes = c.capacity;
  cfg.malloc_returns_null = returns_null;
  sim::Board board(cfg);
  std::size_t used = 0;
  for (std::size_t i = 0; i < c.sizes.size(); ++i) {
    const std::size_t size = c.sizes[i];
    if (i < c.fitting) {
      void *p = sim_malloc(size);
      ASSERT_NE(p, nullptr) << "block " << i;
      std::memset(p, 0xab, size);  // the whole block is usable
      used += block_cost(size);
      EXPECT_EQ(board.heap().used(), used);
    } else if (returns_null) {
      EXPECT_EQ(sim_malloc(size), nullptr) << "block " << i;
    } else {
      EXPECT_EQ(panic_text([&] { sim_malloc(size); }), "Out of memory") << "block " << i;
    }
  }
  EXPECT_EQ(board.heap().blocks(), c.fitting);
  EXPECT_EQ(board.heap().used(), used) << "a failed request took space";
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, HeapFit,
    ::testing::Combine(::testing::ValuesIn(std::vector<FitCase>{
                           {"FrameBufferFitsDefaultHeap", sim::kDefaultHeapBytes, {115'200}, 1},
                           {"FiveFrameBuffersDoNot",
                            sim::kDefaultHeapBytes,
                            {115'200, 115'200, 115'200, 115'200, 115'200},
                            4},
                           {"ExactFit", 112, {100}, 1},  // 104 + 8
                           {"SizeRoundsUpToEight", 112, {104}, 1},
                           {"NextEightByteStepDoesNot", 112, {105}, 0},  // 112 + 8
                           {"ZeroBytesStillCostsBookkeeping", 8, {0, 0}, 1},
                           {"EmptyHeap", 0, {1}, 0},
                           {"HugeRequest", 1024, {std::numeric_limits<std::size_t>::max()}, 0},
                       }),
                       ::testing::Bool()),
    [](const auto &info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "_ReturnsNull" : "_Panics");
    });

TEST(Heap, DefaultHeapIsWhatThePico2LeavesFree) {
  sim::Board board;
  EXPECT_EQ(board.heap().capacity(), 480u * 1024);
  EXPECT_FALSE(board.heap().returns_null());
}

TEST(Heap, FreeReturnsTheSpace) {
  sim::BoardConfig cfg;
  cfg.heap_bytes = 2 * block_cost(1000);
  sim::Board board(cfg);
  void *a = sim_malloc(1000);
  void *b = sim_malloc(1000);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(panic_text([] { sim_malloc(1); }), "Out of memory");
  sim_free(a);
  EXPECT_EQ(board.heap().used(), block_cost(1000));
  void *c = sim_malloc(1000);
  EXPECT_NE(c, nullptr);
  sim_free(nullptr);  // no effect
  EXPECT_EQ(board.heap().blocks(), 2u);
  // b and c stay allocated: the board releases them (the sanitizer build checks for leaks).
}

TEST(Heap, BlocksAreAlignedForAnyType) {
  sim::Board board;
  for (std::size_t size : {1u, 3u, 8u, 17u, 100u}) {
    void *p = sim_malloc(size);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u) << size;
  }
}

TEST(Heap, CallocZeroesAndChecksOverflow) {
  sim::BoardConfig cfg;
  cfg.malloc_returns_null = true;
  sim::Board board(cfg);
  auto *p = static_cast<unsigned char *>(sim_calloc(25, 4));
  ASSERT_NE(p, nullptr);
  for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0) << i;
  EXPECT_EQ(board.heap().used(), block_cost(100));
  EXPECT_EQ(sim_calloc(std::numeric_limits<std::size_t>::max() / 2, 3), nullptr);
  EXPECT_EQ(board.heap().used(), block_cost(100));
}

TEST(Heap, FreeingForeignOrFreedPointerPanics) {
  sim::Board board;
  int local = 0;
  EXPECT_EQ(panic_text([&] { sim_free(&local); }),
            "free: pointer not allocated from the heap (or freed twice)");
  void *p = sim_malloc(16);
  sim_free(p);
  EXPECT_EQ(panic_text([&] { sim_free(p); }),
            "free: pointer not allocated from the heap (or freed twice)");
  EXPECT_EQ(board.heap().used(), 0u);
}

}  // namespace
}  // namespace boardtest
