// The Cortex-M33's exceptions as the RP2350 has them, in Secure state (the SDK's pico2 build runs
// Secure only): pending, enabled, active and priority for the system exceptions and the 52
// external lines, masking by PRIMASK/BASEPRI/FAULTMASK, entry and return over `Cpu` (unicorn has
// no NVIC: it hands every exception to UC_HOOK_INTR and takes none itself), faults vectored through
// VTOR, and the sleep of WFI/WFE with the event register.
//
// How the run loop uses it:
//   - Between slices of instructions (and whenever a model raised a line, PRIMASK/BASEPRI changed,
//     or a PPB write landed): `take()`. It enters the exception that preempts now, if any, with PC
//     on the next instruction to run (`locked_up()` if it could not). `ready()` says cheaply
//     whether there is anything to look at. `blocked()` says an exception waits only for a mask:
//     while so, the loop runs short slices so that the `cpsie i` / `msr primask` that opens it is
//     followed at once by its entry.
//   - UC_HOOK_INTR 8 (QEMU's exception exit; unicorn gives PC = EXC_RETURN & ~1, in thread mode as
//     well, as the M33 has the Security Extension): `exception_return(pc | 1)`.
//   - UC_HOOK_INTR 2 (SVC; PC already past it): `svc()`. A fault (udf stops unicorn with
//     UC_ERR_INSN_INVALID and PC on it; a NOCP no coprocessor model takes; bkpt, intr 7, PC on it):
//     `fault(...)` with PC on the faulting instruction. The SDK's unset handlers are a bare `bkpt`:
//     a bkpt in handler mode is the firmware's handler stopping: end the run there with
//     `describe()` and the stacked PC/LR of `stacked()`.
//   - WFI (unicorn returns UC_ERR_OK, PC past it) or WFE (UC_ERR_INSN_INVALID, PC past it; see
//     `sleep_instruction_before`): if `wfi()` / `wfe()` return true the core sleeps: move time to
//     the scheduler's next event, again and again, until `wakes(how)`; then `take()`.
//   - Outcome::Sleeping from exception_return is sleep-on-exit: sleep as after WFI.
//   - Outcome::Lockup: the run ends "fault" with `describe()`.
//   - SEV runs as a NOP in unicorn: the loop calls `send_event()` for it if it can see one.
// Unicorn clears its T bit when PC is written even: the loop writes PC with bit 0 set (PC | 1)
// before take() or fault(), or the frame stacks an xPSR with T clear (harmless to the return,
// which the loop resumes at PC | 1, but not what the chip stacks).
// Frames are stacked eagerly: the extended frame (s0-s15, FPSCR) is written at entry whenever
// CONTROL.FPCA is set, not lazily at the handler's first FP instruction; the result is the same.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "board/irq.h"
#include "core/cpu.h"

namespace sim::core {

// Exception numbers (IPSR values).
namespace exc {
inline constexpr unsigned kNmi = 2;
inline constexpr unsigned kHardFault = 3;
inline constexpr unsigned kMemManage = 4;
inline constexpr unsigned kBusFault = 5;
inline constexpr unsigned kUsageFault = 6;
inline constexpr unsigned kSecureFault = 7;
inline constexpr unsigned kSvCall = 11;
inline constexpr unsigned kDebugMonitor = 12;
inline constexpr unsigned kPendSv = 14;
inline constexpr unsigned kSysTick = 15;
inline constexpr unsigned kExternal0 = 16;  // IRQ n is exception 16 + n
inline constexpr unsigned kCount = kExternal0 + irq::kLines;
}  // namespace exc

// What went wrong, as the configurable fault status register (CFSR) and HFSR record it.
enum class Fault : std::uint8_t {
  UndefinedInstruction,  // UsageFault UNDEFINSTR
  InvalidState,          // UsageFault INVSTATE (T bit clear)
  InvalidPc,             // UsageFault INVPC (a bad EXC_RETURN)
  NoCoprocessor,         // UsageFault NOCP
  Unaligned,             // UsageFault UNALIGNED
  DivideByZero,          // UsageFault DIVBYZERO
  StackOverflow,         // UsageFault STKOF
  InstructionBus,        // BusFault IBUSERR (nothing to fetch there)
  DataBus,               // BusFault PRECISERR, address in BFAR
  InstructionAccess,     // MemManage IACCVIOL (execution from the execute-never PPB/device space)
  Breakpoint,            // a bkpt with no debugger: HardFault DEBUGEVT
};

enum class Outcome : std::uint8_t {
  Running,   // the core goes on at its PC (in the handler entered, or where the return led)
  Sleeping,  // sleep-on-exit: the core sleeps as after WFI until wakes()
  Lockup,    // an exception that cannot be taken (a fault inside HardFault, a frame that cannot be
             // written or read): the chip locks up; the run ends "fault"
};

// The return state an exception stacked: what a fault report names.
struct Stacked {
  std::uint32_t pc;
  std::uint32_t lr;
  std::uint32_t xpsr;
};

class Exceptions {
 public:
  // Priority bits the RP2350 implements: the top four of each 8-bit field.
  static constexpr std::uint8_t kPriorityMask = 0xf0;

