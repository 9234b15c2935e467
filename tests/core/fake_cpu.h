// A Cpu over plain arrays for the core's helpers' tests: registers, and memory as a list of
// regions, each an address and its bytes.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/cpu.h"

namespace sim::core::test {

// Stands in for a processor without executing anything: registers are stored words, spend() adds
// to a counter, and memory exists only where a test has called map(). read_mem() and write_mem()
// both look the address up through find(), so an access either lies whole within one region or
// returns false with nothing copied.
class FakeCpu final : public Cpu {
 public:
  struct Region {
    std::uint32_t base;
    std::vector<std::uint8_t> bytes;
  };

  // A region of n zero bytes at base; returns its bytes.
  std::vector<std::uint8_t> &map(std::uint32_t base, std::size_t n) {
    // Growing the list may move the regions, so the returned reference holds only until the next
    // map().
    regions_.push_back({base, std::vector<std::uint8_t>(n)});
    return regions_.back().bytes;
  }

  // at() throws std::out_of_range for n above 15 instead of reading past the array.
  std::uint32_t reg(unsigned n) const override { return r_.at(n); }
  void set_reg(unsigned n, std::uint32_t v) override { r_.at(n) = v; }
  std::uint32_t special(Special s) const override { return sp_.at(static_cast<unsigned>(s)); }
  void set_special(Special s, std::uint32_t v) override { sp_.at(static_cast<unsigned>(s)) = v; }
  std::uint32_t fp_reg(unsigned n) const override { return s_.at(n); }
  void set_fp_reg(unsigned n, std::uint32_t v) override { s_.at(n) = v; }

  bool read_mem(std::uint32_t addr, void *dst, std::size_t n) const override {
    const Region *r = find(addr, n);
    if (r == nullptr) return false;
    std::memcpy(dst, r->bytes.data() + (addr - r->base), n);
    return true;
  }
  bool write_mem(std::uint32_t addr, const void *src, std::size_t n) override {
    Region *r = const_cast<Region *>(find(addr, n));
    if (r == nullptr) return false;
    std::memcpy(r->bytes.data() + (addr - r->base), src, n);
    return true;
  }

  std::uint64_t cycles() const override { return cycles_; }
  void spend(std::uint64_t c) override { cycles_ += c; }

 private:
  const Region *find(std::uint32_t addr, std::size_t n) const {
    for (const Region &r : regions_) {
      // Summed in 64 bits so an access near the top cannot wrap: 0xfffffffc plus 8 is 0x100000004,
      // not 4.
      if (addr >= r.base && std::uint64_t{addr} + n <= std::uint64_t{r.base} + r.bytes.size()) {
        return &r;
      }
    }
    return nullptr;
  }

  std::array<std::uint32_t, 16> r_{};
  std::array<std::uint32_t, 8> sp_{};
  std::array<std::uint32_t, 32> s_{};
  std::vector<Region> regions_;
  std::uint64_t cycles_ = 0;
};

}  // namespace sim::core::test
