/*
 * Keeps the chip's contents in a byte vector whose power-of-two size lets a mask do the wrapping.
 * Erase, program and read each reduce the offset into the chip, then work in contiguous runs,
 * going on from offset 0 after the chip's end. Erase and program report each run to the change
 * hook once its bytes are updated.
 */
#include "core/flash_memory.h"

#include <algorithm>
#include <stdexcept>

namespace sim::core {

FlashMemory::FlashMemory(std::size_t bytes) {
  if (bytes < kSectorBytes || (bytes & (bytes - 1)) != 0) {
    throw std::invalid_argument("flash size must be a power of two of at least 4 KiB");
  }
  bytes_.assign(bytes, 0xff);
}

void FlashMemory::changed(std::size_t offset, std::size_t n) const {
  if (on_change_ && n != 0) on_change_(static_cast<std::uint32_t>(offset), n);
}

void FlashMemory::erase(std::uint32_t offset, std::size_t n) {
  if (n == 0) return;
  const std::uint64_t first = offset / kSectorBytes;
  // The 64-bit sum can't overflow near the top of the 32-bit range. Offset 0xfff with n 2 gives
  // first 0 and last 1, so both sectors are erased.
  const std::uint64_t last = (std::uint64_t{offset} + n - 1) / kSectorBytes;
  // More sectors than the chip has erase it all (each once).
  const std::uint64_t count = std::min<std::uint64_t>(last - first + 1, size() / kSectorBytes);
  std::size_t start = wrap(first * kSectorBytes);
  for (std::uint64_t i = 0; i < count;) {
    // The sectors up to the chip's end in one piece, then on from its start.
    const std::size_t run = static_cast<std::size_t>(
        std::min<std::uint64_t>(count - i, (size() - start) / kSectorBytes));
    std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(start), run * kSectorBytes, 0xff);
    changed(start, run * kSectorBytes);
    i += run;
    start = 0;
  }
}

void FlashMemory::program(std::uint32_t offset, const std::uint8_t *src, std::size_t n) {
  std::size_t at = wrap(offset);
  while (n != 0) {
    // An n larger than the chip goes round again, so later source bytes are ANDed onto earlier
    // ones.
    const std::size_t run = std::min(n, size() - at);
    for (std::size_t i = 0; i < run; ++i) bytes_[at + i] &= src[i];
    changed(at, run);
    src += run;
    n -= run;
    at = 0;
  }
}

void FlashMemory::read(std::uint32_t offset, std::uint8_t *dst, std::size_t n) const {
  std::size_t at = wrap(offset);
  while (n != 0) {
    const std::size_t run = std::min(n, size() - at);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), run, dst);
    dst += run;
    n -= run;
    at = 0;
  }
}

}  // namespace sim::core
