// The PPB's register face as the firmware reaches it: NVIC, SCB and SysTick registers at their
// m33.h offsets, what they do to the board's interrupt lines and the exception model, and the
// registers no model serves, named as m33.h names them.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "board/register_block.h"
#include "board/scheduler.h"
#include "core/exceptions.h"
#include "core/ppb.h"
#include "fake_cpu.h"

namespace {

using sim::Interrupts;
using sim::Time;
using sim::UnmodelledAccess;
using sim::core::Exceptions;
using sim::core::Special;
using sim::core::test::FakeCpu;
namespace exc = sim::core::exc;

// Drives the Ppb by register offset, over a fake CPU, the interrupt lines, the exception model and
// a scheduler that a Fixture builds afresh for each test. The register cases are lists of Steps
// which the Regs test plays in order on one Fixture, so a step sees what earlier writes left. The
// other tests go beyond plain reads and writes: they take an interrupt and a fault to fill the
// active and status bits, or set the tick counts by hand and run the scheduler to watch SysTick.
// Time stands still until a test moves it.
constexpr std::uint32_t kIser0 = 0xe100, kIser1 = 0xe104, kIcer0 = 0xe180, kIcer1 = 0xe184;
constexpr std::uint32_t kIspr0 = 0xe200, kIspr1 = 0xe204, kIcpr1 = 0xe284, kIabr0 = 0xe300;
constexpr std::uint32_t kItns0 = 0xe380, kIpr0 = 0xe400, kIpr12 = 0xe430, kIpr13 = 0xe434;
constexpr std::uint32_t kStir = 0xef00;
constexpr std::uint32_t kCpuid = 0xed00, kIcsr = 0xed04, kVtor = 0xed08, kAircr = 0xed0c;
constexpr std::uint32_t kScr = 0xed10, kCcr = 0xed14, kShpr1 = 0xed18, kShpr2 = 0xed1c;
constexpr std::uint32_t kShpr3 = 0xed20, kShcsr = 0xed24, kCfsr = 0xed28, kHfsr = 0xed2c;
constexpr std::uint32_t kCpacr = 0xed88, kNsacr = 0xed8c, kActlr = 0xe008, kIctr = 0xe004;
constexpr std::uint32_t kSystCsr = 0xe010, kSystRvr = 0xe014, kSystCvr = 0xe018;
constexpr std::uint32_t kSystCalib = 0xe01c;

// A clock of the fake chip: its ticks, each kTickNs long.
constexpr Time kTickNs = 10;

struct Fixture {
  Fixture() {
    // One 4-byte vector per exception number, at the address given to set_vtor below.
    cpu.map(0x10000000, 4 * exc::kCount);
    cpu.map(0x20000000, 0x1000);
    // The first address past the 0x1000 bytes mapped at 0x20000000: exception frames are pushed
    // downwards, so they land inside the mapping.
    cpu.set_special(Special::Msp, 0x20001000);
    // Bit 24 is the T bit, Thumb state, the only state an M-profile core runs in.
    cpu.set_special(Special::Xpsr, 1u << 24);
    exceptions.set_vtor(0x10000000);
  }
  FakeCpu cpu;
  Interrupts irqs;
  // Members are built in declaration order, so cpu and irqs must stay above this, and nvic, scb
  // and systick between it and ppb.
  Exceptions exceptions{cpu, irqs};
  sim::Scheduler scheduler;
  std::uint64_t cpu_ticks = 0;
  std::uint64_t ref_ticks = 0;
  bool reset_asked = false;
  sim::core::Nvic nvic{exceptions};
  // A reset request only sets the flag, so a case can go on and check the registers afterwards.
  sim::core::Scb scb{exceptions, [this] { reset_asked = true; }};
  // Each clock pairs a tick count with a tick-to-time conversion. The counts are read through
  // `this`, so a test moves a clock by assigning the field; a reference tick lasts 100 processor
  // ticks.
  sim::core::SysTick systick{
      exceptions, scheduler,
      sim::core::SysTick::Clock{[this] { return cpu_ticks; },
                                [](std::uint64_t t) { return static_cast<Time>(t) * kTickNs; }},
      sim::core::SysTick::Clock{
          [this] { return ref_ticks; },
          [](std::uint64_t t) { return static_cast<Time>(t) * 100 * kTickNs; }}};
  sim::core::Ppb ppb{nvic, scb, systick};
};

// One step of a case: write x = y, read x expecting y, an access to x that no model serves (y:
// 1 write, 0 read), line x enabled (y 1) or not, exception x pending (y 1) or not, or a reset
// asked for (y 1) or not.
struct Step {
  enum Op { Write, Read, Unmodelled, Enabled, Pending, Reset } op;
  std::uint32_t x;
  std::uint32_t y;
};
Step wr(std::uint32_t o, std::uint32_t v) {
  return {Step::Write, o, v};
}
Step rd(std::uint32_t o, std::uint32_t v) {
  return {Step::Read, o, v};
}
Step refused_read(std::uint32_t o) {
  return {Step::Unmodelled, o, 0};
}
// Packs the direction in bit 0 and the value above it: 0x40000000 becomes 0x80000001, and the test
// shifts it back. Bit 31 of v would be lost, so refused values must fit in 31 bits.
Step refused_write(std::uint32_t o, std::uint32_t v) {
  return {Step::Unmodelled, o, 1 | v << 1};
}
Step enabled(unsigned line, bool on) {
  return {Step::Enabled, line, on ? 1u : 0u};
}
Step pending(unsigned e, bool on) {
  return {Step::Pending, e, on ? 1u : 0u};
}
Step reset(bool asked) {
  return {Step::Reset, 0, asked ? 1u : 0u};
}

struct RegCase {
  const char *name;
  std::vector<Step> steps;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of its raw bytes.
void PrintTo(const RegCase &c, std::ostream *os) {
  *os << c.name;
}

const RegCase kRegs[] = {
    {"iser_icer_reach_the_lines",
     {wr(kIser0, 1u << 3 | 1u << 31), wr(kIser1, 1u << 19 | 1u << 20), rd(kIser0, 0x80000008),
      rd(kIser1, 1u << 19), rd(kIcer1, 1u << 19), enabled(3, true), enabled(51, true),
      wr(kIcer0, 1u << 3), rd(kIser0, 0x80000000), enabled(3, false), enabled(31, true)}},
    {"ispr_icpr",
     {wr(kIspr1, 1), rd(kIspr1, 1), rd(kIcpr1, 1), pending(exc::kExternal0 + 32, true),
      wr(kIcpr1, 1), rd(kIspr1, 0), pending(exc::kExternal0 + 32, false)}},
    {"ipr_four_bits_per_line",
     {wr(kIpr0, 0x12345678), rd(kIpr0, 0x10305070), wr(kIpr12, 0xffffffff), rd(kIpr12, 0xf0f0f0f0),
      wr(kIpr13, 0xffffffff), rd(kIpr13, 0)}},
    {"stir_pends_a_line", {wr(kStir, 33), rd(kIspr1, 2)}},
    {"iabr_read_only", {wr(kIabr0, 0xffffffff), rd(kIabr0, 0)}},
    {"itns_non_secure_refused", {wr(kItns0, 0), rd(kItns0, 0), refused_write(kItns0, 1)}},
    {"aircr_needs_its_key",
     {rd(kAircr, 0xfa050000), wr(kAircr, 0x00000504), rd(kAircr, 0xfa050000), reset(false),
      wr(kAircr, 0x05fa0500), rd(kAircr, 0xfa050500), reset(false), wr(kAircr, 0x05fa0004),
      reset(true), refused_write(kAircr, 0x05fa2000)}},
    {"vtor_128_byte_aligned", {wr(kVtor, 0x20000085), rd(kVtor, 0x20000080)}},
    {"shpr_system_priorities",
     {wr(kShpr1, 0x11223344), rd(kShpr1, 0x10203040), wr(kShpr2, 0xffffffff),
      rd(kShpr2, 0xf0000000), wr(kShpr3, 0xc0804020), rd(kShpr3, 0xc0800020)}},
    {"icsr_pendsv_and_systick",
     {wr(kIcsr, 1u << 28), rd(kIcsr, 1u << 28 | 14u << 12), pending(exc::kPendSv, true),
      wr(kIcsr, 1u << 26), rd(kIcsr, 1u << 28 | 1u << 26 | 14u << 12), wr(kIcsr, 1u << 27),
      rd(kIcsr, 1u << 26 | 15u << 12), wr(kIcsr, 1u << 25), rd(kIcsr, 0)}},
    {"icsr_isrpending_counts_disabled_lines",
     {wr(kIspr0, 1u << 5), rd(kIcsr, 1u << 22), wr(kIser0, 1u << 5),
      rd(kIcsr, 1u << 22 | 21u << 12)}},
    {"shcsr_enables_and_pends",
     {wr(kShcsr, 7u << 16), rd(kShcsr, 7u << 16), wr(kShcsr, 7u << 16 | 1u << 15),
      pending(exc::kSvCall, true), rd(kShcsr, 7u << 16 | 1u << 15)}},
    {"scr_bits", {wr(kScr, 0xffffffff), rd(kScr, 0x1e)}},
    {"ccr_traps_refused",
     {rd(kCcr, 0x201), wr(kCcr, 0x201 | 1u << 8), rd(kCcr, 0x301), refused_write(kCcr, 0x211),
      refused_write(kCcr, 0x209)}},
    {"cpuid_ictr_read_only",
     {rd(kCpuid, 0x411fd210), wr(kCpuid, 0), rd(kCpuid, 0x411fd210), rd(kIctr, 1)}},
    {"cpacr_nsacr_actlr_kept",
     {wr(kCpacr, 0x00f0c0c3), rd(kCpacr, 0x00f0c0c3), wr(kNsacr, 0xc03), rd(kNsacr, 0xc03),
      wr(kActlr, 1u << 29), rd(kActlr, 1u << 29)}},
    {"systick_calib", {rd(kSystCalib, 0)}},
    {"unserved_refused",
     {refused_read(0x1000), refused_write(0xef34, 0x40000000), refused_read(0xe00c),
      refused_read(0xe102), refused_read(0xe108), refused_write(0xe008 + 0x20000, 1)}},
};

struct Regs : ::testing::TestWithParam<RegCase> {};

TEST_P(Regs, Steps) {
  const RegCase &c = GetParam();
  Fixture f;
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step &s = c.steps[i];
    // Names the case and the step index, since all steps share the same few expectation lines.
    const std::string at = std::string(c.name) + " step " + std::to_string(i);
    switch (s.op) {
      case Step::Write:
        EXPECT_NO_THROW(f.ppb.write(s.x, s.y)) << at;
        break;
      case Step::Read:
        EXPECT_EQ(f.ppb.read(s.x), s.y) << at;
        break;
      case Step::Unmodelled: {
        const bool write = (s.y & 1u) != 0;
        try {
          if (write) {
            f.ppb.write(s.x, s.y >> 1);
          } else {
            f.ppb.read(s.x);
          }
          ADD_FAILURE() << at << ": served";
        } catch (const UnmodelledAccess &u) {
          EXPECT_EQ(u.block, "M33") << at;
          EXPECT_EQ(u.offset, s.x) << at;
          EXPECT_EQ(u.write, write) << at;
          EXPECT_EQ(u.value, write ? s.y >> 1 : 0u) << at;
          // reg_name gives null for an offset without a name; the exception must still carry some
          // text, whose form PpbNames checks.
          const char *n = sim::core::Ppb::reg_name(s.x);
          EXPECT_FALSE(u.reg.empty()) << at;
          if (n != nullptr) {
            EXPECT_EQ(u.reg, n) << at;
          }
        }
        break;
      }
      case Step::Enabled:
        EXPECT_EQ(f.irqs.enabled(s.x), s.y != 0) << at;
        break;
      case Step::Pending:
        EXPECT_EQ(f.exceptions.pending(s.x), s.y != 0) << at;
        break;
      case Step::Reset:
        EXPECT_EQ(f.reset_asked, s.y != 0) << at;
        break;
    }
  }
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Ppb, Regs, ::testing::ValuesIn(kRegs),
                         [](const auto &i) { return std::string(i.param.name); });

// Having a name does not mean being served: DWT_CTRL and FPCCR are named, yet the table above
// expects accesses to them to be refused. An offset without a name is reported as five hex digits.
TEST(PpbNames, AsM33Names) {
  EXPECT_STREQ(sim::core::Ppb::reg_name(0x1000), "DWT_CTRL");
  EXPECT_STREQ(sim::core::Ppb::reg_name(0xef34), "FPCCR");
  EXPECT_STREQ(sim::core::Ppb::reg_name(0xe010), "SYST_CSR");
  EXPECT_EQ(sim::core::Ppb::reg_name(0xe00c), nullptr);
  Fixture f;
  try {
    f.ppb.read(0xe00c);
    ADD_FAILURE() << "served";
  } catch (const UnmodelledAccess &u) {
    EXPECT_EQ(u.reg, "0x0e00c");
  }
}

TEST(PpbActive, IabrAndFaultStatus) {
  Fixture f;
  f.ppb.write(kIser0, 1u << 4);
  f.ppb.write(kIspr0, 1u << 4);
  ASSERT_EQ(f.exceptions.take(), std::optional<unsigned>(exc::kExternal0 + 4));
  EXPECT_EQ(f.ppb.read(kIabr0), 1u << 4);
  EXPECT_EQ(f.ppb.read(kIcsr) & 0x1ffu, exc::kExternal0 + 4) << "VECTACTIVE";
  EXPECT_NE(f.ppb.read(kIcsr) & (1u << 11), 0u) << "RETTOBASE: one active";
  // A fault inside: HardFault, two active now.
  f.cpu.set_reg(15, 0x10000100);
  // UsageFault was not enabled in SHCSR, so the undefined instruction escalates to HardFault,
  // which can preempt the active interrupt.
  ASSERT_EQ(f.exceptions.fault(sim::core::Fault::UndefinedInstruction),
            sim::core::Outcome::Running);
  // One masked compare checks two things: VECTACTIVE is HardFault, and RETTOBASE is clear now that
  // two exceptions are active.
  EXPECT_EQ(f.ppb.read(kIcsr) & ((1u << 11) | 0x1ffu), exc::kHardFault);
  // CFSR keeps the original cause, UNDEFINSTR, while HFSR's bit 30, FORCED, records the
  // escalation.
  EXPECT_EQ(f.ppb.read(kCfsr), 1u << 16);
  EXPECT_EQ(f.ppb.read(kHfsr), 1u << 30);
  EXPECT_EQ(f.ppb.read(kShcsr) & 4u, 4u) << "HARDFAULTACT";
  // Both status registers are write-one-to-clear, so writing the set bit back brings them to zero.
  f.ppb.write(kCfsr, 1u << 16);
  f.ppb.write(kHfsr, 1u << 30);
  EXPECT_EQ(f.ppb.read(kCfsr), 0u);
  EXPECT_EQ(f.ppb.read(kHfsr), 0u);
}

// ---- SysTick

struct SysTickFixture : ::testing::Test {
  // Moves the processor clock to tick t and runs the events due.
  void at(std::uint64_t t) {
    // Both clocks move before the events run, so a callback that reads a clock sees tick t. The
    // division rounds down: tick 499 is still reference tick 4.
    f.cpu_ticks = t;
    f.ref_ticks = t / 100;
    f.scheduler.run_due(static_cast<Time>(t) * kTickNs);
  }
  Fixture f;
};

TEST_F(SysTickFixture, CountsDownReloadsAndPends) {
  f.ppb.write(kSystRvr, 99);
  f.ppb.write(kSystCvr, 12345);  // any value clears it
  EXPECT_EQ(f.ppb.read(kSystCvr), 0u);
  at(10);
  f.ppb.write(kSystCsr, 7);  // enable, TICKINT, processor clock
  // Enabled at 10 with a count of 0, the counter loads 99 at tick 11 and reaches 0 at 110; from
  // there the period is RVR + 1 = 100 ticks, hence 210 next.
  EXPECT_EQ(f.scheduler.next(), 110 * kTickNs) << "reload at 11, zero 99 ticks later";
  at(11);
  EXPECT_EQ(f.ppb.read(kSystCvr), 99u);
  at(60);
  // 99 - (60 - 11) = 50.
  EXPECT_EQ(f.ppb.read(kSystCvr), 50u);
  EXPECT_EQ(f.ppb.read(kSystCsr), 7u);
  EXPECT_FALSE(f.exceptions.pending(exc::kSysTick));
  at(110);
  EXPECT_TRUE(f.exceptions.pending(exc::kSysTick));
  EXPECT_EQ(f.ppb.read(kSystCvr), 0u);
  EXPECT_EQ(f.ppb.read(kSystCsr), 7u | 1u << 16);
  EXPECT_EQ(f.ppb.read(kSystCsr), 7u) << "COUNTFLAG clears as it is read";
  EXPECT_EQ(f.scheduler.next(), 210 * kTickNs);
  at(111);
  EXPECT_EQ(f.ppb.read(kSystCvr), 99u);
}

TEST_F(SysTickFixture, PolledWithoutInterruptSeesCountflagBeforeTheEventRuns) {
  f.ppb.write(kSystRvr, 9);
  f.ppb.write(kSystCvr, 0);
  f.ppb.write(kSystCsr, 5);  // enable, processor clock, no TICKINT
  // Set directly rather than through at(), so no event runs and the reads must work out the state
  // from the clock: zeros at 10 and 20, 9 loaded again at 21, 5 left at 25.
  f.cpu_ticks = 25;          // past two zeros; the scheduler has not run
  EXPECT_EQ(f.ppb.read(kSystCvr), 5u);
  EXPECT_EQ(f.ppb.read(kSystCsr), 5u | 1u << 16);
  EXPECT_FALSE(f.exceptions.pending(exc::kSysTick));
}

TEST_F(SysTickFixture, StopsWhereItIsAndGoesOnFromThere) {
  f.ppb.write(kSystRvr, 999);
  f.ppb.write(kSystCvr, 0);
  f.ppb.write(kSystCsr, 5);
  at(101);  // reloaded at 1: 100 ticks down
  EXPECT_EQ(f.ppb.read(kSystCvr), 899u);
  // Clears ENABLE but keeps the processor clock selected; the pending wake-up must go too, or the
  // scheduler would still have an event.
  f.ppb.write(kSystCsr, 4);
  EXPECT_EQ(f.scheduler.next(), sim::kNever);
  at(5000);
  EXPECT_EQ(f.ppb.read(kSystCvr), 899u);
  f.ppb.write(kSystCsr, 5);
  // The 4899 ticks spent stopped do not count: 899 left at tick 5000 run out at 5899.
  at(5899);
  EXPECT_EQ(f.ppb.read(kSystCvr), 0u);
  EXPECT_NE(f.ppb.read(kSystCsr) & (1u << 16), 0u);
}

TEST_F(SysTickFixture, ReferenceClockCountsItsOwnTicks) {
  f.ppb.write(kSystRvr, 4);
  f.ppb.write(kSystCvr, 0);
  f.ppb.write(kSystCsr, 3);  // enable, TICKINT, external reference (1 tick per 100)
  // Reference tick 1 loads 4 and tick 5 reaches 0, which is 500 processor ticks.
  EXPECT_EQ(f.scheduler.next(), 5 * 100 * kTickNs);
  at(499);
  EXPECT_FALSE(f.exceptions.pending(exc::kSysTick));
  at(500);
  EXPECT_TRUE(f.exceptions.pending(exc::kSysTick));
}

TEST_F(SysTickFixture, ZeroReloadNeverFires) {
  f.ppb.write(kSystRvr, 0);
  f.ppb.write(kSystCvr, 0);
  f.ppb.write(kSystCsr, 7);
  // With RVR at 0 the counter has nothing to count down from, so no event may be scheduled even
  // with TICKINT set.
  EXPECT_EQ(f.scheduler.next(), sim::kNever);
  at(1000);
  EXPECT_EQ(f.ppb.read(kSystCvr), 0u);
  EXPECT_FALSE(f.exceptions.pending(exc::kSysTick));
}

}  // namespace
