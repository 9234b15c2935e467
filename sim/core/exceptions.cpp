/*
 * Keeps one core's exception state (system exceptions in 16-bit masks, external lines partly in
 * the shared line record) and decides what may interrupt the running code. Asynchronous requests
 * go from a pending bit through best_pending and preempting to enter; SVC and faults go through
 * take_sync, which can escalate them to HardFault before enter. enter stacks the frame, vector_to
 * starts the handler, and exception_return either reuses that frame for a tail-chain or unstacks
 * it. Masks are read from the CPU's special registers at each decision, so no copy can go stale.
 * An entry or return that cannot be completed ends in lockup, which records the reason.
 */
#include "core/exceptions.h"

#include <array>
#include <cstring>

namespace sim::core {

namespace {

constexpr std::uint32_t kXpsrIpsr = 0x1ffu;
constexpr std::uint32_t kXpsrT = 1u << 24;
constexpr std::uint32_t kXpsrAligned = 1u << 9;  // the frame was realigned to 8 bytes
// NZCVQ and GE: what an entry keeps of the xPSR (the IT/ICI bits start clear in a handler).
constexpr std::uint32_t kXpsrFlags = 0xf80f0000u;

constexpr std::uint32_t kControlSpsel = 1u << 1;
// Set while FP state is live; it alone decides whether enter stacks the basic or the extended
// frame.
constexpr std::uint32_t kControlFpca = 1u << 2;
constexpr std::uint32_t kControlSfpa = 1u << 3;

// EXC_RETURN as Secure state makes it: prefix, S (Secure stack), DCRS (no callee registers
// stacked), FType (no FP state: set), Mode (thread: set), SPSEL (process stack: set), ES (Secure).
constexpr std::uint32_t kExcReturnBase = 0xffffff80u | 1u << 6 | 1u << 5 | 1u;
// The sense is inverted: set means a basic frame, clear means the 26-word frame with FP state.
constexpr std::uint32_t kExcReturnFtype = 1u << 4;
constexpr std::uint32_t kExcReturnThread = 1u << 3;
constexpr std::uint32_t kExcReturnPsp = 1u << 2;

// Both frame sizes, 32 and 104 bytes, are multiples of 8, so a realignment depends only on bit 2
// of the old SP.
constexpr std::uint32_t kBasicFrameBytes = 8 * 4;
constexpr std::uint32_t kExtendedFrameBytes = 26 * 4;  // + s0-s15, FPSCR, a reserved word

// CFSR bits (MMFSR 7:0, BFSR 15:8, UFSR 31:16) and HFSR bits.
constexpr std::uint32_t kIaccviol = 1u << 0;
// BFSR bit n sits at CFSR bit 8 + n and UFSR bit n at 16 + n: NOCP, bit 3 of UFSR, is therefore 1u
// << 19 here.
constexpr std::uint32_t kIbuserr = 1u << 8;
constexpr std::uint32_t kPreciserr = 1u << 9;
constexpr std::uint32_t kBfarvalid = 1u << 15;
constexpr std::uint32_t kStkerr = 1u << 12;
constexpr std::uint32_t kUnstkerr = 1u << 11;
constexpr std::uint32_t kUndefinstr = 1u << 16;
constexpr std::uint32_t kInvstate = 1u << 17;
constexpr std::uint32_t kInvpc = 1u << 18;
constexpr std::uint32_t kNocp = 1u << 19;
constexpr std::uint32_t kStkof = 1u << 20;
constexpr std::uint32_t kUnaligned = 1u << 24;
constexpr std::uint32_t kDivbyzero = 1u << 25;
constexpr std::uint32_t kHfsrVecttbl = 1u << 1;
constexpr std::uint32_t kHfsrForced = 1u << 30;
constexpr std::uint32_t kHfsrDebugevt = 1u << 31;

// The configurable faults and what enables them.
constexpr std::uint16_t kConfigurableFaults = 0xf0;  // exceptions 4-7

// What runs at a priority above every configurable one.
constexpr int kNoBoost = 0x100;

// The 1 has to be 64 bits wide, since line numbers go past 31.
constexpr std::uint64_t line_bit(unsigned n) {
  return std::uint64_t{1} << n;
}

// v must not be zero, or the loop never ends; the callers test their mask first.
unsigned lowest_bit(std::uint64_t v) {
  unsigned n = 0;
  while ((v & 1u) == 0) {
    v >>= 1;
    ++n;
  }
  return n;
}

}  // namespace

// ---- state

void Exceptions::set_priority(unsigned e, std::uint8_t p) {
  // Writes to the numbers up to HardFault are dropped, since NMI and HardFault get their fixed
  // priorities in group_priority. Only the top four bits are kept: 0x47 is stored as 0x40.
  if (e <= exc::kHardFault || e >= exc::kCount) return;
  priority_[e] = p & kPriorityMask;
}

// External exceptions are looked up in the shared line record, so a line raised by a device model
// shows here with no copying. A number past the last line reads as not pending.
bool Exceptions::pending(unsigned e) const {
  if (e >= exc::kExternal0) return e < exc::kCount && lines_.pending(e - exc::kExternal0);
  return (sys_pending_ >> e & 1u) != 0;
}

void Exceptions::set_pending(unsigned e, bool on) {
  if (e >= exc::kCount) return;
  if (e >= exc::kExternal0) {
    if (on) {
      lines_.pend(e - exc::kExternal0);
    } else {
      lines_.clear(e - exc::kExternal0);
    }
    return;
  }
  // Reset, the reserved numbers and thread mode's 0 cannot be pended.
  constexpr std::uint16_t kPendable = 1u << exc::kNmi | 1u << exc::kHardFault | 0xf0u |
                                      1u << exc::kSvCall | 1u << exc::kDebugMonitor |
                                      1u << exc::kPendSv | 1u << exc::kSysTick;
  if ((kPendable >> e & 1u) == 0) return;
  const std::uint16_t b = static_cast<std::uint16_t>(1u << e);
  if (on) {
    // Only the change from idle to pending counts as an event; pending an already pending
    // exception again leaves the event register alone. External lines return earlier and have
    // their events collected in wakes() and wfe() through take_newly_pended().
    if ((sys_pending_ & b) == 0 && (scr_ & kScrSevOnPend) != 0) event_ = true;
    sys_pending_ |= b;
  } else {
    sys_pending_ &= static_cast<std::uint16_t>(~b);
  }
}

bool Exceptions::active(unsigned e) const {
  if (e >= exc::kExternal0) return e < exc::kCount && (ext_active_ & line_bit(e - 16)) != 0;
  return (sys_active_ >> e & 1u) != 0;
}

// Active state for external lines lives here, not in the line record, which holds their pending
// and enable bits. e must be below exc::kCount, as no range check is made.
void Exceptions::mark_active(unsigned e, bool on) {
  if (e >= exc::kExternal0) {
    ext_active_ = on ? ext_active_ | line_bit(e - 16) : ext_active_ & ~line_bit(e - 16);
    return;
  }
  const std::uint16_t b = static_cast<std::uint16_t>(1u << e);
  sys_active_ = static_cast<std::uint16_t>(on ? sys_active_ | b : sys_active_ & ~b);
}

void Exceptions::set_fault_enabled(unsigned e, bool on) {
  // Only exceptions 4-7 have an enable here, so a request for any other number is ignored.
  if ((kConfigurableFaults >> e & 1u) == 0) return;
  const std::uint16_t b = static_cast<std::uint16_t>(1u << e);
  fault_enables_ = static_cast<std::uint16_t>(on ? fault_enables_ | b : fault_enables_ & ~b);
}

namespace {

// SHCSR: where each exception's active, pending and enable bits sit.
struct ShcsrBits {
  unsigned exception;
  // Bit positions in the register. Every entry has an active bit, while -1 in the other two marks
  // a bit the entry does not have, which must be tested before shifting.
  int active;
  int pending;
  int enable;
};
constexpr std::array<ShcsrBits, 9> kShcsr{{
    {exc::kMemManage, 0, 13, 16},
    {exc::kBusFault, 1, 14, 17},
    {exc::kHardFault, 2, -1, -1},
    {exc::kUsageFault, 3, 12, 18},
    {exc::kSecureFault, 4, 20, 19},
    {exc::kNmi, 5, -1, -1},
    {exc::kSvCall, 7, 15, -1},
    {exc::kPendSv, 10, -1, -1},
    {exc::kSysTick, 11, -1, -1},
}};

}  // namespace

std::uint32_t Exceptions::shcsr() const {
  std::uint32_t v = 0;
  for (const ShcsrBits &b : kShcsr) {
    if (active(b.exception)) v |= 1u << b.active;
    if (b.pending >= 0 && pending(b.exception)) v |= 1u << b.pending;
    if (b.enable >= 0 && fault_enabled(b.exception)) v |= 1u << b.enable;
  }
  return v;
}

// Replaces all the pending and enable bits in the table at once: a zero unpends or disables. To
// change one bit, a caller has to start from the value shcsr() returns.
void Exceptions::write_shcsr(std::uint32_t v) {
  for (const ShcsrBits &b : kShcsr) {
    // Writing the active bits is for context switches the SDK does not make; they keep their
    // state here rather than corrupt the nesting the frames record.
    if (b.pending >= 0) set_pending(b.exception, (v >> b.pending & 1u) != 0);
    if (b.enable >= 0) set_fault_enabled(b.exception, (v >> b.enable & 1u) != 0);
  }
}

// ---- priorities

std::uint16_t Exceptions::sys_enabled_mask() const {
  // NMI, HardFault, SVCall, DebugMonitor, PendSV and SysTick have no enable; the faults do.
  return static_cast<std::uint16_t>(0xff0cu | fault_enables_);
}

// The fixed negative values put NMI and HardFault ahead of every programmable priority, whose
// group is at least 0. With PRIGROUP 5 the group mask is 0xc0, so priorities 0x40 and 0x50 both
// become 0x40 and cannot preempt each other.
int Exceptions::group_priority(unsigned e) const {
  if (e == exc::kNmi) return -2;
  if (e == exc::kHardFault) return -1;
  return group(priority_[e]);
}

// Starts at 0x100, weaker than any 8-bit priority, so thread mode with no masks can be interrupted
// even by priority 0xf0. Active exceptions and masks can then only lower the number, that is, make
// the core harder to interrupt. The result is the minimum over all active exceptions, not just the
// latest one entered.
int Exceptions::execution_priority(bool with_primask) const {
  int p = kNoBoost;
  // a & (a - 1) drops the lowest set bit, so the loop runs once per active exception.
  for (std::uint16_t a = sys_active_; a != 0; a = static_cast<std::uint16_t>(a & (a - 1))) {
    const int g = group_priority(lowest_bit(a));
    if (g < p) p = g;
  }
  for (std::uint64_t a = ext_active_; a != 0; a &= a - 1) {
    const int g = group_priority(exc::kExternal0 + lowest_bit(a));
    if (g < p) p = g;
  }
  const std::uint32_t basepri = cpu_.special(Special::Basepri) & 0xffu;
  // BASEPRI 0 means no masking. Otherwise it acts as an active exception of that priority: at
  // 0x40, pending priorities 0x40 and above wait, and 0x30 still preempts when PRIGROUP keeps the
  // two in different groups.
  if (basepri != 0 && group(static_cast<std::uint8_t>(basepri & kPriorityMask)) < p) {
    p = group(static_cast<std::uint8_t>(basepri & kPriorityMask));
  }
  // PRIMASK raises the core to 0, which stops every programmable priority but neither NMI (-2) nor
  // HardFault (-1). FAULTMASK raises it to -1, leaving only NMI.
  if (with_primask && (cpu_.special(Special::Primask) & 1u) != 0 && p > 0) p = 0;
  if ((cpu_.special(Special::Faultmask) & 1u) != 0 && p > -1) p = -1;
  return p;
}

unsigned Exceptions::best_pending() const {
  unsigned best = 0;
  // One above the idle level, so the first candidate is always accepted.
  int best_p = kNoBoost + 1;
  // Lowest priority value first, then lowest exception number: a strict < keeps the first.
  for (std::uint16_t s = sys_pending_ & sys_enabled_mask(); s != 0;
       s = static_cast<std::uint16_t>(s & (s - 1))) {
    const unsigned e = lowest_bit(s);
    // The full priority is compared here, not the group: of 0x40 and 0x50 in one group, 0x40 is
    // still chosen first, although neither could preempt the other.
    const int p = e == exc::kNmi ? -2 : e == exc::kHardFault ? -1 : priority_[e];
    if (p < best_p) {
      best_p = p;
      best = e;
    }
  }
  // External lines come after the system exceptions and also need a strictly lower value, so
  // SysTick at 0x40 beats a line at 0x40.
  for (std::uint64_t r = lines_.pending_mask() & lines_.enabled_mask(); r != 0; r &= r - 1) {
    const unsigned e = exc::kExternal0 + lowest_bit(r);
    if (priority_[e] < best_p) {
      best_p = priority_[e];
      best = e;
    }
  }
  return best;
}

unsigned Exceptions::highest_pending() const {
  return best_pending();
}

bool Exceptions::one_active() const {
  const unsigned n = static_cast<unsigned>(__builtin_popcount(sys_active_)) +
                     static_cast<unsigned>(__builtin_popcountll(ext_active_));
  return n == 1;
}

std::optional<unsigned> Exceptions::preempting() const {
  if (!ready()) return std::nullopt;
  const unsigned e = best_pending();
  // An equal group priority does not preempt: a handler at 0x40 is not interrupted by another 0x40
  // request, which waits for its return. Testing only the best candidate is enough, since no other
  // pending one has a lower group value.
  if (e == 0 || group_priority(e) >= execution_priority(true)) return std::nullopt;
  return e;
}

// Separates waiting for a mask from waiting for a handler. In thread mode with PRIMASK set, a line
// at 0x80 is held at 0 but would beat the unmasked 0x100: true. Under an active handler at 0x40
// the same line would wait in any case: false.
bool Exceptions::blocked() const {
  if (!ready()) return false;
  const unsigned e = best_pending();
  if (e == 0) return false;
  const int g = group_priority(e);
  if (g >= execution_priority(true)) {
    // Would it preempt with no masks at all?
    int p = kNoBoost;
    for (unsigned a = 0; a < exc::kCount; ++a) {
      if (active(a) && group_priority(a) < p) p = group_priority(a);
    }
    return g < p;
  }
  return false;
}

void Exceptions::set_scr(std::uint32_t v) {
  // Only lines pended from now on are events.
  if ((v & kScrSevOnPend) != 0 && (scr_ & kScrSevOnPend) == 0) lines_.take_newly_pended();
  scr_ = v & 0x1eu;
}

bool Exceptions::wakes(Sleep how) {
  if (how == Sleep::Wfe) {
    // The result is latched in event_, so a line pended while its interrupt is disabled can still
    // end a WFE.
    if ((scr_ & kScrSevOnPend) != 0 && lines_.take_newly_pended() != 0) event_ = true;
    if (event_) return true;
  }
  if (!ready()) return false;
  const unsigned e = best_pending();
  // WFI leaves PRIMASK out and WFE counts it. With PRIMASK set in thread mode and a line at 0x80
  // pending, WFI compares 0x80 with 0x100 and wakes, while WFE compares it with 0 and does not.
  // BASEPRI and FAULTMASK hold back both.
  return e != 0 && group_priority(e) < execution_priority(how == Sleep::Wfe);
}

bool Exceptions::wfe() {
  if ((scr_ & kScrSevOnPend) != 0 && lines_.take_newly_pended() != 0) event_ = true;
  // A set event register is used up and the core goes straight on. Otherwise wakes() still gets a
  // look, so an exception that can already preempt keeps the core from sleeping.
  if (event_) {
    event_ = false;
    return false;
  }
  return !wakes(Sleep::Wfe);
}

std::optional<Exceptions::Sleep> Exceptions::sleep_instruction_before(const Cpu &cpu) {
  const std::uint32_t pc = cpu.reg(Cpu::kPc) & ~1u;
  std::uint16_t h[2] = {};
  // The halfword goes in h[1] so that h keeps memory order when the 32-bit form is read below. The
  // bound on pc keeps the subtraction from wrapping; a failed read just falls through to the next
  // test.
  if (pc >= 2 && cpu.read_mem(pc - 2, &h[1], 2)) {
    if (h[1] == 0xbf30) return Sleep::Wfi;
    if (h[1] == 0xbf20) return Sleep::Wfe;
  }
  // The 32-bit encodings: f3af 8003 (wfi.w), f3af 8002 (wfe.w).
  if (pc >= 4 && cpu.read_mem(pc - 4, h, 4) && h[0] == 0xf3af) {
    if (h[1] == 0x8003) return Sleep::Wfi;
    if (h[1] == 0x8002) return Sleep::Wfe;
  }
  return std::nullopt;
}

// ---- entry and return

std::optional<unsigned> Exceptions::take() {
  const std::optional<unsigned> e = preempting();
  if (!e) return std::nullopt;
  // A lockup also gives nullopt, as does having nothing to take; locked_up() tells the two apart.
  if (enter(*e) == Outcome::Lockup) return std::nullopt;
  return e;
}

// Builds the frame from the interrupted state, so the PC must already be where the return should
// resume. SP and CONTROL change only after the frame is written; a failed write leaves the
// registers as they were.
Outcome Exceptions::enter(unsigned e) {
  const std::uint32_t xpsr = cpu_.special(Special::Xpsr);
  const std::uint32_t control = cpu_.special(Special::Control);
  const bool thread = (xpsr & kXpsrIpsr) == 0;
  // Handlers always stack on MSP; only thread mode with SPSEL set uses PSP.
  const bool psp = thread && (control & kControlSpsel) != 0;
  const bool fp = (control & kControlFpca) != 0;
  const std::uint32_t sp = cpu_.special(psp ? Special::Psp : Special::Msp);
  const std::uint32_t bytes = fp ? kExtendedFrameBytes : kBasicFrameBytes;
  // Rounding down to 8 bytes can leave a 4-byte gap. A basic frame from SP 0x20001004 goes at
  // 0x20000fe0 (0x20000fe4 rounded down), and bit 9 of the stacked xPSR records the gap, so the
  // return computes 0x20000fe0 + 32 + 4.
  const std::uint32_t frame = (sp - bytes) & ~7u;

  // Zeroed, so the reserved last word of the extended frame is written as 0.
  std::uint32_t w[26] = {};
  for (unsigned i = 0; i < 4; ++i) w[i] = cpu_.reg(i);
  w[4] = cpu_.reg(12);
  w[5] = cpu_.reg(Cpu::kLr);
  w[6] = cpu_.reg(Cpu::kPc) & ~1u;
  w[7] = (xpsr & ~kXpsrAligned) | ((sp & 4u) != 0 ? kXpsrAligned : 0u);
  if (fp) {
    for (unsigned i = 0; i < 16; ++i) w[8 + i] = cpu_.fp_reg(i);
    w[24] = cpu_.special(Special::Fpscr);
  }
  if (!cpu_.write_mem(frame, w, bytes)) {
    cfsr_ |= kStkerr;
    hfsr_ |= kHfsrForced;
    return lockup("the exception frame of " + name(e) + " cannot be written at " +
                  std::to_string(frame));
  }
  cpu_.set_special(psp ? Special::Psp : Special::Msp, frame);
  // Still in thread mode: clearing SPSEL here moves unicorn onto MSP as the handler's stack.
  cpu_.set_special(Special::Control, control & ~(kControlSpsel | kControlFpca | kControlSfpa));
  // Describes the frame just made, for exception_return to decode. Thread mode on PSP without FP
  // state gives 0xfffffffd, on MSP 0xfffffff9; an interrupted handler without FP state gives
  // 0xfffffff1.
  std::uint32_t ret = kExcReturnBase;
  if (!fp) ret |= kExcReturnFtype;
  if (thread) ret |= kExcReturnThread;
  if (psp) ret |= kExcReturnPsp;
  return vector_to(e, ret);
}

// Shared by a fresh entry and a tail-chain, so it leaves the stack alone; the frame that
// exc_return describes must already be in place.
Outcome Exceptions::vector_to(unsigned e, std::uint32_t exc_return) {
  std::uint32_t vector = 0;
  // The table is indexed by exception number, not line number: IRQ 3 is exception 19, at offset
  // 0x4c.
  if (!cpu_.read_mem(vtor_ + 4 * e, &vector, 4)) {
    hfsr_ |= kHfsrVecttbl;
    return lockup("the vector of " + name(e) + " cannot be read");
  }
  set_pending(e, false);
  mark_active(e, true);
  event_ = true;
  const std::uint32_t xpsr = cpu_.special(Special::Xpsr);
  // PC first: unicorn takes the T bit from the xPSR written after it.
  cpu_.set_reg(Cpu::kPc, vector & ~1u);
  // Bit 0 of the vector becomes the T bit and is stripped from PC. Writing IPSR here is what puts
  // the core in handler mode, so the stack switch in enter has to come before it.
  cpu_.set_special(Special::Xpsr,
                   (xpsr & kXpsrFlags) | ((vector & 1u) != 0 ? kXpsrT : 0u) | (e & kXpsrIpsr));
  cpu_.set_reg(Cpu::kLr, exc_return);
  return Outcome::Running;
}

Outcome Exceptions::exception_return(std::uint32_t exc_return) {
  const std::uint32_t xpsr = cpu_.special(Special::Xpsr);
  const unsigned from = xpsr & kXpsrIpsr;
  if (from == 0) {
    // A branch to 0xfexxxxxx/0xffxxxxxx in thread mode: the PPB and vendor space never execute.
    // Bit 0 kept: a branch there stays in Thumb state (unicorn clears T for an even PC).
    cpu_.set_reg(Cpu::kPc, exc_return);
    return fault(Fault::InstructionAccess);
  }
  // Secure state only: a return to Non-secure (S or ES clear), a stack with callee registers
  // (DCRS clear) or an FNC_RETURN is not something this firmware makes.
  if ((exc_return & 0xffffff80u) != 0xffffff80u || (exc_return & 0x61u) != 0x61u ||
      (exc_return & 2u) != 0) {
    // Raised while the returning exception is still active, so its priority counts when take_sync
    // decides between UsageFault and HardFault.
    return fault(Fault::InvalidPc);
  }
  // Must come before preempting() below: while still active, the finished handler would hold back
  // other exceptions of its own priority.
  mark_active(from, false);
  if (from >= exc::kExternal0 && line_returned_) line_returned_(from - exc::kExternal0);
  const bool thread = (exc_return & kExcReturnThread) != 0;
  const bool psp = (exc_return & kExcReturnPsp) != 0;
  const bool fp = (exc_return & kExcReturnFtype) == 0;

  // Tail-chaining: one that preempts what would be returned to is entered on the same frame.
  if (const std::optional<unsigned> next = preempting()) {
    // The next handler starts without live FP state, so a nested entry stacks a basic frame unless
    // FP is used again. The first frame's type is not lost: it stays in exc_return, passed on
    // unchanged.
    cpu_.set_special(Special::Control,
                     cpu_.special(Special::Control) & ~(kControlFpca | kControlSfpa));
    return vector_to(*next, exc_return);
  }

  const std::uint32_t sp = cpu_.special(psp ? Special::Psp : Special::Msp);
  const std::uint32_t bytes = fp ? kExtendedFrameBytes : kBasicFrameBytes;
  std::uint32_t w[26] = {};
  if (!cpu_.read_mem(sp, w, bytes)) {
    cfsr_ |= kUnstkerr;
    hfsr_ |= kHfsrForced;
    // Undoes the deactivation above, as the return did not happen and IPSR still names this
    // exception.
    mark_active(from, true);
    return lockup("the exception frame of " + name(from) + " cannot be read");
  }
  for (unsigned i = 0; i < 4; ++i) cpu_.set_reg(i, w[i]);
  cpu_.set_reg(12, w[4]);
  cpu_.set_reg(Cpu::kLr, w[5]);
  if (fp) {
    for (unsigned i = 0; i < 16; ++i) cpu_.set_fp_reg(i, w[8 + i]);
    cpu_.set_special(Special::Fpscr, w[24]);
  }
  // Releases the frame on the stack it came from, adding back the 4 bytes that bit 9 says enter
  // skipped.
  cpu_.set_special(psp ? Special::Psp : Special::Msp,
                   sp + bytes + ((w[7] & kXpsrAligned) != 0 ? 4u : 0u));
  // Written before the xPSR, as in vector_to, so that the stacked T bit is the one that stays.
  cpu_.set_reg(Cpu::kPc, w[6] & ~1u);
  // Bit 9 only records the frame's alignment and is not part of the resumed program's state.
  std::uint32_t to = w[7] & ~kXpsrAligned;
  // A return to thread mode forces IPSR to 0, whatever the stacked word holds.
  if (thread) to &= ~kXpsrIpsr;
  cpu_.set_special(Special::Xpsr, to);
  // In thread mode now: SPSEL moves unicorn onto the stack the frame came from.
  std::uint32_t control = cpu_.special(Special::Control) & ~(kControlFpca | kControlSfpa);
  // FPCA comes back with the FP registers, so the next exception stacks them again.
  if (fp) control |= kControlFpca | kControlSfpa;
  if (thread) control = psp ? control | kControlSpsel : control & ~kControlSpsel;
  cpu_.set_special(Special::Control, control);
  event_ = true;
  // Reached only when no tail-chain was taken, so the core sleeps after the last pending handler,
  // not between two.
  if (thread && (scr_ & kScrSleepOnExit) != 0) return Outcome::Sleeping;
  return Outcome::Running;
}

// ---- synchronous exceptions

Outcome Exceptions::take_sync(unsigned e, std::uint32_t hfsr_bit) {
  // Measured with all masks applied. With PRIMASK set the level is 0, so an SVCall or an enabled
  // fault at priority 0 cannot preempt and becomes a HardFault with FORCED set.
  const int running = execution_priority(true);
  // SVCall has no enable bit, so only its priority can stop it.
  const bool can = e == exc::kSvCall || fault_enabled(e);
  if (e != exc::kHardFault && (!can || group_priority(e) >= running)) {
    hfsr_ |= hfsr_bit;
    e = exc::kHardFault;
  } else if (e == exc::kHardFault) {
    hfsr_ |= hfsr_bit;
  }
  // -1 or lower means the core is in HardFault or NMI, or FAULTMASK is set; HardFault cannot
  // preempt any of these.
  if (e == exc::kHardFault && running <= -1) {
    return lockup(name(exc::kHardFault) + " cannot be taken inside " + name(current()));
  }
  return enter(e);
}

Outcome Exceptions::svc() {
  return take_sync(exc::kSvCall, kHfsrForced);
}

// Status bits are ORed in before the exception is chosen, so they survive an escalation or a
// lockup, and they pile up until cleared through clear_cfsr() or clear_hfsr(). Cases that do not
// set e are UsageFaults.
Outcome Exceptions::fault(Fault f, std::uint32_t addr) {
  unsigned e = exc::kUsageFault;
  std::uint32_t hfsr_bit = kHfsrForced;
  switch (f) {
    case Fault::UndefinedInstruction:
      cfsr_ |= kUndefinstr;
      break;
    case Fault::InvalidState:
      cfsr_ |= kInvstate;
      break;
    case Fault::InvalidPc:
      cfsr_ |= kInvpc;
      break;
    case Fault::NoCoprocessor:
      cfsr_ |= kNocp;
      break;
    case Fault::Unaligned:
      cfsr_ |= kUnaligned;
      break;
    case Fault::DivideByZero:
      cfsr_ |= kDivbyzero;
      break;
    case Fault::StackOverflow:
      cfsr_ |= kStkof;
      break;
    case Fault::InstructionBus:
      cfsr_ |= kIbuserr;
      e = exc::kBusFault;
      break;
    case Fault::DataBus:
      // BFARVALID goes with the address stored below; describe() prints BFAR only while that bit
      // is set.
      cfsr_ |= kPreciserr | kBfarvalid;
      bfar_ = addr;
      e = exc::kBusFault;
      break;
    case Fault::InstructionAccess:
      cfsr_ |= kIaccviol;
      e = exc::kMemManage;
      break;
    case Fault::Breakpoint:
      // Goes straight to HardFault, so no configurable fault's enable matters and HFSR shows
      // DEBUGEVT, not FORCED.
      e = exc::kHardFault;
      hfsr_bit = kHfsrDebugevt;
      break;
  }
  return take_sync(e, hfsr_bit);
}

// why must not be empty, because locked_up() tests this string.
Outcome Exceptions::lockup(std::string why) {
  lockup_ = std::move(why);
  return Outcome::Lockup;
}

// ---- reports

std::optional<Stacked> Exceptions::stacked() const {
  if (current() == 0) return std::nullopt;
  const std::uint32_t lr = cpu_.reg(Cpu::kLr);
  // Once the handler has reused LR for an ordinary address, the frame can no longer be found this
  // way.
  if ((lr & 0xffffff80u) != 0xffffff80u) return std::nullopt;
  const std::uint32_t sp = cpu_.special((lr & kExcReturnPsp) != 0 ? Special::Psp : Special::Msp);
  // Eight words are enough for both frame types, since the extended one begins with the basic one.
  std::uint32_t w[8];
  if (!cpu_.read_mem(sp, w, sizeof w)) return std::nullopt;
  return Stacked{w[6], w[5], w[7]};
}

namespace {

struct StatusBit {
  std::uint32_t bit;
  const char *name;
};
constexpr StatusBit kCfsrBits[] = {
    {kIaccviol, "MemManage IACCVIOL"},    {1u << 1, "MemManage DACCVIOL"},
    {1u << 3, "MemManage MUNSTKERR"},     {1u << 4, "MemManage MSTKERR"},
    {kIbuserr, "BusFault IBUSERR"},       {kPreciserr, "BusFault PRECISERR"},
    {1u << 10, "BusFault IMPRECISERR"},   {kUnstkerr, "BusFault UNSTKERR"},
    {kStkerr, "BusFault STKERR"},         {kUndefinstr, "UsageFault UNDEFINSTR"},
    {kInvstate, "UsageFault INVSTATE"},   {kInvpc, "UsageFault INVPC"},
    {kNocp, "UsageFault NOCP"},           {kStkof, "UsageFault STKOF"},
    {kUnaligned, "UsageFault UNALIGNED"}, {kDivbyzero, "UsageFault DIVBYZERO"},
};
constexpr StatusBit kHfsrBits[] = {
    {kHfsrVecttbl, "VECTTBL"}, {kHfsrForced, "FORCED"}, {kHfsrDebugevt, "DEBUGEVT"}};

}  // namespace

// HFSR names come before CFSR names. A data fault at 0x20090000 with BusFault disabled reads
// "HardFault (FORCED, BusFault PRECISERR at 0x20090000)" once the handler is entered.
std::string Exceptions::describe() const {
  std::string s = lockup_.empty() ? name(current()) : "lockup: " + lockup_;
  std::string bits;
  auto add = [&bits](const char *n) {
    if (!bits.empty()) bits += ", ";
    bits += n;
  };
  for (const StatusBit &b : kHfsrBits) {
    if ((hfsr_ & b.bit) != 0) add(b.name);
  }
  for (const StatusBit &b : kCfsrBits) {
    if ((cfsr_ & b.bit) != 0) add(b.name);
  }
  if ((cfsr_ & kBfarvalid) != 0) bits += " at " + hex(bfar_);
  if (!bits.empty()) s += " (" + bits + ")";
  return s;
}

std::string Exceptions::hex(std::uint32_t v) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s = "0x00000000";
  // Fills the digits from the right, low nibble first, over the zeros: 0x2a gives "0x0000002a".
  for (int i = 9; i >= 2; --i) {
    s[static_cast<std::size_t>(i)] = kDigits[v & 15u];
    v >>= 4;
  }
  return s;
}

