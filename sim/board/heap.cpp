#include "board/heap.h"

#include <cstring>
#include <limits>

#include "board/run_end.h"

namespace sim {

std::size_t Heap::cost(std::size_t size) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  if (size > kMax - kAlign - kOverhead) return kMax;
  return (size + kAlign - 1) / kAlign * kAlign + kOverhead;
}

void *Heap::fail() {
  if (returns_null_) return nullptr;
  end_run(Panic{"Out of memory"});
}

void *Heap::allocate(std::size_t size) {
  const std::size_t c = cost(size);
  if (c > capacity_ - used_) return fail();
  const std::size_t cells =
      size == 0 ? 1 : (size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
  // Left uninitialised, as malloc leaves it, so the host's checkers see reads of unset bytes.
  Block block{std::unique_ptr<std::max_align_t[]>(new std::max_align_t[cells]), c};
  void *p = block.storage.get();
  blocks_.emplace(p, std::move(block));
  used_ += c;
  return p;
}

void *Heap::allocate_zeroed(std::size_t count, std::size_t size) {
  if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) return fail();
  const std::size_t bytes = count * size;
  void *p = allocate(bytes);
  if (p != nullptr) std::memset(p, 0, bytes);
  return p;
}

void Heap::release(void *p) {
  if (p == nullptr) return;
  const auto it = blocks_.find(p);
  if (it == blocks_.end())
    end_run(Panic{"free: pointer not allocated from the heap (or freed twice)"});
  used_ -= it->second.cost;
  blocks_.erase(it);
}

}  // namespace sim
