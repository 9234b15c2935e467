// The exception model driving Debian's unicorn 2.0.1 Cortex-M33 on tiny Thumb programs: that
// entering handler mode by writing the registers, and returning from the EXC_RETURN unicorn
// reports (its interrupt 8), leave unicorn's own state coherent (the stack in use, IPSR, the FP
// context, the T bit), as the firmware's code then sees it.

#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/exceptions.h"

namespace {

using sim::Interrupts;
using sim::core::Cpu;
using sim::core::Exceptions;
using sim::core::Outcome;
using sim::core::Special;
namespace exc = sim::core::exc;

constexpr std::uint32_t kCode = 0x00001000;
constexpr std::uint32_t kVectors = 0x00000000;
constexpr std::uint32_t kRam = 0x20000000;
constexpr std::uint32_t kMsp = kRam + 0x8000;
constexpr std::uint32_t kPsp = kRam + 0x4000;
constexpr std::uint32_t kXpsrT = 1u << 24;

// A Cpu over a unicorn engine, as the core's glue makes one (registers through uc_reg_*).
class UcCpu final : public Cpu {
 public:
  UcCpu() {
    EXPECT_EQ(uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc_),
              UC_ERR_OK);
    EXPECT_EQ(uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M33), UC_ERR_OK);
    uc_mem_map(uc_, 0, 0x10000, UC_PROT_ALL);
    uc_mem_map(uc_, kRam, 0x10000, UC_PROT_ALL);
  }
  ~UcCpu() override { uc_close(uc_); }
  UcCpu(const UcCpu &) = delete;
  UcCpu &operator=(const UcCpu &) = delete;

  uc_engine *uc() { return uc_; }

  std::uint32_t reg(unsigned n) const override { return get(core_reg(n)); }
  void set_reg(unsigned n, std::uint32_t v) override { put(core_reg(n), v); }
  std::uint32_t special(Special s) const override { return get(special_reg(s)); }
  void set_special(Special s, std::uint32_t v) override { put(special_reg(s), v); }
  std::uint32_t fp_reg(unsigned n) const override {
    return get(UC_ARM_REG_S0 + static_cast<int>(n));
  }
  void set_fp_reg(unsigned n, std::uint32_t v) override {
    put(UC_ARM_REG_S0 + static_cast<int>(n), v);
  }
  bool read_mem(std::uint32_t a, void *d, std::size_t n) const override {
    return uc_mem_read(uc_, a, d, n) == UC_ERR_OK;
  }
  bool write_mem(std::uint32_t a, const void *s, std::size_t n) override {
    return uc_mem_write(uc_, a, s, n) == UC_ERR_OK;
  }
  std::uint64_t cycles() const override { return 0; }
  void spend(std::uint64_t) override {}

 private:
  static int core_reg(unsigned n) {
    if (n == 13) return UC_ARM_REG_SP;
    if (n == 14) return UC_ARM_REG_LR;
    if (n == 15) return UC_ARM_REG_PC;
    return UC_ARM_REG_R0 + static_cast<int>(n);
  }
  static int special_reg(Special s) {
    switch (s) {
      case Special::Xpsr:
        return UC_ARM_REG_XPSR;
      case Special::Msp:
        return UC_ARM_REG_MSP;
      case Special::Psp:
        return UC_ARM_REG_PSP;
      case Special::Primask:
        return UC_ARM_REG_PRIMASK;
      case Special::Basepri:
        return UC_ARM_REG_BASEPRI;
      case Special::Faultmask:
        return UC_ARM_REG_FAULTMASK;
      case Special::Control:
        return UC_ARM_REG_CONTROL;
      case Special::Fpscr:
        return UC_ARM_REG_FPSCR;
    }
    return UC_ARM_REG_INVALID;
  }
  std::uint32_t get(int r) const {
    std::uint32_t v = 0;
    uc_reg_read(uc_, r, &v);
    return v;
  }
  void put(int r, std::uint32_t v) { uc_reg_write(uc_, r, &v); }

  uc_engine *uc_ = nullptr;
};

// Thumb code, halfwords in memory order.
using Code = std::vector<std::uint16_t>;

