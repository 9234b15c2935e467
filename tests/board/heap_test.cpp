/*
 * Checks the simulated heap's accounting: what a block costs, when a request fails and how, and
 * what freeing gives back. sim_malloc, sim_calloc and sim_free take no board argument, so a test
 * builds its sim::Board first and then reads the outcome from heap(). BoardConfig sets the
 * capacity and chooses between a panic and a null result on failure. One test also compares the
 * default capacity with the linker map of a board build.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace boardtest {
namespace {

using boardtest::operator<<;  // cases print as their name

// A block costs its size rounded up to 8, plus 8.
constexpr std::size_t block_cost(std::size_t size) {
  // The integer division drops the remainder, so adding 7 first rounds up: 100 gives 107 / 8 = 13,
  // then 104 + 8 = 112, while 0 costs just the 8.
  return (size + 7) / 8 * 8 + 8;
}

struct FitCase {
  const char *name;
  std::size_t capacity;
  std::vector<std::size_t> sizes;  // allocated in turn, none freed
  // The test takes the first this many sizes as the ones that fit, so in a row the failing
  // requests must come last.
  std::size_t fitting;             // how many of them fit
};

void PrintTo(const FitCase &c, std::ostream *os) {
  *os << c.name;
}

// The bool chooses how a failure shows: true for a null result, false for a panic. The fixture
// holds no board, since the capacity differs from row to row.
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
      // The same failure in the other mode. The loop goes on afterwards, so a row may hold several
      // failing requests.
      EXPECT_EQ(panic_text([&] { sim_malloc(size); }), "Out of memory") << "block " << i;
    }
  }
  EXPECT_EQ(board.heap().blocks(), c.fitting);
  EXPECT_EQ(board.heap().used(), used) << "a failed request took space";
}

// Four frame buffers cost 4 * 115208 = 460832 bytes and a fifth would bring that to 576040. At 112
// bytes, 104 still fits exactly, but 105 costs 120. For the largest size_t, adding 7 wraps round
// to 6, so careless rounding would see a cost of 8 and let it fit.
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

// The map of the pico2 board build: LCDSIM_BOARD_MAP names one, else build/board's.
std::string board_map_path() {
  const char *named = std::getenv("LCDSIM_BOARD_MAP");
  return named != nullptr ? named : LCDSIM_BOARD_BUILD_MAP;
}

// A GNU ld map's facts about the heap: the RAM regions and the symbols around the heap.
struct BoardMap {
  std::map<std::string, std::uint64_t> region_length;  // "RAM", "SCRATCH_X", ...
  std::map<std::string, std::uint64_t> region_origin;
  std::map<std::string, std::uint64_t> symbol;  // "__end__", "__HeapLimit", ...
};

// Reads the map line by line by its first three words. A region line is a name followed by two hex
// numbers, and a symbol line is an address, a name and an equals sign. Words missing from a short
// line stay empty and match neither.
BoardMap read_board_map(std::istream &in) {
  BoardMap map;
  bool in_regions = false;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string first, second, third;
    words >> first >> second >> third;
    if (first == "Memory" && second == "Configuration") in_regions = true;
    // Closes the region table. Section lines further down can have the same shape, a name and two
    // hex numbers, and would otherwise be stored as regions.
    if (first == "Linker" && second == "script") in_regions = false;
    if (in_regions && second.rfind("0x", 0) == 0 && third.rfind("0x", 0) == 0) {
      map.region_origin[first] = std::stoull(second, nullptr, 16);
      map.region_length[first] = std::stoull(third, nullptr, 16);
    } else if (first.rfind("0x", 0) == 0 && third == "=" &&
               (second == "__end__" || second == "__HeapLimit" || second == "__StackLimit")) {
      map.symbol[second] = std::stoull(first, nullptr, 16);
    }
  }
  return map;
}

// The default heap is what the board's SDK leaves to malloc: from the end of .bss (__end__) to
// __HeapLimit, the end of the 512 KiB RAM region. Skipped without a board build; CI runs it
// after the board build with LCDSIM_REQUIRE_BOARD_MAP set, where a missing map fails.
TEST(Heap, DefaultIsWhatTheBoardBuildsMapLeaves) {
  sim::Board board;
  EXPECT_EQ(board.heap().capacity(), sim::kDefaultHeapBytes);
  EXPECT_FALSE(board.heap().returns_null());

  const std::string path = board_map_path();
  std::ifstream in(path);
  if (!in) {
    // FAIL returns from the test, so the skip below is reached only when the variable is unset.
    if (std::getenv("LCDSIM_REQUIRE_BOARD_MAP") != nullptr) FAIL() << "no board map at " << path;
    GTEST_SKIP() << "no board build: " << path << " is missing";
  }
  const BoardMap map = read_board_map(in);
  ASSERT_EQ(map.region_length.count("RAM"), 1u) << path << " lists no RAM region";
  ASSERT_EQ(map.symbol.count("__end__"), 1u) << path;
  ASSERT_EQ(map.symbol.count("__HeapLimit"), 1u) << path;
  const std::uint64_t ram = map.region_origin.at("RAM");
  EXPECT_EQ(map.region_length.at("RAM"), sim::kRamRegionBytes);
  EXPECT_EQ(map.region_length.at("SCRATCH_X") + map.region_length.at("SCRATCH_Y"),
            sim::kScratchBytes);
  EXPECT_EQ(map.symbol.at("__HeapLimit"), ram + map.region_length.at("RAM"));
  // Together with the checks around it, this ties the constants to each other: static RAM plus
  // default heap make up the whole RAM region.
  EXPECT_EQ(map.symbol.at("__end__") - ram, sim::kBoardStaticRamBytes)
      << "the board build's static RAM changed: update kBoardStaticRamBytes (sim/board/heap.h)";
  EXPECT_EQ(map.symbol.at("__HeapLimit") - map.symbol.at("__end__"), sim::kDefaultHeapBytes);
}

TEST(Heap, FreeReturnsTheSpace) {
  sim::BoardConfig cfg;
  // Room for exactly two blocks of 1008 bytes. With both taken even one byte is refused, and the
  // third block can only fit in the space that freeing the first gave back.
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
  // The blocks are not freed in the loop, so the sizes are tested at different addresses.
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
  // The product does not fit in size_t. The request has to fail, here with null because of the
  // configuration, and leave the used space as it was.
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
  // Nothing was allocated since the first free, so the address cannot belong to a new live block.
  EXPECT_EQ(panic_text([&] { sim_free(p); }),
            "free: pointer not allocated from the heap (or freed twice)");
  EXPECT_EQ(board.heap().used(), 0u);
}

}  // namespace
}  // namespace boardtest
