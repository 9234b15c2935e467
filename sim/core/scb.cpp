/*
 * Answers the firmware's reads and writes of the system control registers by offset. What bears on
 * exceptions (priorities, pending bits, the vector table address) lives in the shared Exceptions
 * object and is passed through, while the remaining registers are constants or plain fields here.
 * read() and write() both take the SHPR range first, through one table, then switch on the offset.
 * A false return means the offset, or the value written, is not served, and nothing has been
 * changed by then.
 */
#include "core/scb.h"

namespace sim::core {

namespace {

constexpr std::uint32_t kIctr = 0xe004;
constexpr std::uint32_t kActlr = 0xe008;
constexpr std::uint32_t kCpuid = 0xed00;
constexpr std::uint32_t kIcsr = 0xed04;
constexpr std::uint32_t kVtor = 0xed08;
constexpr std::uint32_t kAircr = 0xed0c;
constexpr std::uint32_t kScr = 0xed10;
constexpr std::uint32_t kCcr = 0xed14;
constexpr std::uint32_t kShpr1 = 0xed18;
constexpr std::uint32_t kShpr3 = 0xed20;
constexpr std::uint32_t kShcsr = 0xed24;
constexpr std::uint32_t kCfsr = 0xed28;
constexpr std::uint32_t kHfsr = 0xed2c;
constexpr std::uint32_t kDfsr = 0xed30;
constexpr std::uint32_t kMmfar = 0xed34;
constexpr std::uint32_t kBfar = 0xed38;
constexpr std::uint32_t kCpacr = 0xed88;
constexpr std::uint32_t kNsacr = 0xed8c;

constexpr std::uint32_t kCpuidValue = 0x411fd210;  // Arm Cortex-M33 r1p0
constexpr std::uint32_t kIctrValue = 1;            // up to 64 lines

// ICSR
constexpr std::uint32_t kPendNmiSet = 1u << 31;
constexpr std::uint32_t kPendNmiClr = 1u << 30;
constexpr std::uint32_t kPendSvSet = 1u << 28;
constexpr std::uint32_t kPendSvClr = 1u << 27;
constexpr std::uint32_t kPendStSet = 1u << 26;
constexpr std::uint32_t kPendStClr = 1u << 25;
constexpr std::uint32_t kIsrPending = 1u << 22;
constexpr std::uint32_t kRetToBase = 1u << 11;

// AIRCR
constexpr std::uint32_t kVectKey = 0x05fau;
// Reads carry this in place of the key, so a value read from AIRCR and written straight back is
// ignored: the top half must be replaced by kVectKey first.
constexpr std::uint32_t kVectKeyStat = 0xfa05u;
constexpr std::uint32_t kSysResetReq = 1u << 2;
constexpr std::uint32_t kSysResetReqS = 1u << 3;
constexpr std::uint32_t kBfhfnmins = 1u << 13;
constexpr std::uint32_t kPris = 1u << 14;

// CCR: what the firmware may set here with no effect on unicorn's own checks. DIV_0_TRP and
// UNALIGN_TRP change what traps, which unicorn decides from its own copy.
constexpr std::uint32_t kCcrWritable = 1u << 1 | 1u << 8 | 1u << 10 | 7u << 16;
// Bits 0 and 9 read as ones whatever is written; ccr_ starts at the same 0x201 in scb.h, so the
// two must change together.
constexpr std::uint32_t kCcrFixed = 0x201;

// The system exceptions each SHPR byte holds (0: reserved, reads as zero).
constexpr unsigned kShprException[3][4] = {
    {exc::kMemManage, exc::kBusFault, exc::kUsageFault, exc::kSecureFault},
    {0, 0, 0, exc::kSvCall},
    {exc::kDebugMonitor, 0, exc::kPendSv, exc::kSysTick},
};

}  // namespace

bool Scb::read(std::uint32_t offset, std::uint32_t &value) const {
  if (offset >= kShpr1 && offset <= kShpr3) {
    value = 0;
    for (unsigned i = 0; i < 4; ++i) {
      const unsigned e = kShprException[(offset - kShpr1) / 4][i];
      // Byte i of the word belongs to column i of the table: at 0xed20, row 2, a SysTick priority
      // of 0x40 contributes 0x40000000.
      if (e != 0) value |= std::uint32_t{exc_.priority(e)} << (8 * i);
    }
    return true;
  }
  switch (offset) {
    case kIctr:
      value = kIctrValue;
      return true;
    case kActlr:
      value = actlr_;
      return true;
    case kCpuid:
      value = kCpuidValue;
      return true;
    case kIcsr: {
      value = exc_.current();
      const unsigned pending = exc_.highest_pending();
      // Nine bits from bit 12: SysTick, exception 15, adds 0xf000 when it is the highest pending.
      value |= (pending & 0x1ffu) << 12;
      // Only lines below irq::kLines count here, and the shift needs kLines to stay under 64.
      if ((exc_.lines().pending_mask() & ((std::uint64_t{1} << irq::kLines) - 1)) != 0) {
        value |= kIsrPending;
      }
      if (exc_.one_active()) value |= kRetToBase;
      if (exc_.pending(exc::kNmi)) value |= kPendNmiSet;
      if (exc_.pending(exc::kPendSv)) value |= kPendSvSet;
      if (exc_.pending(exc::kSysTick)) value |= kPendStSet;
      return true;
    }
    case kVtor:
      value = exc_.vtor();
      return true;
    case kAircr:
      value = kVectKeyStat << 16 | exc_.prigroup() << 8 | aircr_;
      return true;
    case kScr:
      value = exc_.scr();
      return true;
    case kCcr:
      value = ccr_;
      return true;
    case kShcsr:
      value = exc_.shcsr();
      return true;
    case kCfsr:
      value = exc_.cfsr();
      return true;
    case kHfsr:
      value = exc_.hfsr();
      return true;
    case kDfsr:
      value = dfsr_;
      return true;
    case kMmfar:
      value = exc_.mmfar();
      return true;
    case kBfar:
      value = exc_.bfar();
      return true;
    case kCpacr:
      value = cpacr_;
      return true;
    case kNsacr:
      value = nsacr_;
      return true;
    default:
      return false;
  }
}

bool Scb::write(std::uint32_t offset, std::uint32_t value) {
  if (offset >= kShpr1 && offset <= kShpr3) {
    for (unsigned i = 0; i < 4; ++i) {
      const unsigned e = kShprException[(offset - kShpr1) / 4][i];
      if (e != 0) exc_.set_priority(e, static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return true;
  }
  switch (offset) {
    case kIctr:
    case kCpuid:
      return true;  // read-only
    case kActlr:
      actlr_ = value;  // EXTEXCLALL and the like: no effect on a single emulated core
      return true;
    case kIcsr:
      if ((value & kPendNmiSet) != 0) exc_.set_pending(exc::kNmi, true);
      // Each clear follows its set, so when a write carries both bits the clear is applied last.
      if ((value & kPendNmiClr) != 0) exc_.set_pending(exc::kNmi, false);
      if ((value & kPendSvSet) != 0) exc_.set_pending(exc::kPendSv, true);
      if ((value & kPendSvClr) != 0) exc_.set_pending(exc::kPendSv, false);
      if ((value & kPendStSet) != 0) exc_.set_pending(exc::kSysTick, true);
      if ((value & kPendStClr) != 0) exc_.set_pending(exc::kSysTick, false);
      return true;
    case kVtor:
      exc_.set_vtor(value);
      return true;
    case kAircr:
      if ((value >> 16) != kVectKey) return true;  // a write without the key is ignored
      // Faults and NMI given to Non-secure state would need a Non-secure world.
      if ((value & kBfhfnmins) != 0) return false;
      exc_.set_prigroup((value >> 8) & 7u);
      // SYSRESETREQ is acted on below but not stored, so it never reads back: 0x05fa0304 sets
      // priority group 3, leaves aircr_ zero and asks for a reset.
      aircr_ = value & (kSysResetReqS | kPris);
      if ((value & kSysResetReq) != 0 && reset_) reset_();
      return true;
    case kScr:
      exc_.set_scr(value);
      return true;
    case kCcr:
      // One bit outside the two masks refuses the whole write: 0x211 has bit 4 and leaves ccr_ as
      // it was. The fixed bits are let through, so a value read can be written back.
      if ((value & ~(kCcrWritable | kCcrFixed)) != 0) return false;
      ccr_ = (value & kCcrWritable) | kCcrFixed;
      return true;
    case kShcsr:
      exc_.write_shcsr(value);
      return true;
    case kCfsr:
      exc_.clear_cfsr(value);
      return true;
    case kHfsr:
      exc_.clear_hfsr(value);
      return true;
    case kDfsr:
      dfsr_ &= ~value;
      return true;
    case kMmfar:
      exc_.set_mmfar(value);
      return true;
    case kBfar:
      exc_.set_bfar(value);
      return true;
    case kCpacr:
      // Other bits are dropped without refusal: 0xffffffff reads back as 0x00f0ffff, and cpacr()
      // gives the same.
      cpacr_ = value & 0x00f0ffffu;  // CP0-7, CP10, CP11
      return true;
    case kNsacr:
      // One bit a coprocessor here, against two in CPACR: bits 0-7, 10 and 11.
      nsacr_ = value & 0x0cffu;
      return true;
    default:
      return false;
  }
}

}  // namespace sim::core