// The programs' building blocks (their encodings, checked with arm-none-eabi-as).
constexpr std::uint16_t kNop = 0xbf00;
constexpr std::uint16_t kBxLr = 0x4770;
constexpr std::uint16_t kPushLr = 0xb500;   // push {lr}
constexpr std::uint16_t kPopPc = 0xbd00;    // pop {pc}
constexpr std::uint16_t kMovR7Sp = 0x466f;  // mov r7, sp
constexpr std::uint16_t kMovsR0_0x55 = 0x2055;
constexpr std::uint16_t kSvc = 0xdf07;
constexpr std::uint16_t kWfi = 0xbf30;
const Code kMrsR5Ipsr = {0xf3ef, 0x8505};     // mrs r5, ipsr
const Code kMrsR6Control = {0xf3ef, 0x8614};  // mrs r6, control
const Code kVmovS0R0 = {0xee00, 0x0a10};      // vmov s0, r0
const Code kVaddS0 = {0xee30, 0x0a00};        // vadd.f32 s0, s0, s0

Code cat(std::initializer_list<Code> parts) {
  Code c;
  for (const Code &p : parts) c.insert(c.end(), p.begin(), p.end());
  return c;
}

struct Machine : ::testing::Test {
  static constexpr std::uint32_t kThread = kCode;
  static constexpr std::uint32_t kHandler = kCode + 0x400;  // exception 16 + n: + 0x40 n

  Machine() {
    for (unsigned e = 1; e < exc::kCount; ++e) {
      const std::uint32_t v = (kHandler + 0x40 * (e >= 16 ? e - 16 : 0)) | 1u;
      cpu.write_mem(kVectors + 4 * e, &v, 4);
    }
    exceptions.set_vtor(kVectors);
    cpu.set_special(Special::Msp, kMsp);
    cpu.set_special(Special::Psp, kPsp);
    uc_hook_add(cpu.uc(), &hook, UC_HOOK_INTR, reinterpret_cast<void *>(&Machine::on_intr), this, 1,
                0);
  }

  static void on_intr(uc_engine *uc, std::uint32_t intno, void *self) {
    static_cast<Machine *>(self)->intno = static_cast<int>(intno);
    uc_emu_stop(uc);
  }

  void load(std::uint32_t at, const Code &code) {
    ASSERT_TRUE(cpu.write_mem(at, code.data(), 2 * code.size()));
  }

  // Runs from PC until it reaches `until`, turning unicorn's interrupts 8 (exception return)
  // and 2 (SVC) into the model's return and entry, as the run loop does. Returns the outcome
  // of the last one, or nothing when unicorn stopped on its own (WFI).
  void run_to(std::uint32_t until, int limit = 10) {
    for (int i = 0; i < limit; ++i) {
      intno = -1;
      const std::uint32_t pc = cpu.reg(15);
      ASSERT_EQ(uc_emu_start(cpu.uc(), pc | 1u, until, 0, 1000), UC_ERR_OK);
      if (intno == 8) {
        ASSERT_EQ(exceptions.exception_return(cpu.reg(15) | 1u), Outcome::Running);
        // Writing an even PC clears unicorn's T bit: the xPSR written after it sets it again.
        ASSERT_NE(cpu.special(Special::Xpsr) & kXpsrT, 0u) << "T bit after the return";
      } else if (intno == 2) {
        ASSERT_EQ(exceptions.svc(), Outcome::Running);
      } else if (intno >= 0) {
        FAIL() << "interrupt " << intno << " at " << std::hex << cpu.reg(15);
      }
      if (cpu.reg(15) == until) return;
      if (intno < 0) return;  // stopped on its own
    }
    FAIL() << "did not reach " << std::hex << until;
  }

  // The thread at pc, in Thumb state as a running core is (an even PC written clears T).
  void start_at(std::uint32_t pc) {
    cpu.set_reg(15, pc);
    cpu.set_special(Special::Xpsr, cpu.special(Special::Xpsr) | kXpsrT);
  }

  std::uint32_t ipsr() const { return cpu.special(Special::Xpsr) & 0x1ffu; }