  // Both are kept by reference: the CPU whose exceptions these are, and the board's interrupt
  // lines, the one record of the external lines' enables and pending bits.
  Exceptions(Cpu &cpu, Interrupts &lines) : cpu_(cpu), lines_(lines) {}
  Exceptions(const Exceptions &) = delete;
  Exceptions &operator=(const Exceptions &) = delete;

  // ---- the run loop

  // Something is pending and enabled (masks and priorities not looked at): a few loads.
  bool ready() const {
    return (sys_pending_ & sys_enabled_mask()) != 0 ||
           (lines_.pending_mask() & lines_.enabled_mask()) != 0;
  }
  // The exception that preempts now, if any.
  std::optional<unsigned> preempting() const;
  // An exception would preempt now but for PRIMASK, FAULTMASK or BASEPRI.
  bool blocked() const;
  // Enters the exception that preempts now, if any (PC: the next instruction). Returns the
  // exception entered.
  std::optional<unsigned> take();
  // An entry could not be made (a frame or vector beyond memory, a fault inside HardFault): the
  // chip is locked up and the run ends "fault" with describe().
  bool locked_up() const { return !lockup_.empty(); }
  // Whether pc is one of the values that return from an exception (EXC_RETURN, FNC_RETURN).
  static bool is_exc_return(std::uint32_t pc) { return pc >= 0xfe000000u; }
  // The handler branched to exc_return: the exception in IPSR returns; another that preempts the
  // context returned to is tail-chained (entered on the same frame); otherwise the frame is
  // unstacked. In thread mode the value is a branch into execute-never space: a MemManage fault.
  Outcome exception_return(std::uint32_t exc_return);
  // SVC executed (PC past it): SVCall entered, or HardFault when it cannot be taken.
  Outcome svc();
  // A fault at the instruction at PC (addr: the data address of a DataBus fault). The fault's own
  // exception when it is enabled and preempts, HardFault otherwise (FORCED), lockup when
  // HardFault cannot be taken either.
  Outcome fault(Fault f, std::uint32_t addr = 0);

  enum class Sleep : std::uint8_t { Wfi, Wfe };
  // WFI (and sleep-on-exit): true when the core sleeps (nothing wakes it now).
  bool wfi() { return !wakes(Sleep::Wfi); }
  // WFE: clears the event register when it is set and goes on; true when the core sleeps.
  bool wfe();
  // A sleeping core wakes. After WFI: an exception that would preempt if PRIMASK were clear.
  // After WFE: an exception that preempts, or the event register set (by SEV, an exception's
  // entry or return, or with SCR.SEVONPEND any exception becoming pending, enabled or not).
  bool wakes(Sleep how);
  void send_event() { event_ = true; }
  bool event_register() const { return event_; }
  // Which sleep instruction ends just before PC (unicorn stops past WFI and WFE), if any.
  static std::optional<Sleep> sleep_instruction_before(const Cpu &cpu);

  // The exception the core is in (IPSR), 0 in thread mode.
  unsigned current() const { return cpu_.special(Special::Xpsr) & 0x1ffu; }
  // The frame the current exception stacked, when LR still holds its EXC_RETURN (as at the first
  // instruction of a handler, the SDK's default ones included).
  std::optional<Stacked> stacked() const;
  // "HardFault (FORCED, UsageFault UNDEFINSTR)", "DMA_IRQ_0", ...: the current exception and
  // the fault status bits set; after a lockup, what locked up.
  std::string describe() const;
  // The SDK's name of an exception ("HardFault", "SVCall", "TIMER0_IRQ_0" as IRQ 0).
  static std::string name(unsigned exception);
  static std::string irq_name(unsigned line);

  // Called as an external line's handler returns, before a tail-chain is looked for: a model
  // whose level is still asserted raises its line again there (as Board::service_irqs has the
  // timers, GPIO and PWM do after each handler).
  void set_line_returned(std::function<void(unsigned line)> fn) { line_returned_ = std::move(fn); }

