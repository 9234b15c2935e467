// Register-face cases as a list of steps, for the blocks whose tests are a register's life: time
// moves to x ns; register x (its alias included) of the case's block is written y, or reads y.
// Also the check that an access the block does not serve throws naming its register.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/clock.h"
#include "board/register_block.h"
#include "board/scheduler.h"

namespace regsteps {

inline constexpr std::uint32_t kXor = 0x1000, kSet = 0x2000, kClr = 0x3000;

struct Step {
  enum Op { At, Write, Read } op;
  std::uint64_t x;
  std::uint32_t y;
  unsigned block = 0;  // which of the case's blocks, for cases over several
};

inline Step at(sim::Time t) {
  return {Step::At, t, 0};
}
inline Step wr(std::uint32_t offset, std::uint32_t v, unsigned block = 0) {
  return {Step::Write, offset, v, block};
}
inline Step rd(std::uint32_t offset, std::uint32_t v, unsigned block = 0) {
  return {Step::Read, offset, v, block};
}

// A clock moved as the board moves it: from event to event.
struct Time {
  void to(sim::Time t) {
    while (scheduler.next() <= t) {
      clock.move_to(scheduler.next());
      scheduler.run_due(clock.now());
    }
    clock.move_to(t);
  }
  sim::Clock clock;
  sim::Scheduler scheduler;
};

// Runs the steps over blocks[step.block], moving time with time.to.
inline void run(const std::vector<Step> &steps, const std::vector<sim::RegisterBlock *> &blocks,
                Time &time) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step &s = steps[i];
    const auto offset = static_cast<std::uint32_t>(s.x);
    switch (s.op) {
      case Step::At:
        time.to(s.x);
        break;
      case Step::Write:
        blocks.at(s.block)->write(offset, s.y);
        break;
      case Step::Read:
        EXPECT_EQ(blocks.at(s.block)->read(offset), s.y)
            << "step " << i << ": read of " << blocks.at(s.block)->name() << " +0x" << std::hex
            << offset;
        break;
    }
  }
}

struct UnmodelledCase {
  const char *name;
  std::uint32_t offset;
  bool write;
  std::uint32_t value;
  const char *reg;  // as the error names it
};

inline void expect_unmodelled(sim::RegisterBlock &b, const UnmodelledCase &c) {
  try {
    if (c.write) {
      b.write(c.offset, c.value);
    } else {
      b.read(c.offset);
    }
    ADD_FAILURE() << c.name << ": no UnmodelledAccess";
  } catch (const sim::UnmodelledAccess &e) {
    EXPECT_EQ(e.block, b.name());
    EXPECT_EQ(e.reg, c.reg);
    EXPECT_EQ(e.offset, c.offset);
    EXPECT_EQ(e.write, c.write);
    EXPECT_EQ(e.value, c.write ? c.value : 0u);
  }
}

}  // namespace regsteps