  UcCpu cpu;
  Interrupts irqs;
  Exceptions exceptions{cpu, irqs};
  uc_hook hook{};
  int intno = -1;
};

TEST_F(Machine, InterruptEntersHandlerModeAndReturnsToThread) {
  load(kThread, cat({{kNop, kNop}, kMrsR5Ipsr, kMrsR6Control, {kMovR7Sp, kNop}}));
  start_at(kThread);
  cpu.set_reg(0, 0x1234);
  irqs.set_enabled(3, true);
  irqs.pend(3);
  run_to(kThread + 2);
  ASSERT_EQ(exceptions.take(), std::optional<unsigned>(exc::kExternal0 + 3));
  EXPECT_NE(cpu.special(Special::Xpsr) & kXpsrT, 0u) << "T bit after the entry";
  // The handler records what it sees, then returns with bx lr.
  const std::uint32_t handler = kHandler + 0x40 * 3;
  load(handler, cat({kMrsR5Ipsr, kMrsR6Control, {kMovR7Sp, kMovsR0_0x55, kBxLr}}));
  run_to(handler + 12);
  EXPECT_EQ(cpu.reg(5), exc::kExternal0 + 3) << "MRS IPSR in the handler";
  EXPECT_EQ(cpu.reg(7), kMsp - 32) << "the handler's SP is MSP, below the frame";
  EXPECT_EQ(cpu.reg(0), 0x55u);
  // bx lr: unicorn's exception exit, then the thread's own code.
  run_to(kThread + 14);
  EXPECT_EQ(ipsr(), 0u);
  EXPECT_EQ(cpu.reg(0), 0x1234u) << "r0 unstacked";
  EXPECT_EQ(cpu.reg(5), 0u) << "MRS IPSR back in thread mode";
  EXPECT_EQ(cpu.reg(7), kMsp);
  EXPECT_EQ(cpu.special(Special::Xpsr) & (1u << 24), 1u << 24) << "still Thumb";
}

TEST_F(Machine, ProcessStackThreadAndPopPcReturn) {
  const std::uint32_t handler = kHandler + 0x40 * 5;
  load(handler, {kPushLr, kMovR7Sp, kMovsR0_0x55, kPopPc});
  load(kThread, cat({{kNop, kNop}, kMrsR6Control, {kMovR7Sp, kNop}}));
  cpu.set_special(Special::Control, 2);  // thread on PSP
  EXPECT_EQ(cpu.reg(13), kPsp);
  start_at(kThread + 2);
  irqs.set_enabled(5, true);
  irqs.pend(5);
  ASSERT_EQ(exceptions.take(), std::optional<unsigned>(exc::kExternal0 + 5));
  EXPECT_EQ(cpu.reg(14), 0xfffffffdu);
  EXPECT_EQ(cpu.reg(13), kMsp) << "handler mode runs on MSP";
  run_to(handler + 6);
  EXPECT_EQ(cpu.reg(7), kMsp - 4);
  run_to(kThread + 10);
  EXPECT_EQ(cpu.reg(6) & 2u, 2u) << "CONTROL.SPSEL back";
  EXPECT_EQ(cpu.reg(7), kPsp) << "the thread's SP is PSP again, frame popped";
  EXPECT_EQ(cpu.special(Special::Msp), kMsp);
}

