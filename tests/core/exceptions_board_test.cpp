// The exception model and the NVIC's face over the board's own lines, as the machine wires them:
// a timer alarm's level taken, tail-chained while the handler leaves its flag up, and returned
// from once the handler clears it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "board/board.h"
#include "board/timer.h"
#include "core/exceptions.h"
#include "core/nvic.h"
#include "fake_cpu.h"

namespace {

using sim::Board;
using sim::core::Outcome;
using sim::core::Special;
using sim::core::test::FakeCpu;
namespace exc = sim::core::exc;

constexpr std::uint32_t kIser0 = 0xe100;
constexpr std::uint32_t kThreadPc = 0x10000200;

struct OnBoard : ::testing::Test {
  OnBoard() {
    std::vector<std::uint8_t> &v = cpu.map(0x10000000, 4 * exc::kCount);
    for (unsigned e = 1; e < exc::kCount; ++e) {
      const std::uint32_t a = (0x10001000u + 0x10 * e) | 1u;
      std::memcpy(v.data() + 4 * e, &a, 4);
    }
    cpu.map(0x20000000, 0x1000);
    cpu.set_special(Special::Msp, 0x20001000);
    cpu.set_special(Special::Xpsr, 1u << 24);
    cpu.set_reg(15, kThreadPc);
    board.irqs().masked = true;  // the board runs no host handler: the NVIC takes the lines
    exceptions.set_vtor(0x10000000);
    // What the machine has the board do as a line's handler returns: levels still up raise again.
    exceptions.set_line_returned([this](unsigned) { board.timer(0).reassert_irqs(); });
  }

  Board board;
  FakeCpu cpu;
  sim::core::Exceptions exceptions{cpu, board.irqs()};
  sim::core::Nvic nvic{exceptions};
};

TEST_F(OnBoard, TimerLevelTailChainsUntilTheHandlerClearsIt) {
  using namespace sim::timer_reg;
  nvic.write(kIser0, 1u << sim::irq::kTimer0Alarm0);
  board.timer(0).write(kInte, 1);
  board.timer(0).write(kAlarm0, 5);  // 5 us
  EXPECT_EQ(exceptions.take(), std::nullopt);
  board.advance(10'000);
  ASSERT_EQ(exceptions.take(), std::optional<unsigned>(exc::kExternal0));
  // The handler returns without clearing the alarm's flag: the level takes it again.
  ASSERT_EQ(exceptions.exception_return(cpu.reg(14)), Outcome::Running);
  EXPECT_EQ(cpu.special(Special::Xpsr) & 0x1ffu, exc::kExternal0);
  // Now it clears INTR, as the SDK's alarm handler does.
  board.timer(0).write(kIntr, 1);
  ASSERT_EQ(exceptions.exception_return(cpu.reg(14)), Outcome::Running);
  EXPECT_EQ(cpu.special(Special::Xpsr) & 0x1ffu, 0u);
  EXPECT_EQ(cpu.reg(15), kThreadPc);
}

}  // namespace
