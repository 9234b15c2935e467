// A peripheral's register face, as the core's bus sees the chip's blocks: 32-bit reads and writes
// at byte offsets into the block's 16 KiB window. The RP2350 aliases every block four times:
// +0x0000 plain, +0x1000 XOR, +0x2000 SET, +0x3000 CLR, each acting on the bits written as 1. The
// alias is decoded here, once for every block; a block sees the register and a RegWrite that says
// which bits the access touches and how, so a write-1-to-clear register cleared through the SET
// alias (as the SDK's hw_set_bits does) behaves as on the chip.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

enum class Alias : std::uint8_t { Normal = 0, Xor = 1, Set = 2, Clr = 3 };

struct RegWrite {
  std::uint32_t value = 0;
  Alias alias = Alias::Normal;

  // The register's new value for a plain read-modify-write register holding `old`.
  std::uint32_t apply(std::uint32_t old) const {
    switch (alias) {
      case Alias::Xor:
        return old ^ value;
      case Alias::Set:
        return old | value;
      case Alias::Clr:
        return old & ~value;
      case Alias::Normal:
        break;
    }
    return value;
  }
  // The bits the access writes as 1 (what a write-1-to-clear or a write-1-to-trigger bit sees).
  // A CLR access writes no bit as 1.
  std::uint32_t ones() const { return alias == Alias::Clr ? 0 : value; }
  // The bits the access changes at all: every bit for a plain write, the given ones otherwise.
  std::uint32_t touched() const { return alias == Alias::Normal ? ~std::uint32_t{0} : value; }
};

// A register no model serves, or an access the model does not do (a read of a write-only FIFO,
// say). The caller words it: the host SDK never makes one; an emulated core ends its run naming
// the block, the register, the direction, the value and where it came from.
struct UnmodelledAccess {
  std::string block;     // "TIMER0"
  std::string reg;       // "ALARM2", or the offset in hex when the block has no name for it
  std::uint32_t offset;  // within the block, alias bits included
  bool write;
  std::uint32_t value;  // written (0 for reads)
};

class RegisterBlock {
 public:
  static constexpr std::uint32_t kAliasShift = 12;
  static constexpr std::uint32_t kRegisterMask = 0xfff;

  virtual ~RegisterBlock() = default;

  // The block's name as the SDK's hardware_regs headers name its instance ("TIMER0", "SPI1").
  virtual const char *name() const = 0;

  // offset: a 4-byte-aligned offset into the block's 16 KiB window (aliases included). Throws
  // UnmodelledAccess for what the model does not serve.
  std::uint32_t read(std::uint32_t offset) {
    std::uint32_t v = 0;
    if ((offset & 3) != 0 || offset >= 0x4000 || !read_reg(offset & kRegisterMask, v)) {
      throw unmodelled(offset, false, 0);
    }
    return v;
  }
  void write(std::uint32_t offset, std::uint32_t value) {
    const RegWrite w{value, static_cast<Alias>((offset >> kAliasShift) & 3)};
    if ((offset & 3) != 0 || offset >= 0x4000 || !write_reg(offset & kRegisterMask, w)) {
      throw unmodelled(offset, true, value);
    }
  }

 protected:
  // reg: the offset without alias bits. False for a register the model does not serve.
  virtual bool read_reg(std::uint32_t reg, std::uint32_t &value) = 0;
  virtual bool write_reg(std::uint32_t reg, const RegWrite &w) = 0;
  // The SDK's name for the register at reg ("ALARM2"), or null when there is none.
  virtual const char *reg_name(std::uint32_t /*reg*/) const { return nullptr; }

  UnmodelledAccess unmodelled(std::uint32_t offset, bool write, std::uint32_t value) const;
};

}  // namespace sim
