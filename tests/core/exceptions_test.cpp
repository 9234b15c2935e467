// The exception model over a fake CPU: the frames entry pushes and return pops (alignment,
// process stack, FP state), which exception preempts under priorities, grouping and masks,
// tail-chaining, faults and their escalation, and the sleep of WFI/WFE.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "fake_cpu.h"

namespace {

using sim::Interrupts;
using sim::core::Exceptions;
using sim::core::Fault;
using sim::core::Outcome;
using sim::core::Special;
using sim::core::test::FakeCpu;
namespace exc = sim::core::exc;

// The fixture maps just the vector table and the RAM; handler and thread addresses are values to
// compare PC with. Both stacks lie inside the one RAM block, the main stack starting at offset
// 0x8000 and the process stack at 0x4000, each growing down.
constexpr std::uint32_t kVectors = 0x10000000;
constexpr std::uint32_t kRam = 0x20000000;
constexpr std::uint32_t kRamBytes = 0x10000;
constexpr std::uint32_t kHandlerBase = 0x10001000;  // exception e's handler: base + 0x10 * e
constexpr std::uint32_t kThreadPc = 0x10000400;
// CONTROL's bits: SPSEL picks the process stack in thread mode, FPCA says floating-point state is
// live so that entry must stack it too, and SFPA is its Secure counterpart.
constexpr std::uint32_t kControlSpsel = 2, kControlFpca = 4, kControlSfpa = 8;

// The address without the Thumb bit, as PC reads once the handler is entered: handler(16) is
// 0x10001100, while its table entry holds 0x10001101.
std::uint32_t handler(unsigned e) {
  return kHandlerBase + 0x10 * e;
}

// A CPU in thread mode on the main stack, with a full vector table and every configurable priority
// equal. Since equals do not preempt one another, a test that wants nesting must first move a
// priority.
struct Core : ::testing::Test {
  Core() {
    std::vector<std::uint8_t> &v = cpu.map(kVectors, 4 * exc::kCount);
    // Entry 0 of a vector table is the initial stack pointer, not a handler, so the fill starts at
    // 1. Bit 0 of each entry is the Thumb bit.
    for (unsigned e = 1; e < exc::kCount; ++e) {
      const std::uint32_t a = handler(e) | 1u;
      std::memcpy(v.data() + 4 * e, &a, 4);
    }
    cpu.map(kRam, kRamBytes);
    exceptions.set_vtor(kVectors);
    // Bit 24 is the Thumb state bit, the one flag a Cortex-M needs set to run at all.
    cpu.set_special(Special::Xpsr, 1u << 24);
    cpu.set_special(Special::Msp, kRam + 0x8000);
    cpu.set_special(Special::Psp, kRam + 0x4000);
    cpu.set_reg(15, kThreadPc);
    // Starts at MemManage because the exceptions numbered below it (reset, NMI, HardFault) have
    // fixed priorities.
    for (unsigned e = exc::kMemManage; e < exc::kCount; ++e) exceptions.set_priority(e, 0x80);
  }
  // The low nine bits of xPSR hold the running exception's number; 0 is thread mode.
  unsigned ipsr() const { return cpu.special(Special::Xpsr) & 0x1ff; }
  // A failed read marks the test as failed but lets it go on with 0.
  std::uint32_t word(std::uint32_t addr) const {
    std::uint32_t w = 0;
    EXPECT_TRUE(cpu.read_mem(addr, &w, 4));
    return w;
  }
  // Pends line (enabled) and takes what preempts.
  std::optional<unsigned> raise(unsigned line) {
    // The interrupt lines count from 0, the model's exceptions from 16: raise(2) answers with
    // exception 18 when it is taken. When it answers nullopt the line stays pending, and later
    // steps of a test count on that.
    irqs.set_enabled(line, true);
    irqs.pend(line);
    return exceptions.take();
  }

