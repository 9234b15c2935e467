// The board's QSPI flash as bytes: what the core's XIP window at 0x10000000 reads (map data() there
// directly) and what the boot ROM's flash functions change. Never the ELF/UF2 file: the loader
// copies the image in, and a run's erases and programs stay here.
//
// It behaves as the NOR flash chip does: an erase sets whole 4 KiB sectors to 0xff, a program can
// only clear bits (programming over data that was not erased ANDs the two), and an offset past the
// chip's end wraps to its start, as the chip ignores address bits above its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace sim::core {

class FlashMemory {
 public:
  static constexpr std::uint32_t kSectorBytes = 4096;  // the smallest erase
  static constexpr std::uint32_t kPageBytes = 256;     // the largest program
  static constexpr std::size_t kPico2Bytes = std::size_t{4} << 20;

  // Erased flash of `bytes` bytes, a power of two of at least one sector.
  explicit FlashMemory(std::size_t bytes = kPico2Bytes);

  std::size_t size() const { return bytes_.size(); }
  std::uint8_t *data() { return bytes_.data(); }
  const std::uint8_t *data() const { return bytes_.data(); }

  // Sets to 0xff every sector that [offset, offset + n) touches.
  void erase(std::uint32_t offset, std::size_t n);
  // Clears in [offset, offset + n) the bits that are clear in src.
  void program(std::uint32_t offset, const std::uint8_t *src, std::size_t n);
  // Reads n bytes from offset (wrapping as the chip does).
  void read(std::uint32_t offset, std::uint8_t *dst, std::size_t n) const;

  // Called with each range an erase or a program changed, at most one call an operation's
  // contiguous piece: the core drops code it translated from there.
  void on_change(std::function<void(std::uint32_t offset, std::size_t n)> hook) {
    on_change_ = std::move(hook);
  }

 private:
  std::size_t wrap(std::uint64_t offset) const { return offset & (bytes_.size() - 1); }
  void changed(std::size_t offset, std::size_t n) const;

  std::vector<std::uint8_t> bytes_;
  std::function<void(std::uint32_t, std::size_t)> on_change_;
};

}  // namespace sim::core