TEST_F(Machine, FpContextStackedAndRestored) {
  const std::uint32_t handler = kHandler + 0x40 * 1;
  // The handler uses the FPU itself: s0 = r0 (0x55).
  load(handler, cat({{kMovsR0_0x55}, kVmovS0R0, kMrsR6Control, {kBxLr}}));
  // The thread computes s0 = 1.0 + 1.0, then is interrupted.
  load(kThread, cat({kVmovS0R0, kVaddS0, {kNop, kNop}, kMrsR6Control, {kNop}}));
  cpu.set_reg(0, 0x3f800000);
  start_at(kThread);
  run_to(kThread + 8);
  ASSERT_EQ(cpu.special(Special::Control) & 4u, 4u) << "unicorn set FPCA at the FP instruction";
  irqs.set_enabled(1, true);
  irqs.pend(1);
  ASSERT_EQ(exceptions.take(), std::optional<unsigned>(exc::kExternal0 + 1));
  EXPECT_EQ(cpu.reg(14), 0xffffffe9u) << "an extended frame";
  EXPECT_EQ(cpu.reg(13), kMsp - 104);
  run_to(handler + 10);
  EXPECT_EQ(cpu.reg(6) & 4u, 4u) << "FPCA set again by the handler's own FP use";
  EXPECT_EQ(cpu.fp_reg(0), 0x55u);
  run_to(kThread + 16);
  EXPECT_EQ(cpu.fp_reg(0), 0x40000000u) << "2.0f unstacked";
  EXPECT_EQ(cpu.reg(6) & 4u, 4u) << "FPCA as the thread had it";
  EXPECT_EQ(cpu.reg(13), kMsp);
}

TEST_F(Machine, TailChainThenReturn) {
  const std::uint32_t first = kHandler + 0x40 * 2, second = kHandler + 0x40 * 4;
  load(first, {kMovsR0_0x55, kBxLr});
  load(second, cat({kMrsR5Ipsr, {kMovR7Sp, kBxLr}}));
  load(kThread, {kNop, kNop, kNop, kNop});
  start_at(kThread + 2);
  exceptions.set_priority(exc::kExternal0 + 2, 0x40);
  exceptions.set_priority(exc::kExternal0 + 4, 0x80);
  irqs.set_enabled(2, true);
  irqs.set_enabled(4, true);
  irqs.pend(2);
  irqs.pend(4);
  ASSERT_EQ(exceptions.take(), std::optional<unsigned>(exc::kExternal0 + 2));
  run_to(second + 6);
  EXPECT_EQ(cpu.reg(5), exc::kExternal0 + 4) << "tail-chained straight into the second";
  EXPECT_EQ(cpu.reg(7), kMsp - 32) << "on the first's frame";
  run_to(kThread + 6);
  EXPECT_EQ(ipsr(), 0u);
  EXPECT_EQ(cpu.reg(13), kMsp);
}

TEST_F(Machine, SvcReturnsPastItself) {
  exceptions.set_priority(exc::kSvCall, 0x80);
  // SVCall's vector is entry 11: kHandler + 0 by the table above.
  load(kHandler, cat({kMrsR5Ipsr, {kBxLr}}));
  load(kThread, {kNop, kSvc, kNop, kNop});
  start_at(kThread);
  run_to(kThread + 6);
  EXPECT_EQ(cpu.reg(5), exc::kSvCall);
  EXPECT_EQ(ipsr(), 0u);
}

TEST_F(Machine, BranchToExcReturnInThreadModeIsAMemManageFault) {
  exceptions.set_fault_enabled(exc::kMemManage, true);
  exceptions.set_priority(exc::kMemManage, 0x40);
  const std::uint32_t handler = kHandler;  // MemManage's vector: kHandler by the table above
  load(handler, cat({kMrsR5Ipsr, {kNop}}));
  load(kThread, {kNop, kBxLr, kNop});
  start_at(kThread);
  cpu.set_reg(14, 0xfffffff9);
  run_to(handler + 4);
  EXPECT_EQ(cpu.reg(5), exc::kMemManage);
  EXPECT_EQ(exceptions.cfsr(), 1u) << "IACCVIOL";
  const std::optional<sim::core::Stacked> s = exceptions.stacked();
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->pc, 0xfffffff8u);
  EXPECT_NE(s->xpsr & kXpsrT, 0u) << "stacked in Thumb state";
}

TEST_F(Machine, WfiStopsUnicornPastIt) {
  load(kThread, {kNop, kWfi, kNop, kNop});
  start_at(kThread);
  run_to(kThread + 8);
  EXPECT_EQ(cpu.reg(15), kThread + 4);
  EXPECT_EQ(Exceptions::sleep_instruction_before(cpu), Exceptions::Sleep::Wfi);
  EXPECT_TRUE(exceptions.wfi());
}

}  // namespace