std::string Exceptions::name(unsigned e) {
  switch (e) {
    case 0:
      return "thread mode";
    case 1:
      return "Reset";
    case exc::kNmi:
      return "NMI";
    case exc::kHardFault:
      return "HardFault";
    case exc::kMemManage:
      return "MemManage";
    case exc::kBusFault:
      return "BusFault";
    case exc::kUsageFault:
      return "UsageFault";
    case exc::kSecureFault:
      return "SecureFault";
    case exc::kSvCall:
      return "SVCall";
    case exc::kDebugMonitor:
      return "DebugMonitor";
    case exc::kPendSv:
      return "PendSV";
    case exc::kSysTick:
      return "SysTick";
    default:
      break;
  }
  if (e >= exc::kExternal0 && e < exc::kCount) return irq_name(e - exc::kExternal0);
  return "exception " + std::to_string(e);
}

std::string Exceptions::irq_name(unsigned line) {
  // The SDK's intctrl.h names, in line order.
  static const char *const kNames[irq::kLines] = {
      "TIMER0_IRQ_0",     "TIMER0_IRQ_1",  "TIMER0_IRQ_2",    "TIMER0_IRQ_3",    "TIMER1_IRQ_0",
      "TIMER1_IRQ_1",     "TIMER1_IRQ_2",  "TIMER1_IRQ_3",    "PWM_IRQ_WRAP_0",  "PWM_IRQ_WRAP_1",
      "DMA_IRQ_0",        "DMA_IRQ_1",     "DMA_IRQ_2",       "DMA_IRQ_3",       "USBCTRL_IRQ",
      "PIO0_IRQ_0",       "PIO0_IRQ_1",    "PIO1_IRQ_0",      "PIO1_IRQ_1",      "PIO2_IRQ_0",
      "PIO2_IRQ_1",       "IO_IRQ_BANK0",  "IO_IRQ_BANK0_NS", "IO_IRQ_QSPI",     "IO_IRQ_QSPI_NS",
      "SIO_IRQ_FIFO",     "SIO_IRQ_BELL",  "SIO_IRQ_FIFO_NS", "SIO_IRQ_BELL_NS", "SIO_IRQ_MTIMECMP",
      "CLOCKS_IRQ",       "SPI0_IRQ",      "SPI1_IRQ",        "UART0_IRQ",       "UART1_IRQ",
      "ADC_IRQ_FIFO",     "I2C0_IRQ",      "I2C1_IRQ",        "OTP_IRQ",         "TRNG_IRQ",
      "PROC0_IRQ_CTI",    "PROC1_IRQ_CTI", "PLL_SYS_IRQ",     "PLL_USB_IRQ",     "POWMAN_IRQ_POW",
      "POWMAN_IRQ_TIMER", "SPARE_IRQ_0",   "SPARE_IRQ_1",     "SPARE_IRQ_2",     "SPARE_IRQ_3",
      "SPARE_IRQ_4",      "SPARE_IRQ_5",
  };
  return line < irq::kLines ? kNames[line] : "IRQ " + std::to_string(line);
}

}  // namespace sim::core
