// What the chip blocks' register tables share: a case is a sequence of register writes and
// reads through one block's face (the atomic aliases added to the offset), each read compared
// in the bits of its mask; and an unmodelled case, one access the block refuses with the SDK's
// name for the register.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "board/register_block.h"

namespace chipregs {

constexpr std::uint32_t kXor = 0x1000, kSet = 0x2000, kClr = 0x3000;

struct Step {
  enum Op { Write, Read } op;
  std::uint32_t offset;
  std::uint32_t value;
  std::uint32_t mask;
};

inline Step wr(std::uint32_t offset, std::uint32_t v) {
  return {Step::Write, offset, v, 0};
}
inline Step rd(std::uint32_t offset, std::uint32_t v, std::uint32_t mask = ~std::uint32_t{0}) {
  return {Step::Read, offset, v, mask};
}

struct RegCase {
  const char *name;
  std::vector<Step> steps;
};

inline void PrintTo(const RegCase &c, std::ostream *os) {
  *os << c.name;
}

inline void run_step(sim::RegisterBlock &b, const Step &s, std::size_t i) {
  if (s.op == Step::Write) {
    b.write(s.offset, s.value);
    return;
  }
  EXPECT_EQ(b.read(s.offset) & s.mask, s.value & s.mask)
      << "step " << i << ": read of " << b.name() << " +0x" << std::hex << s.offset;
}

inline void run(sim::RegisterBlock &b, const std::vector<Step> &steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) run_step(b, steps[i], i);
}

struct UnmodelledCase {
  const char *name;
  std::uint32_t offset;
  bool write;
  std::uint32_t value;
  const char *reg;  // as the message names it
};

inline void PrintTo(const UnmodelledCase &c, std::ostream *os) {
  *os << c.name;
}

inline void check_unmodelled(sim::RegisterBlock &b, const UnmodelledCase &c) {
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

inline std::string case_name(const ::testing::TestParamInfo<RegCase> &info) {
  return info.param.name;
}
inline std::string unmodelled_name(const ::testing::TestParamInfo<UnmodelledCase> &info) {
  return info.param.name;
}

}  // namespace chipregs
