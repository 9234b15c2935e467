// The heap the firmware allocates from, with the board's capacity and failure behaviour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace sim {

// The RP2350's 520 KiB of SRAM as the Pico SDK's default linker script (memmap_default.ld)
// lays it out: RAM, 512 KiB at 0x20000000, holds .data and .bss and then the heap up to its end
// (the SDK's sbrk grows from __end__ to __HeapLimit = ORIGIN(RAM) + LENGTH(RAM)); SCRATCH_X and
// SCRATCH_Y, 4 KiB each above it, hold the two cores' stacks.
inline constexpr std::size_t kSramBytes = 520 * 1024;
inline constexpr std::size_t kScratchBytes = 2 * 4 * 1024;
inline constexpr std::size_t kRamRegionBytes = kSramBytes - kScratchBytes;
// The static RAM (.data and .bss) of the pico2 build of this firmware, almost all of it the
// SDK's (USB and UART stdio); what tools/footprint prints as the RAM total. A board-map test
// holds it to build/board's map when that build is at hand.
inline constexpr std::size_t kBoardStaticRamBytes = 10'260;
// What the pico2 leaves for the heap, from which the frame buffer comes: 514,028 bytes.
inline constexpr std::size_t kDefaultHeapBytes = kRamRegionBytes - kBoardStaticRamBytes;

class Heap {
 public:
  // Each block costs its size rounded up to 8 plus 8 bytes of bookkeeping: the alignment and
  // block header of a small embedded allocator. Blocks live in separate host allocations, so a
  // write past a block's end is caught by the host's memory checkers; fragmentation is not
  // modelled (a request fits when the free total covers its cost).
  static constexpr std::size_t kAlign = 8;
  static constexpr std::size_t kOverhead = 8;

  // returns_null: a request that does not fit returns nullptr; otherwise it ends the run with
  // Panic{"Out of memory"} (board/run_end.h), as the SDK's allocator stops the program.
  Heap(std::size_t capacity, bool returns_null)
      : capacity_(capacity), returns_null_(returns_null) {}
  Heap(const Heap &) = delete;
  Heap &operator=(const Heap &) = delete;

  // The cost of a block of `size` bytes; SIZE_MAX when it cannot be counted.
  static std::size_t cost(std::size_t size);

  // A block of at least `size` bytes, aligned for any type (size 0 gives a unique block too).
  void *allocate(std::size_t size);
  // count * size zeroed bytes; an overflowing product does not fit.
  void *allocate_zeroed(std::size_t count, std::size_t size);
  // Returns a block's space. nullptr is ignored; a pointer this heap did not hand out (or one
  // already freed) ends the run with a Panic, where the board would corrupt its heap.
  void release(void *p);

  std::size_t capacity() const { return capacity_; }
  std::size_t used() const { return used_; }
  std::size_t blocks() const { return blocks_.size(); }
  bool returns_null() const { return returns_null_; }

 private:
  struct Block {
    std::unique_ptr<std::max_align_t[]> storage;
    std::size_t cost;
  };

  void *fail();

  std::size_t capacity_;
  bool returns_null_;
  std::size_t used_ = 0;
  std::unordered_map<void *, Block> blocks_;
};

}  // namespace sim