  // ---- state the NVIC and SCB faces read and write

  Interrupts &lines() { return lines_; }
  const Interrupts &lines() const { return lines_; }
  const Cpu &cpu() const { return cpu_; }

  // Priority as written (low four bits read as zero); NMI and HardFault have fixed ones.
  std::uint8_t priority(unsigned exception) const { return priority_[exception]; }
  void set_priority(unsigned exception, std::uint8_t p);
  bool pending(unsigned exception) const;
  void set_pending(unsigned exception, bool on);
  bool active(unsigned exception) const;
  std::uint64_t active_lines() const { return ext_active_; }
  // The configurable faults' enables (SHCSR MEMFAULTENA...SECUREFAULTENA).
  bool fault_enabled(unsigned exception) const { return (fault_enables_ >> exception & 1u) != 0; }
  void set_fault_enabled(unsigned exception, bool on);
  // SHCSR's pending and active bits as the register lays them out.
  std::uint32_t shcsr() const;
  void write_shcsr(std::uint32_t v);

  std::uint32_t vtor() const { return vtor_; }
  void set_vtor(std::uint32_t v) { vtor_ = v & ~0x7fu; }
  unsigned prigroup() const { return prigroup_; }
  void set_prigroup(unsigned g) { prigroup_ = g & 7u; }
  // SCR's SLEEPONEXIT, SLEEPDEEP, SLEEPDEEPS and SEVONPEND bits.
  std::uint32_t scr() const { return scr_; }
  void set_scr(std::uint32_t v);

  // Fault status: CFSR (MMFSR | BFSR << 8 | UFSR << 16), HFSR, MMFAR, BFAR. Writes of ones clear.
  std::uint32_t cfsr() const { return cfsr_; }
  void clear_cfsr(std::uint32_t ones) { cfsr_ &= ~ones; }
  std::uint32_t hfsr() const { return hfsr_; }
  void clear_hfsr(std::uint32_t ones) { hfsr_ &= ~ones; }
  std::uint32_t mmfar() const { return mmfar_; }
  void set_mmfar(std::uint32_t v) { mmfar_ = v; }
  std::uint32_t bfar() const { return bfar_; }
  void set_bfar(std::uint32_t v) { bfar_ = v; }

  // The number of the exception that would be taken next, masks aside (ICSR VECTPENDING), 0 for
  // none.
  unsigned highest_pending() const;
  // Whether exactly one exception is active (ICSR RETTOBASE).
  bool one_active() const;

 private:
  static constexpr unsigned kScrSevOnPend = 1u << 4;
  static constexpr unsigned kScrSleepOnExit = 1u << 1;

  // The group priority of an exception: the part that preempts, as AIRCR.PRIGROUP splits it.
  int group(std::uint8_t p) const { return p & (0xff00u >> (7 - prigroup_)) & 0xff; }
  int group_priority(unsigned e) const;
  // The priority the core runs at, from the active exceptions and (with_primask) the masks.
  int execution_priority(bool with_primask) const;
  // The highest-priority pending and enabled exception, 0 for none.
  unsigned best_pending() const;
  std::uint16_t sys_enabled_mask() const;

  // Pushes the frame and enters e (pending cleared, active set, PC at its vector).
  Outcome enter(unsigned e);
  // Enters e on the frame already stacked (a tail-chain), LR given.
  Outcome vector_to(unsigned e, std::uint32_t exc_return);
  // The synchronous exception e (a fault or SVC): taken now, escalated, or a lockup.
  Outcome take_sync(unsigned e, std::uint32_t hfsr_bit);
  Outcome lockup(std::string why);
  static std::string hex(std::uint32_t v);
  void mark_active(unsigned e, bool on);

  Cpu &cpu_;
  Interrupts &lines_;
  std::uint8_t priority_[exc::kCount] = {};
  std::uint16_t sys_pending_ = 0;  // bit e for the system exceptions 2-15
  std::uint16_t sys_active_ = 0;
  std::uint64_t ext_active_ = 0;     // bit n for IRQ n
  std::uint16_t fault_enables_ = 0;  // bits 4-7 for MemManage..SecureFault
  std::uint32_t vtor_ = 0;
  unsigned prigroup_ = 0;
  std::uint32_t scr_ = 0;
  std::uint32_t cfsr_ = 0;
  std::uint32_t hfsr_ = 0;
  std::uint32_t mmfar_ = 0;
  std::uint32_t bfar_ = 0;
  bool event_ = false;
  std::string lockup_;
  std::function<void(unsigned)> line_returned_;
};

}  // namespace sim::core