  // The model is built on the CPU and the lines, so both must be declared before it: members are
  // initialised in declaration order.
  FakeCpu cpu;
  Interrupts irqs;
  Exceptions exceptions{cpu, irqs};
};

// ---- frames

struct FrameCase {
  const char *name;
  std::uint32_t sp;       // of the stack in use
  std::uint32_t control;  // SPSEL, FPCA
  unsigned from;          // IPSR at entry: 0 thread mode
  std::uint32_t frame;    // where the frame starts
  bool realigned;         // xPSR bit 9 in the frame
  // What LR holds in the handler. Bit 2 set means the frame is on the process stack, bit 3 set a
  // return to thread mode, bit 4 clear a frame with floating-point state. 0xffffffed is therefore
  // thread mode, process stack, FP frame.
  std::uint32_t exc_return;
};
void PrintTo(const FrameCase &c, std::ostream *os) {
  *os << c.name;
}

// A basic frame is 8 words (32 bytes); with FP state it is 26 words (104 bytes). The frame must
// start on an 8-byte boundary: from SP offset 0x7ffc, minus 32 gives 0x7fdc, rounded down to
// 0x7fd8, which is 0x8000 - 40. The 4 bytes skipped are recorded in bit 9 of the stacked xPSR, so
// that the return can add them back.
const FrameCase kFrames[] = {
    {"thread_msp_aligned", kRam + 0x8000, 0, 0, kRam + 0x8000 - 32, false, 0xfffffff9},
    {"thread_msp_realigned", kRam + 0x7ffc, 0, 0, kRam + 0x8000 - 40, true, 0xfffffff9},
    {"thread_psp", kRam + 0x4000, kControlSpsel, 0, kRam + 0x4000 - 32, false, 0xfffffffd},
    {"thread_psp_realigned", kRam + 0x3ff4, kControlSpsel, 0, kRam + 0x3ff0 - 32, true, 0xfffffffd},
    {"thread_msp_fp", kRam + 0x8000, kControlFpca | kControlSfpa, 0, kRam + 0x8000 - 104, false,
     0xffffffe9},
    {"thread_psp_fp_realigned", kRam + 0x4004, kControlSpsel | kControlFpca, 0, kRam + 0x4000 - 104,
     true, 0xffffffed},
    {"handler_nested", kRam + 0x7f00, 0, exc::kExternal0 + 3, kRam + 0x7f00 - 32, false,
     0xfffffff1},
    {"handler_spsel_ignored", kRam + 0x7f04, kControlSpsel, exc::kExternal0 + 3, kRam + 0x7f00 - 32,
     true, 0xfffffff1},
    {"handler_fp", kRam + 0x7f00, kControlFpca, exc::kSvCall, kRam + 0x7f00 - 104, false,
     0xffffffe1},
};

struct Frames : Core, ::testing::WithParamInterface<FrameCase> {};

TEST_P(Frames, EntryStacksAndReturnRestores) {
  const FrameCase &c = GetParam();
  // Handler mode runs on the main stack whatever SPSEL says, so the bit counts only when the case
  // starts in thread mode.
  const bool psp = c.from == 0 && (c.control & kControlSpsel) != 0;
  const bool fp = (c.control & kControlFpca) != 0;
  cpu.set_special(psp ? Special::Psp : Special::Msp, c.sp);
  cpu.set_special(Special::Control, c.control);
  // Bit 9 is left clear here, so finding it set in the frame can only mean that entry realigned
  // the stack.
  const std::uint32_t xpsr = 0xa8070000u | 1u << 24 | 0x0c00u | c.from;  // flags, GE, IT
  cpu.set_special(Special::Xpsr, xpsr);
  std::vector<std::uint32_t> regs;
  for (unsigned i = 0; i < 16; ++i) {
    // A different value in each register (r3 gets 0x3011), so that two swapped frame slots would
    // show.
    regs.push_back(0x1000u * i + 0x11u);
    cpu.set_reg(i, regs.back());
  }
  // Comes after the loop, which has just put its pattern into r15 as well.
  cpu.set_reg(15, kThreadPc);
  for (unsigned i = 0; i < 32; ++i) cpu.set_fp_reg(i, 0x3f800000u + i);
  cpu.set_special(Special::Fpscr, 0x03c00000u);
  if (c.from != 0) {
    exceptions.set_priority(c.from, 0xc0);
  }
  const unsigned e = exc::kExternal0 + 7;
  exceptions.set_priority(e, 0x40);
  irqs.set_enabled(7, true);
  irqs.pend(7);
  ASSERT_EQ(exceptions.take(), std::optional<unsigned>(e)) << c.name;

  // The stack pointer is left at the lowest word of the frame. From there up lie r0 to r3, r12,
  // LR, the return address and xPSR, then s0 to s15 and FPSCR if FP state was live.
  EXPECT_EQ(cpu.special(psp ? Special::Psp : Special::Msp), c.frame) << c.name;
  EXPECT_EQ(word(c.frame + 0), regs[0]) << c.name;
  EXPECT_EQ(word(c.frame + 12), regs[3]) << c.name;
  EXPECT_EQ(word(c.frame + 16), regs[12]) << c.name;
  EXPECT_EQ(word(c.frame + 20), regs[14]) << c.name;
  EXPECT_EQ(word(c.frame + 24), kThreadPc) << c.name;
  EXPECT_EQ(word(c.frame + 28), xpsr | (c.realigned ? 0x200u : 0u)) << c.name;
  if (fp) {
    EXPECT_EQ(word(c.frame + 32), 0x3f800000u) << c.name;
    EXPECT_EQ(word(c.frame + 32 + 60), 0x3f80000fu) << c.name;  // s15
    EXPECT_EQ(word(c.frame + 96), 0x03c00000u) << c.name;       // FPSCR
  }
  EXPECT_EQ(cpu.reg(14), c.exc_return) << c.name;
  EXPECT_EQ(cpu.reg(15), handler(e)) << c.name;
  // Entry keeps the flags but clears the IT bits, which would otherwise make the handler's first
  // instructions conditional on the interrupted code's IT block. The complete xPSR is in the frame
  // and comes back at the return.
  EXPECT_EQ(cpu.special(Special::Xpsr), 0xa8070000u | 1u << 24 | e) << c.name;
  // The handler starts on the main stack with no FP state of its own; what was live before is now
  // told by EXC_RETURN.
  EXPECT_EQ(cpu.special(Special::Control) & (kControlFpca | kControlSfpa | kControlSpsel), 0u)
      << c.name;
  EXPECT_TRUE(exceptions.active(e));
  EXPECT_FALSE(irqs.pending(7));

  // The handler clobbers what the caller saves; the return gives it all back.
  for (unsigned i : {0u, 1u, 2u, 3u, 12u}) cpu.set_reg(i, 0xdead0000u + i);
  for (unsigned i = 0; i < 16; ++i) cpu.set_fp_reg(i, 0);
  cpu.set_special(Special::Fpscr, 0);
  ASSERT_EQ(exceptions.exception_return(cpu.reg(14)), Outcome::Running) << c.name;
  for (unsigned i : {0u, 1u, 2u, 3u, 12u, 14u}) EXPECT_EQ(cpu.reg(i), regs[i]) << c.name << i;
  EXPECT_EQ(cpu.reg(15), kThreadPc) << c.name;
  EXPECT_EQ(cpu.special(Special::Xpsr), xpsr) << c.name;
  EXPECT_EQ(cpu.special(psp ? Special::Psp : Special::Msp), c.sp) << c.name;
  // SPSEL comes back only on a return to thread mode: handler_spsel_ignored starts with it set and
  // must end with it clear. FPCA follows the kind of frame that was popped.
  EXPECT_EQ(cpu.special(Special::Control) & (kControlFpca | kControlSpsel),
            c.control & ((c.from == 0 ? kControlSpsel : 0u) | kControlFpca))
      << c.name;
  if (fp) {
    EXPECT_EQ(cpu.fp_reg(15), 0x3f80000fu) << c.name;
    EXPECT_EQ(cpu.special(Special::Fpscr), 0x03c00000u) << c.name;
  }
  EXPECT_FALSE(exceptions.active(e));
}

INSTANTIATE_TEST_SUITE_P(Core, Frames, ::testing::ValuesIn(kFrames),
                         [](const auto &i) { return std::string(i.param.name); });

// ---- which exception preempts

struct Pend {
  unsigned exception;
  std::uint8_t priority;
};

// One arbitration: what is running, what is pending, the masks and the grouping, then the four
// answers expected of the model.
struct PreemptCase {
  const char *name;
  std::vector<Pend> active;   // entered first, in order, each preempting the last
  std::vector<Pend> pending;  // then pended (lines enabled)
  std::uint32_t primask, basepri, faultmask;
  unsigned prigroup;
  unsigned expect;  // 0: none preempts
  bool blocked;     // one would, but for a mask
  bool wakes;       // a WFI wakes
};
void PrintTo(const PreemptCase &c, std::ostream *os) {
  *os << c.name;
}

// The exception number of an interrupt line: L(3) is 19.
constexpr unsigned L(unsigned line) {
  return exc::kExternal0 + line;
}

// A lower value is more urgent, and low bits are dropped, so 0x4f ties with 0x40. With PRIGROUP 5
// only bits 7 and 6 decide preemption: 0x80 and 0x90 are both group 2 and do not preempt each
// other, while 0x70 (group 1) preempts 0xb0 (group 2). The bits below just order what is pending.
// Losing to the running handler does not count as blocked; being held by a mask does. PRIMASK
// holds an exception yet lets it wake WFI, whereas BASEPRI and FAULTMASK also stop the wake.
const PreemptCase kPreempt[] = {
    {"one_line_in_thread", {}, {{L(3), 0x80}}, 0, 0, 0, 0, L(3), false, true},
    {"lower_value_wins", {}, {{L(3), 0x80}, {L(9), 0x40}}, 0, 0, 0, 0, L(9), false, true},
    {"equal_priority_lowest_number",
     {},
     {{L(9), 0x40}, {L(3), 0x40}},
     0,
     0,
     0,
     0,
     L(3),
     false,
     true},
    {"low_bits_not_implemented", {}, {{L(9), 0x4f}, {L(3), 0x40}}, 0, 0, 0, 0, L(3), false, true},
    {"system_before_line_at_equal",
     {},
     {{L(0), 0x80}, {exc::kPendSv, 0x80}},
     0,
     0,
     0,
     0,
     exc::kPendSv,
     false,
     true},
    {"higher_preempts_active", {{L(3), 0x80}}, {{L(4), 0x40}}, 0, 0, 0, 0, L(4), false, true},
    {"equal_does_not_preempt", {{L(3), 0x80}}, {{L(4), 0x80}}, 0, 0, 0, 0, 0, false, false},
    {"lower_does_not_preempt", {{L(3), 0x40}}, {{L(4), 0x80}}, 0, 0, 0, 0, 0, false, false},
    {"nested_two_deep", {{L(3), 0xc0}, {L(4), 0x80}}, {{L(5), 0xa0}}, 0, 0, 0, 0, 0, false, false},
    {"primask_blocks", {}, {{L(3), 0x80}}, 1, 0, 0, 0, 0, true, true},
    {"primask_blocks_systick", {}, {{exc::kSysTick, 0x00}}, 1, 0, 0, 0, 0, true, true},
    {"primask_leaves_nmi", {}, {{exc::kNmi, 0}}, 1, 0, 0, 0, exc::kNmi, false, true},
    {"basepri_blocks_equal", {}, {{L(3), 0x40}}, 0, 0x40, 0, 0, 0, true, false},
    {"basepri_passes_higher", {}, {{L(3), 0x30}}, 0, 0x40, 0, 0, L(3), false, true},
    {"basepri_low_bits_ignored", {}, {{L(3), 0x40}}, 0, 0x4f, 0, 0, 0, true, false},
    {"faultmask_blocks_all_but_nmi",
     {},
     {{L(3), 0x00}, {exc::kPendSv, 0}},
     0,
     0,
     1,
     0,
     0,
     true,
     false},
    {"subpriority_does_not_preempt", {{L(3), 0x80}}, {{L(4), 0x90}}, 0, 0, 0, 5, 0, false, false},
    {"subpriority_orders_pending", {}, {{L(4), 0xb0}, {L(5), 0xa0}}, 0, 0, 0, 5, L(5), false, true},
    {"group_preempts", {{L(3), 0xb0}}, {{L(4), 0x70}}, 0, 0, 0, 5, L(4), false, true},
    {"prigroup_7_no_preemption", {{L(3), 0xf0}}, {{L(4), 0x00}}, 0, 0, 0, 7, 0, false, false},
    {"disabled_fault_not_taken", {}, {{exc::kUsageFault, 0}}, 0, 0, 0, 0, 0, false, false},
};

struct Preempt : Core, ::testing::WithParamInterface<PreemptCase> {};

TEST_P(Preempt, Decides) {
  const PreemptCase &c = GetParam();
  // Set before anything is entered, so that the nesting is built under the same grouping as the
  // final decision.
  exceptions.set_prigroup(c.prigroup);
  for (const Pend &a : c.active) {
    exceptions.set_priority(a.exception, a.priority);
    exceptions.set_pending(a.exception, true);
    // Only interrupt lines have an enable here; system exceptions, numbered below 16, are pended
    // without one.
    if (a.exception >= 16) irqs.set_enabled(a.exception - 16, true);
    // Each listed exception must really be entered, or the case would go on with a different
    // running priority than it states.
    ASSERT_EQ(exceptions.take(), std::optional<unsigned>(a.exception)) << c.name;
  }
  for (const Pend &p : c.pending) {
    exceptions.set_priority(p.exception, p.priority);
    exceptions.set_pending(p.exception, true);
    if (p.exception >= 16) irqs.set_enabled(p.exception - 16, true);
  }
  // The masks go on last, since they would have held back the exceptions entered above.
  cpu.set_special(Special::Primask, c.primask);
  cpu.set_special(Special::Basepri, c.basepri);
  cpu.set_special(Special::Faultmask, c.faultmask);
  // No exception has number 0, so it can stand for none. The three queries come before take(),
  // which changes the state they report on.
  EXPECT_EQ(exceptions.preempting().value_or(0), c.expect) << c.name;
  EXPECT_EQ(exceptions.blocked(), c.blocked) << c.name;
  EXPECT_EQ(exceptions.wakes(Exceptions::Sleep::Wfi), c.wakes) << c.name;
  const unsigned before = ipsr();
  EXPECT_EQ(exceptions.take().value_or(0), c.expect) << c.name;
  EXPECT_EQ(ipsr(), c.expect != 0 ? c.expect : before) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Core, Preempt, ::testing::ValuesIn(kPreempt),
                         [](const auto &i) { return std::string(i.param.name); });

// ---- returns and tail-chaining

TEST_F(Core, ReturnTailChainsToPendingOnTheSameFrame) {
  exceptions.set_priority(L(2), 0x40);
  exceptions.set_priority(L(6), 0x80);
  ASSERT_EQ(raise(2), std::optional<unsigned>(L(2)));
  // Kept to show that the second handler reuses this frame: a tail-chain neither pops nor pushes.
  const std::uint32_t sp = cpu.special(Special::Msp);
  const std::uint32_t lr = cpu.reg(14);
  // Raised inside the first handler at a lower priority: waits for its return.
  ASSERT_EQ(raise(6), std::nullopt);
  // The frame still holds the thread's r0, so a return that unstacked would overwrite this value.
  cpu.set_reg(0, 0xbad);
  ASSERT_EQ(exceptions.exception_return(lr), Outcome::Running);
  EXPECT_EQ(ipsr(), L(6));
  EXPECT_EQ(cpu.reg(15), handler(L(6)));
  // The same EXC_RETURN, since the frame waiting to be popped is still the thread's.
  EXPECT_EQ(cpu.reg(14), lr);
  EXPECT_EQ(cpu.special(Special::Msp), sp) << "a tail-chain leaves the frame where it is";
  EXPECT_EQ(cpu.reg(0), 0xbadu) << "and unstacks nothing";
  EXPECT_FALSE(exceptions.active(L(2)));
  EXPECT_TRUE(exceptions.active(L(6)));
  ASSERT_EQ(exceptions.exception_return(cpu.reg(14)), Outcome::Running);
  EXPECT_EQ(ipsr(), 0u);
  EXPECT_EQ(cpu.reg(15), kThreadPc);
  EXPECT_EQ(cpu.special(Special::Msp), kRam + 0x8000);
}

TEST_F(Core, ReturnToPreemptedHandlerThenItsOwnReturn) {
  exceptions.set_priority(L(2), 0x80);
  exceptions.set_priority(L(6), 0x40);
  ASSERT_EQ(raise(2), std::optional<unsigned>(L(2)));
  // A point inside the handler rather than its start, so that resuming it can be told from
  // entering it afresh.
  const std::uint32_t in_first = handler(L(2)) + 6;
  cpu.set_reg(15, in_first);
  ASSERT_EQ(raise(6), std::optional<unsigned>(L(6)));
  // Bit 3 is clear: the return goes to handler mode.
  EXPECT_EQ(cpu.reg(14), 0xfffffff1u);
  // Pended while the second runs, below the first: runs only after both returned.
  exceptions.set_priority(L(9), 0xc0);
  ASSERT_EQ(raise(9), std::nullopt);
  ASSERT_EQ(exceptions.exception_return(cpu.reg(14)), Outcome::Running);
  EXPECT_EQ(ipsr(), L(2));
  EXPECT_EQ(cpu.reg(15), in_first);
  ASSERT_EQ(exceptions.exception_return(cpu.reg(14)), Outcome::Running);
  EXPECT_EQ(ipsr(), L(9)) << "tail-chained from the first's return";
  ASSERT_EQ(exceptions.exception_return(cpu.reg(14)), Outcome::Running);
  EXPECT_EQ(ipsr(), 0u);
  EXPECT_EQ(cpu.reg(15), kThreadPc);
}

TEST_F(Core, PrimaskInHandlerHoldsTheTailChainUntilThread) {
  exceptions.set_priority(L(2), 0x40);
  exceptions.set_priority(L(6), 0x80);
  ASSERT_EQ(raise(2), std::optional<unsigned>(L(2)));
  cpu.set_special(Special::Primask, 1);
  ASSERT_EQ(raise(6), std::nullopt);
  ASSERT_EQ(exceptions.exception_return(cpu.reg(14)), Outcome::Running);
  EXPECT_EQ(ipsr(), 0u) << "PRIMASK set: back in thread mode, line 6 still pending";
  EXPECT_TRUE(exceptions.blocked());
  cpu.set_special(Special::Primask, 0);
  EXPECT_EQ(exceptions.take(), std::optional<unsigned>(L(6)));
}

TEST_F(Core, LineReturnedCallbackMayRepend) {
  // A number none of the lines here uses, so that a callback never called would show.
  unsigned returned = 99;
  exceptions.set_line_returned([&](unsigned line) {
    returned = line;
    irqs.pend(line);  // a level still asserted
  });
  ASSERT_EQ(raise(4), std::optional<unsigned>(L(4)));
  // The callback has to run before the model picks what to chain to; otherwise the line pended in
  // it would wait for a later take().
  ASSERT_EQ(exceptions.exception_return(cpu.reg(14)), Outcome::Running);
  EXPECT_EQ(returned, 4u);
  EXPECT_EQ(ipsr(), L(4)) << "the level tail-chains into its handler again";
}

TEST_F(Core, SleepOnExitReturnsThenSleeps) {
  // Bit 1 of SCR is SLEEPONEXIT. The return still completes, with thread state restored, before
  // sleep is reported.
  exceptions.set_scr(2);
  ASSERT_EQ(raise(4), std::optional<unsigned>(L(4)));
  EXPECT_EQ(exceptions.exception_return(cpu.reg(14)), Outcome::Sleeping);
  EXPECT_EQ(ipsr(), 0u);
  EXPECT_EQ(cpu.reg(15), kThreadPc);
}

TEST_F(Core, ProcessStackThreadReturnsToIt) {
  cpu.set_special(Special::Control, kControlSpsel);
  ASSERT_EQ(raise(1), std::optional<unsigned>(L(1)));
  EXPECT_EQ(cpu.special(Special::Psp), kRam + 0x4000 - 32);
  EXPECT_EQ(cpu.special(Special::Msp), kRam + 0x8000) << "the handler runs on MSP";
  ASSERT_EQ(exceptions.exception_return(cpu.reg(14)), Outcome::Running);
  EXPECT_EQ(cpu.special(Special::Psp), kRam + 0x4000);
  EXPECT_EQ(cpu.special(Special::Control) & kControlSpsel, kControlSpsel);
}

// ---- faults

struct FaultCase {
  const char *name;
  Fault fault;
  unsigned enabled;  // configurable fault enabled (0 none)
  unsigned in;       // exception running when it happens (0 thread mode)
  unsigned expect;   // exception entered, 0 for a lockup
  // Expected status registers, cause and escalation apart: CFSR keeps the cause even when the
  // fault is escalated to HardFault.
  std::uint32_t cfsr, hfsr;
};
void PrintTo(const FaultCase &c, std::ostream *os) {
  *os << c.name;
}

// In CFSR, bit 0 is IACCVIOL, 9 PRECISERR, 15 BFARVALID (the fault address register is valid), 16
// UNDEFINSTR, 19 NOCP and 25 DIVBYZERO. In HFSR, bit 30 is FORCED, an escalated fault, and bit 31
// DEBUGEVT, a breakpoint. A fault escalates when its own exception is disabled or cannot preempt
// the running one; from inside HardFault nothing is left to escalate to, and the core locks up.
const FaultCase kFaults[] = {
    {"udf_escalates", Fault::UndefinedInstruction, 0, 0, exc::kHardFault, 1u << 16, 1u << 30},
    {"udf_usagefault", Fault::UndefinedInstruction, exc::kUsageFault, 0, exc::kUsageFault, 1u << 16,
     0},
    {"nocp_usagefault", Fault::NoCoprocessor, exc::kUsageFault, 0, exc::kUsageFault, 1u << 19, 0},
    {"bus_precise", Fault::DataBus, exc::kBusFault, 0, exc::kBusFault, 1u << 9 | 1u << 15, 0},
    {"iaccviol", Fault::InstructionAccess, exc::kMemManage, 0, exc::kMemManage, 1u << 0, 0},
    {"fault_in_equal_handler_escalates", Fault::DivideByZero, exc::kUsageFault, L(0),
     exc::kHardFault, 1u << 25, 1u << 30},
    {"bkpt_is_hardfault", Fault::Breakpoint, 0, 0, exc::kHardFault, 0, 1u << 31},
    {"fault_in_hardfault_locks_up", Fault::UndefinedInstruction, 0, exc::kHardFault, 0, 1u << 16,
     1u << 30},
};

struct Faults : Core, ::testing::WithParamInterface<FaultCase> {};

TEST_P(Faults, VectorOrEscalate) {
  const FaultCase &c = GetParam();
  if (c.enabled != 0) exceptions.set_fault_enabled(c.enabled, true);
  // The same priority as the handler entered below gets, so a UsageFault raised in it cannot
  // preempt and has to escalate.
  exceptions.set_priority(exc::kUsageFault, 0x80);
  if (c.in == exc::kHardFault) {
    // A breakpoint is a quick way into HardFault, but it leaves its own bit in HFSR; clearing that
    // keeps the case's expected value to the second fault alone.
    ASSERT_EQ(exceptions.fault(Fault::Breakpoint), Outcome::Running);
    exceptions.clear_hfsr(~0u);
  } else if (c.in != 0) {
    exceptions.set_priority(c.in, 0x80);
    ASSERT_EQ(raise(c.in - 16), std::optional<unsigned>(c.in));
  }
  // Read after any handler has been entered, so it is the address the tested fault happens at.
  const std::uint32_t pc = cpu.reg(15);
  const Outcome o = exceptions.fault(c.fault, 0x50000000);
  EXPECT_EQ(o, c.expect == 0 ? Outcome::Lockup : Outcome::Running) << c.name;
  EXPECT_EQ(exceptions.cfsr(), c.cfsr) << c.name;
  EXPECT_EQ(exceptions.hfsr(), c.hfsr) << c.name;
  if (c.expect != 0) {
    EXPECT_EQ(ipsr(), c.expect) << c.name;
    const std::optional<sim::core::Stacked> s = exceptions.stacked();
    ASSERT_TRUE(s.has_value()) << c.name;
    EXPECT_EQ(s->pc, pc) << c.name << ": the faulting instruction is the return address";
  }
  if (c.fault == Fault::DataBus) {
    EXPECT_EQ(exceptions.bfar(), 0x50000000u);
  }
  EXPECT_FALSE(exceptions.describe().empty());
}

INSTANTIATE_TEST_SUITE_P(Core, Faults, ::testing::ValuesIn(kFaults),
                         [](const auto &i) { return std::string(i.param.name); });

TEST_F(Core, DescribeNamesTheFaultAndItsCause) {
  // No configurable fault is enabled, so this one is escalated and the text has to name both the
  // exception entered and the original cause.
  ASSERT_EQ(exceptions.fault(Fault::UndefinedInstruction), Outcome::Running);
  EXPECT_EQ(exceptions.describe(), "HardFault (FORCED, UsageFault UNDEFINSTR)");
  // HardFault is already running, so a second fault cannot be taken.
  ASSERT_EQ(exceptions.fault(Fault::Breakpoint), Outcome::Lockup);
  // rfind at position 0 checks the beginning of the text and leaves the rest free to change.
  EXPECT_EQ(exceptions.describe().rfind("lockup: HardFault", 0), 0u) << exceptions.describe();
}

TEST_F(Core, SvcTakenOrEscalated) {
  cpu.set_reg(15, kThreadPc + 2);  // past the svc, as unicorn leaves it
  ASSERT_EQ(exceptions.svc(), Outcome::Running);
  EXPECT_EQ(ipsr(), exc::kSvCall);
  // An svc returns to the instruction after it, unlike a fault, whose return address is the
  // faulting instruction itself.
  EXPECT_EQ(exceptions.stacked()->pc, kThreadPc + 2);
  // An svc inside SVCall's own handler cannot preempt it.
  ASSERT_EQ(exceptions.svc(), Outcome::Running);
  EXPECT_EQ(ipsr(), exc::kHardFault);
  EXPECT_EQ(exceptions.hfsr(), 1u << 30);
}

TEST_F(Core, BranchToExcReturnInThreadModeFaults) {
  // These values mean a return only in handler mode. In thread mode the branch is an ordinary one
  // to an address that cannot be executed; MemManage is not enabled, so HardFault takes it. The
  // outcome is still Running because a handler was entered.
  EXPECT_EQ(exceptions.exception_return(0xfffffff9), Outcome::Running);
  EXPECT_EQ(ipsr(), exc::kHardFault);
  EXPECT_EQ(exceptions.cfsr(), 1u);  // IACCVIOL
}

TEST_F(Core, BadExcReturnIsInvpc) {
  exceptions.set_fault_enabled(exc::kUsageFault, true);
  exceptions.set_priority(exc::kUsageFault, 0x00);
  ASSERT_EQ(raise(1), std::optional<unsigned>(L(1)));
  // The value is 0xffffffb9: bit 6, which marks a Secure stack, is clear. The return is refused
  // with INVPC, bit 18 of CFSR.
  EXPECT_EQ(exceptions.exception_return(0xffffffb8 | 1), Outcome::Running);  // Non-secure
  EXPECT_EQ(ipsr(), exc::kUsageFault);
  EXPECT_EQ(exceptions.cfsr(), 1u << 18);
}

TEST_F(Core, UnwritableStackLocksUp) {
  // Nothing is mapped at this address, so the frame cannot be pushed.
  cpu.set_special(Special::Msp, 0x30000000);
  irqs.set_enabled(1, true);
  irqs.pend(1);
  EXPECT_FALSE(exceptions.locked_up());
  // The same answer as when nothing is pending; a caller has to ask locked_up() to tell the two
  // apart.
  EXPECT_EQ(exceptions.take(), std::nullopt);
  EXPECT_TRUE(exceptions.locked_up());
  EXPECT_NE(exceptions.describe().find("lockup"), std::string::npos);
}

// ---- sleep

TEST_F(Core, WfiSleepsUntilAPendingLineEvenMasked) {
  // True means the core goes to sleep, and likewise for wfe() below.
  EXPECT_TRUE(exceptions.wfi());
  cpu.set_special(Special::Primask, 1);
  irqs.pend(5);
  EXPECT_FALSE(exceptions.wakes(Exceptions::Sleep::Wfi)) << "a disabled line does not wake WFI";
  irqs.set_enabled(5, true);
  EXPECT_TRUE(exceptions.wakes(Exceptions::Sleep::Wfi)) << "an enabled one does, PRIMASK or not";
  // Waking and taking are separate: the core goes on after the WFI, and the line stays pending
  // until PRIMASK is cleared.
  EXPECT_EQ(exceptions.take(), std::nullopt);
}

TEST_F(Core, WfeUsesTheEventRegister) {
  EXPECT_TRUE(exceptions.wfe());
  // The event is a single latch: wfe() finds it set, clears it and does not sleep, so the call
  // after that one does.
  exceptions.send_event();
  EXPECT_FALSE(exceptions.wfe()) << "SEV before: goes on";
  EXPECT_TRUE(exceptions.wfe()) << "and the event is used up";
  cpu.set_special(Special::Primask, 1);
  irqs.set_enabled(5, true);
  irqs.pend(5);
  EXPECT_TRUE(exceptions.wfe()) << "without SEVONPEND a masked line does not wake WFE";
}

TEST_F(Core, SevOnPendMakesAnyNewPendingAnEvent) {
  // Bit 4 of SCR is SEVONPEND: an exception that becomes pending sets the event, enabled or not.
  exceptions.set_scr(1u << 4);
  EXPECT_TRUE(exceptions.wfe());
  irqs.pend(20);  // not even enabled
  EXPECT_FALSE(exceptions.wfe());
  EXPECT_TRUE(exceptions.wfe()) << "already pending: no new event";
  exceptions.set_pending(exc::kPendSv, true);
  // Keeps PendSV from being able to preempt, so it is the event from its pending that lets the
  // next wfe() go on.
  cpu.set_special(Special::Primask, 1);
  EXPECT_FALSE(exceptions.wfe());
}

TEST_F(Core, ExceptionEntrySetsTheEventRegister) {
  ASSERT_EQ(raise(2), std::optional<unsigned>(L(2)));
  ASSERT_EQ(exceptions.exception_return(cpu.reg(14)), Outcome::Running);
  EXPECT_FALSE(exceptions.wfe()) << "a WFE right after a handler ran goes on";
}

TEST(SleepInstruction, FoundBeforePc) {
  FakeCpu cpu;
  std::vector<std::uint8_t> &m = cpu.map(0x1000, 16);
  const std::uint8_t code[] = {0x30, 0xbf, 0x20, 0xbf, 0xaf, 0xf3, 0x03, 0x80,
                               0xaf, 0xf3, 0x02, 0x80, 0x00, 0xbf, 0x00, 0xbf};
  std::memcpy(m.data(), code, sizeof code);
  using S = Exceptions::Sleep;
  // Each pc is the address just past the instruction to find. Thumb has both two-byte and
  // four-byte forms of WFI and WFE, so the search must recognise either width behind PC, and
  // answer nullopt where neither is there.
  const struct {
    std::uint32_t pc;
    std::optional<S> expect;
  } cases[] = {{0x1002, S::Wfi},
               {0x1004, S::Wfe},
               {0x1008, S::Wfi},
               {0x100c, S::Wfe},
               {0x100e, std::nullopt}};
  for (const auto &c : cases) {
    cpu.set_reg(15, c.pc);
    EXPECT_EQ(Exceptions::sleep_instruction_before(cpu), c.expect) << std::hex << c.pc;
  }
}

}  // namespace
