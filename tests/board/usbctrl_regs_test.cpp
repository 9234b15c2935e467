// USBCTRL_REGS and USBCTRL_DPRAM through their register faces, with no host attached: the
// start-up power-down, tinyusb's device set-up, the bus going idle and suspended 3 ms after the
// pull-up with VBUS forced (the interrupt tinyusb meets and clears), what stays off without a
// host (CONNECTED, setup, bus reset, buffers), the interrupt registers and the line as a level.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "board/usbctrl.h"
#include "chip_regs.h"

namespace {

using chipregs::kClr;
using chipregs::kSet;
using chipregs::UnmodelledCase;
using sim::Time;

constexpr Time kMs = 1'000'000;
constexpr unsigned kLine = 14;  // USBCTRL_IRQ

constexpr std::uint32_t kAddrEndp = 0x00, kMainCtrl = 0x40, kSofRd = 0x48, kSieCtrl = 0x4c,
                        kSieStatus = 0x50, kBuffStatus = 0x58, kEpAbort = 0x60, kEpAbortDone = 0x64,
                        kEpStallArm = 0x68, kMuxing = 0x74, kPwr = 0x78, kIntr = 0x8c, kInte = 0x90,
                        kIntf = 0x94, kInts = 0x98;
// SIE_CTRL
constexpr std::uint32_t kTransceiverPd = 1u << 18, kPullupEn = 1u << 16, kEp0Int1Buf = 1u << 29;
// SIE_STATUS
constexpr std::uint32_t kVbusDetected = 1, kLineJ = 1u << 2, kSuspended = 1u << 4,
                        kConnected = 1u << 16, kSetupRec = 1u << 17, kBusReset = 1u << 19;
// INTR and its kin
constexpr std::uint32_t kIntBuffStatus = 1u << 4, kIntVbusDetect = 1u << 11,
                        kIntBusReset = 1u << 12, kIntDevSuspend = 1u << 14, kIntResume = 1u << 15,
                        kIntSetupReq = 1u << 16, kIntAbortDone = 1u << 18;
// What dcd_init enables.
constexpr std::uint32_t kTinyusbInte =
    kIntBuffStatus | kIntBusReset | kIntSetupReq | kIntDevSuspend | kIntResume;

// One step: time moves to x ns; register x (alias included) is written y, or reads y in the
// bits of mask; the line is pending (y 1) or not; or a handler returns (its pending bit taken).
struct Step {
  enum Op { At, Write, Read, Pending, Returns } op;
  std::uint64_t x;
  std::uint32_t y;
  std::uint32_t mask;
};

Step at(Time t) {
  return {Step::At, t, 0, 0};
}
Step wr(std::uint32_t offset, std::uint32_t v) {
  return {Step::Write, offset, v, 0};
}
Step rd(std::uint32_t offset, std::uint32_t v, std::uint32_t mask = ~std::uint32_t{0}) {
  return {Step::Read, offset, v, mask};
}
Step pending(bool is) {
  return {Step::Pending, kLine, is ? 1u : 0u, 0};
}
Step returns() {
  return {Step::Returns, kLine, 0, 0};
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What runtime_init_usb_power_down and then tusb_init's dcd_init write, in order.
const std::vector<Step> kPowerDown = {wr(kSieCtrl | kSet, kTransceiverPd)};
const std::vector<Step> kTudInit = {
    wr(kMuxing, 0x9),  // TO_PHY | SOFTCON
    wr(kPwr, 0xc),     // VBUS_DETECT | VBUS_DETECT_OVERRIDE_EN
    wr(kMainCtrl, 1),  // CONTROLLER_EN
    wr(kSieCtrl, kEp0Int1Buf),
    wr(kInte, kTinyusbInte),
    wr(kSieCtrl | kSet, kPullupEn),
};

struct UsbCase {
  const char *name;
  std::vector<Step> steps;
};

void PrintTo(const UsbCase &c, std::ostream *os) {
  *os << c.name;
}

// The block on its own clock, lines and scheduler, time moved from event to event.
struct UsbBlock {
  UsbBlock() : regs(clock, irqs) { regs.attach(scheduler); }

  void to(Time t) {
    while (scheduler.next() <= t) {
      clock.move_to(scheduler.next());
      scheduler.run_due(clock.now());
    }
    clock.move_to(t);
  }

  void run(const std::vector<Step> &steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const Step &s = steps[i];
      const auto offset = static_cast<std::uint32_t>(s.x);
      switch (s.op) {
        case Step::At:
          to(s.x);
          break;
        case Step::Write:
          regs.write(offset, s.y);
          break;
        case Step::Read:
          EXPECT_EQ(regs.read(offset) & s.mask, s.y & s.mask)
              << "step " << i << ": read of 0x" << std::hex << offset;
          break;
        case Step::Pending:
          EXPECT_EQ(irqs.pending(kLine), s.y != 0) << "step " << i;
          break;
        case Step::Returns:
          irqs.clear(kLine);
          regs.reassert_irqs();
          break;
      }
    }
  }

  sim::Clock clock;
  sim::Interrupts irqs;
  sim::Scheduler scheduler;
  sim::UsbctrlRegs regs;
};

class UsbctrlRegs : public ::testing::TestWithParam<UsbCase> {};

TEST_P(UsbctrlRegs, BehaveAsWithNoHost) {
  UsbBlock b;
  b.run(GetParam().steps);
}

INSTANTIATE_TEST_SUITE_P(
    Usbctrl, UsbctrlRegs,
    ::testing::ValuesIn(std::vector<UsbCase>{
        // ---- reset and start-up
        {"ResetValues",
         {rd(kMainCtrl, 0x4), rd(kSieCtrl, 0x8000), rd(kMuxing, 0x1), rd(kPwr, 0),
          rd(kSieStatus, 0), rd(kIntr, 0), rd(kInts, 0), rd(kAddrEndp, 0), rd(kSofRd, 0)}},
        {"StartupPowersTheTransceiverDown", kPowerDown + std::vector<Step>{rd(kSieCtrl, 0x48000)}},
        // ---- tinyusb's set-up, and the idle bus
        {"TudInitLeavesTheBusIdleInJ",
         kPowerDown + kTudInit +
             std::vector<Step>{rd(kMainCtrl, 1), rd(kSieCtrl, kEp0Int1Buf | kPullupEn),
                               rd(kSieStatus, kVbusDetected | kLineJ), rd(kIntr, kIntVbusDetect),
                               rd(kInts, 0), pending(false)}},
        {"IdleFor3MsIsSuspended",
         kTudInit + std::vector<Step>{at(3 * kMs - 1), rd(kSieStatus, 0, kSuspended),
                                      pending(false), at(3 * kMs),
                                      rd(kSieStatus, kVbusDetected | kLineJ | kSuspended),
                                      rd(kInts, kIntDevSuspend), pending(true)}},
        {"SuspendClearedTheWayTinyusbDoes",
         kTudInit + std::vector<Step>{at(5 * kMs), wr(kSieStatus | kClr, kSuspended), rd(kInts, 0),
                                      returns(), pending(false),
                                      rd(kSieStatus, kSuspended, kSuspended), at(50 * kMs),
                                      rd(kInts, 0)}},
        {"SuspendHeldWhileNotCleared",
         kTudInit + std::vector<Step>{at(4 * kMs), returns(), pending(true)}},
        {"NeverConnectedNorReset",
         kTudInit + std::vector<Step>{at(100 * kMs),
                                      rd(kSieStatus, 0, kConnected | kSetupRec | kBusReset),
                                      rd(kIntr, 0, kIntSetupReq | kIntBusReset | kIntBuffStatus),
                                      rd(kBuffStatus, 0), rd(kSofRd, 0)}},
        {"PullupOffEndsTheSuspend",
         kTudInit + std::vector<Step>{at(3 * kMs), wr(kSieStatus, kSuspended),
                                      wr(kSieCtrl | kClr, kPullupEn), rd(kSieStatus, kVbusDetected),
                                      rd(kInts, kIntDevSuspend)}},
        {"PullupAgainStartsAnother3Ms",
         kTudInit + std::vector<Step>{at(1 * kMs), wr(kSieCtrl | kClr, kPullupEn), at(2 * kMs),
                                      wr(kSieCtrl | kSet, kPullupEn), at(4 * kMs + 999'999),
                                      rd(kSieStatus, 0, kSuspended), at(5 * kMs),
                                      rd(kSieStatus, kSuspended, kSuspended)}},
        {"NoSuspendWithoutVbus",
         kTudInit + std::vector<Step>{wr(kPwr, 0), at(10 * kMs), rd(kSieStatus, kLineJ),
                                      rd(kIntr, 0), pending(false)}},
        {"NoSuspendWithTheTransceiverDown",
         kTudInit + std::vector<Step>{wr(kSieCtrl | kSet, kTransceiverPd), at(10 * kMs),
                                      rd(kSieStatus, kVbusDetected), pending(false)}},
        {"NoSuspendWhileThePhyIsIsolated",
         kTudInit + std::vector<Step>{wr(kMainCtrl | kSet, 0x4), at(10 * kMs),
                                      rd(kSieStatus, kVbusDetected), pending(false)}},
        // ---- interrupt registers
        {"IntfForcesTheLine",
         {wr(kIntf, kIntSetupReq), rd(kInts, kIntSetupReq), pending(true), returns(), pending(true),
          wr(kIntf, 0), returns(), pending(false)}},
        {"InteMasksIntr", {wr(kPwr, 0xc), rd(kIntr, kIntVbusDetect), rd(kInts, 0)}},
        {"VbusDetectInterruptWhenEnabled",
         {wr(kInte, kIntVbusDetect), wr(kPwr, 0xc), rd(kInts, kIntVbusDetect), pending(true)}},
        // ---- endpoint controls
        {"AbortCompletesAtOnce",
         {wr(kInte, kIntAbortDone), wr(kEpAbort | kSet, 0x3), rd(kEpAbortDone, 0x3),
          rd(kInts, kIntAbortDone), wr(kEpAbortDone | kClr, 0x3), rd(kEpAbortDone, 0),
          wr(kEpAbort | kClr, 0x3), rd(kEpAbort, 0), rd(kInts, 0)}},
        {"DeviceAddressAndStallArmKeepTheirBits",
         {wr(kAddrEndp, 0xffffffff), wr(kEpStallArm, 0xff), rd(kAddrEndp, 0x000f007f),
          rd(kEpStallArm, 0x3)}},
        {"SelfClearingSieCtrlBitsReadZero",
         {wr(kSieCtrl, 0x3011 | kPullupEn), rd(kSieCtrl, kPullupEn)}},
    }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(UsbctrlReset, ReturnsToResetAndCancelsTheSuspend) {
  UsbBlock b;
  b.run(kTudInit + std::vector<Step>{at(1 * kMs)});
  b.regs.reset();
  b.run({rd(kMainCtrl, 0x4), rd(kSieCtrl, 0x8000), rd(kMuxing, 1), rd(kPwr, 0), rd(kInte, 0),
         at(10 * kMs), rd(kSieStatus, 0), rd(kIntr, 0)});
}

class UsbctrlUnmodelled : public ::testing::TestWithParam<UnmodelledCase> {};

TEST_P(UsbctrlUnmodelled, Throws) {
  UsbBlock b;
  chipregs::check_unmodelled(b.regs, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Usbctrl, UsbctrlUnmodelled,
                         ::testing::ValuesIn(std::vector<UnmodelledCase>{
                             {"HostMode", kMainCtrl, true, 0x3, "MAIN_CTRL"},
                             {"HostInterruptEndpoint", 0x04, false, 0, "ADDR_ENDP1"},
                             {"NakPoll", 0x6c, false, 0, "NAK_POLL"},
                             {"SofWrite", 0x44, true, 1, "SOF_WR"},
                             {"PhyDirect", 0x7c, true, 0, "USBPHY_DIRECT"},
                             {"PastTheBlock", 0x118, false, 0, "+0x118"},
                         }),
                         chipregs::unmodelled_name);

TEST(UsbctrlUnmodelledHostMode, LeavesTheDeviceSetUp) {
  UsbBlock b;
  b.regs.write(kMainCtrl, 1);
  EXPECT_THROW(b.regs.write(kMainCtrl | kSet, 0x2), sim::UnmodelledAccess);
  EXPECT_EQ(b.regs.read(kMainCtrl), 1u);
}

TEST(UsbctrlDpram, WordsAreTheLittleEndianBytes) {
  sim::UsbctrlDpram d;
  d.write(0x080, 0x12345678);  // EP0 IN buffer control
  d.write(0xffc, 0xa5a5a5a5);
  EXPECT_EQ(d.read(0x080), 0x12345678u);
  EXPECT_EQ(d.bytes()[0x080], 0x78);
  EXPECT_EQ(d.bytes()[0x083], 0x12);
  std::memset(d.bytes() + 0x100, 0, 8);
  d.bytes()[0x101] = 0xab;
  EXPECT_EQ(d.read(0x100), 0x0000ab00u);
  EXPECT_EQ(d.read(0xffc), 0xa5a5a5a5u);
}

TEST(UsbctrlDpram, AliasedWriteIsUnmodelled) {
  sim::UsbctrlDpram d;
  chipregs::check_unmodelled(d, {"SetAlias", 0x080 | kSet, true, 1, "+0x080"});
}

}  // namespace
