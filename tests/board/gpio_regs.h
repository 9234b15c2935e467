// What the GPIO blocks' register tables share: a case is a sequence of steps (a register write
// through a block's face, a key held or let go) and the reads expected after them.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support.h"

namespace gpioregs {

enum class Block { IoBank0, PadsBank0, Sio, Pad };  // Pad: the level a pin's pad shows

// The atomic aliases, added to an offset.
constexpr std::uint32_t kXor = 0x1000, kSet = 0x2000, kClr = 0x3000;

struct Step {
  enum Kind { Write, Hold, Release } kind;
  Block block;
  std::uint32_t offset;  // the pin for Hold and Release
  std::uint32_t value;
};

inline Step write(Block b, std::uint32_t offset, std::uint32_t value) {
  return {Step::Write, b, offset, value};
}
inline Step hold(unsigned pin) {
  return {Step::Hold, Block::Pad, pin, 0};
}
inline Step release(unsigned pin) {
  return {Step::Release, Block::Pad, pin, 0};
}

struct Read {
  Block block;
  std::uint32_t offset;  // the pin for Block::Pad
  std::uint32_t expected;
  std::uint32_t mask = ~std::uint32_t{0};  // the bits compared
};

struct RegCase {
  const char *name;
  std::vector<Step> steps;
  std::vector<Read> reads;
};

inline void PrintTo(const RegCase &c, std::ostream *os) {
  *os << c.name;
}

inline sim::RegisterBlock &block(sim::Board &b, Block which) {
  switch (which) {
    case Block::IoBank0:
      return b.io_bank0();
    case Block::PadsBank0:
      return b.pads_bank0();
    default:
      return b.sio();
  }
}

// Runs the case's steps on board, then checks each read, naming it in a failure.
inline void run(sim::Board &board, const RegCase &c) {
  for (const Step &s : c.steps) {
    switch (s.kind) {
      case Step::Write:
        block(board, s.block).write(s.offset, s.value);
        break;
      case Step::Hold:
      case Step::Release:
        board.schedule_input(board.now(), s.offset,
                             s.kind == Step::Hold ? sim::Drive::Low : sim::Drive::None);
        board.settle();
        break;
    }
  }
  for (const Read &r : c.reads) {
    const std::uint32_t got =
        r.block == Block::Pad ? board.pad_level(r.offset) : block(board, r.block).read(r.offset);
    EXPECT_EQ(got & r.mask, r.expected)
        << (r.block == Block::Pad ? "pad of GPIO " : block(board, r.block).name())
        << (r.block == Block::Pad ? "" : " +0x") << std::hex << r.offset;
  }
}

// An access a block does not serve: it throws, naming the block and the register.
struct UnmodelledCase {
  const char *name;
  Block block;
  std::uint32_t offset;
  bool write;
  std::uint32_t value;
  const char *reg;  // as the message names it
};

inline void PrintTo(const UnmodelledCase &c, std::ostream *os) {
  *os << c.name;
}

inline void check_unmodelled(sim::Board &board, const UnmodelledCase &c) {
  sim::RegisterBlock &b = block(board, c.block);
  try {
    if (c.write) {
      b.write(c.offset, c.value);
    } else {
      b.read(c.offset);
    }
    ADD_FAILURE() << "served";
  } catch (const sim::UnmodelledAccess &a) {
    EXPECT_EQ(a.block, b.name());
    EXPECT_EQ(a.reg, c.reg);
    EXPECT_EQ(a.offset, c.offset);
    EXPECT_EQ(a.write, c.write);
    EXPECT_EQ(a.value, c.write ? c.value : 0u);
  }
}

}  // namespace gpioregs
