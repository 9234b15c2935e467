#include "board/usbctrl.h"

#include <cstring>

#include "board/reg_names.h"

namespace sim {

using namespace usb_reg;

namespace {

constexpr RegName kNames[] = {
    {0x00, "ADDR_ENDP"},
    {0x04, "ADDR_ENDP1"},
    {0x08, "ADDR_ENDP2"},
    {0x0c, "ADDR_ENDP3"},
    {0x10, "ADDR_ENDP4"},
    {0x14, "ADDR_ENDP5"},
    {0x18, "ADDR_ENDP6"},
    {0x1c, "ADDR_ENDP7"},
    {0x20, "ADDR_ENDP8"},
    {0x24, "ADDR_ENDP9"},
    {0x28, "ADDR_ENDP10"},
    {0x2c, "ADDR_ENDP11"},
    {0x30, "ADDR_ENDP12"},
    {0x34, "ADDR_ENDP13"},
    {0x38, "ADDR_ENDP14"},
    {0x3c, "ADDR_ENDP15"},
    {0x40, "MAIN_CTRL"},
    {0x44, "SOF_WR"},
    {0x48, "SOF_RD"},
    {0x4c, "SIE_CTRL"},
    {0x50, "SIE_STATUS"},
    {0x54, "INT_EP_CTRL"},
    {0x58, "BUFF_STATUS"},
    {0x5c, "BUFF_CPU_SHOULD_HANDLE"},
    {0x60, "EP_ABORT"},
    {0x64, "EP_ABORT_DONE"},
    {0x68, "EP_STALL_ARM"},
    {0x6c, "NAK_POLL"},
    {0x70, "EP_STATUS_STALL_NAK"},
    {0x74, "USB_MUXING"},
    {0x78, "USB_PWR"},
    {0x7c, "USBPHY_DIRECT"},
    {0x80, "USBPHY_DIRECT_OVERRIDE"},
    {0x84, "USBPHY_TRIM"},
    {0x88, "LINESTATE_TUNING"},
    {0x8c, "INTR"},
    {0x90, "INTE"},
    {0x94, "INTF"},
    {0x98, "INTS"},
    {0x100, "SOF_TIMESTAMP_RAW"},
    {0x104, "SOF_TIMESTAMP_LAST"},
    {0x108, "SM_STATE"},
    {0x10c, "EP_TX_ERROR"},
    {0x110, "EP_RX_ERROR"},
    {0x114, "DEV_SM_WATCHDOG"},
};

constexpr std::uint32_t kAddrEndpBits = 0x000f007f;  // ENDPOINT (19:16), ADDRESS (6:0)
constexpr std::uint32_t kEpStallArmBits = 0x3;

// Status flags and the interrupts they raise.
struct FlagIrq {
  std::uint32_t flag;
  std::uint32_t irq;
};
constexpr FlagIrq kFlagIrqs[] = {
    {1u << 19, kIntBusReset},
    {1u << 18, kIntTransComplete},
    {1u << 17, kIntSetupReq},
    {1u << 11, kIntDevResumeFromHost},
};

}  // namespace

void UsbctrlRegs::reset() {
  const std::uint32_t before = ints();
  addr_endp_ = 0;
  main_ctrl_ = kMainCtrlReset;
  sie_ctrl_ = kSieCtrlReset;
  status_flags_ = 0;
  ep_abort_ = ep_abort_done_ = ep_stall_arm_ = 0;
  muxing_ = kMuxingToPhy;
  pwr_ = inte_ = intf_ = 0;
  suspended_ = suspend_changed_ = false;
  idle_since_ = kNever;
  changed(before);
}

bool UsbctrlRegs::vbus_detected() const {
  // No cable: VBUS is seen only when forced.
  return (pwr_ & kPwrVbusDetectOverrideEn) != 0 && (pwr_ & kPwrVbusDetect) != 0;
}

bool UsbctrlRegs::bus_idle() const {
  const bool device =
      (main_ctrl_ & (kMainControllerEn | kMainHostNdevice | kMainPhyIso)) == kMainControllerEn;
  const bool phy = (muxing_ & kMuxingToPhy) != 0 && (sie_ctrl_ & kSieTransceiverPd) == 0;
  return device && phy && vbus_detected() && (sie_ctrl_ & kSiePullupEn) != 0;
}

std::uint32_t UsbctrlRegs::sie_status() const {
  std::uint32_t s = status_flags_;
  if (vbus_detected()) s |= kStatusVbusDetected;
  const bool phy = (muxing_ & kMuxingToPhy) != 0 && (sie_ctrl_ & kSieTransceiverPd) == 0 &&
                   (main_ctrl_ & kMainPhyIso) == 0;
  if (phy && (sie_ctrl_ & kSiePullupEn) != 0) s |= kStatusLineStateJ;
  if (suspended_) s |= kStatusSuspended;
  return s;
}

std::uint32_t UsbctrlRegs::intr() const {
  std::uint32_t i = 0;
  for (const FlagIrq &f : kFlagIrqs) {
    if ((status_flags_ & f.flag) != 0) i |= f.irq;
  }
  if (vbus_detected()) i |= kIntVbusDetect;
  if (suspend_changed_) i |= kIntDevSuspend;
  if (ep_abort_done_ != 0) i |= kIntAbortDone;
  return i;
}

void UsbctrlRegs::set_suspended(bool on) {
  if (suspended_ == on) return;
  suspended_ = on;
  suspend_changed_ = true;
}

void UsbctrlRegs::changed(std::uint32_t ints_before) {
  const Time now = clock_.now();
  if (!bus_idle()) {
    idle_since_ = kNever;
    set_suspended(false);
  } else if (idle_since_ == kNever) {
    idle_since_ = now;
  }
  const bool waiting = idle_since_ != kNever && !suspended_;
  if (scheduler_ != nullptr && (joined_ || waiting)) {
    if (!joined_) id_ = scheduler_->add(this);
    joined_ = true;
    scheduler_->schedule(id_, waiting ? idle_since_ + kSuspendNs : kNever);
  }
  if ((ints() & ~ints_before) != 0) irqs_.pend(kIrq);
}

void UsbctrlRegs::on_event(Time now) {
  const std::uint32_t before = ints();
  if (idle_since_ != kNever && now >= idle_since_ + kSuspendNs) set_suspended(true);
  changed(before);
}

bool UsbctrlRegs::read_reg(std::uint32_t reg, std::uint32_t &value) {
  switch (reg) {
    case kAddrEndp:
      value = addr_endp_;
      return true;
    case kMainCtrl:
      value = main_ctrl_;
      return true;
    case kSofRd:
      value = 0;  // no host: no frame ever received
      return true;
    case kSieCtrl:
      value = sie_ctrl_;
      return true;
    case kSieStatus:
      value = sie_status();
      return true;
    case kBuffStatus:
      value = 0;
      return true;
    case kEpAbort:
      value = ep_abort_;
      return true;
    case kEpAbortDone:
      value = ep_abort_done_;
      return true;
    case kEpStallArm:
      value = ep_stall_arm_;
      return true;
    case kUsbMuxing:
      value = muxing_;
      return true;
    case kUsbPwr:
      value = pwr_;
      return true;
    case kIntr:
      value = intr();
      return true;
    case kInte:
      value = inte_;
      return true;
    case kIntf:
      value = intf_;
      return true;
    case kInts:
      value = ints();
      return true;
    default:
      return false;
  }
}

bool UsbctrlRegs::write_reg(std::uint32_t reg, const RegWrite &w) {
  const std::uint32_t before = ints();
  switch (reg) {
    case kAddrEndp:
      addr_endp_ = w.apply(addr_endp_) & kAddrEndpBits;
      return true;
    case kMainCtrl: {
      const std::uint32_t v = w.apply(main_ctrl_) & kMainCtrlBits;
      if ((v & kMainHostNdevice) != 0) return false;  // host mode
      main_ctrl_ = v;
      break;
    }
    case kSieCtrl:
      sie_ctrl_ = w.apply(sie_ctrl_) & kSieCtrlBits;
      break;
    case kSieStatus:
      status_flags_ &= ~(w.value & kStatusWriteClear);
      if ((w.value & kStatusSuspended) != 0) suspend_changed_ = false;
      break;
    case kBuffStatus:
    case kSofRd:
    case kIntr:
    case kInts:
      return true;  // nothing set to clear; read-only
    case kEpAbort: {
      const std::uint32_t was = ep_abort_;
      ep_abort_ = w.apply(ep_abort_);
      ep_abort_done_ |= ep_abort_ & ~was;  // nothing in flight: done at once
      break;
    }
    case kEpAbortDone:
      ep_abort_done_ &= ~w.value;
      break;
    case kEpStallArm:
      ep_stall_arm_ = w.apply(ep_stall_arm_) & kEpStallArmBits;
      return true;
    case kUsbMuxing:
      muxing_ = w.apply(muxing_) & kMuxingBits;
      break;
    case kUsbPwr:
      pwr_ = w.apply(pwr_) & kPwrBits;
      break;
    case kInte:
      inte_ = w.apply(inte_) & kIntBits;
      break;
    case kIntf:
      intf_ = w.apply(intf_) & kIntBits;
      break;
    default:
      return false;
  }
  changed(before);
  return true;
}

const char *UsbctrlRegs::reg_name(std::uint32_t reg) const {
  return find_reg_name(kNames, reg);
}

bool UsbctrlDpram::read_reg(std::uint32_t reg, std::uint32_t &value) {
  std::memcpy(&value, bytes_.data() + reg, 4);
  return true;
}

bool UsbctrlDpram::write_reg(std::uint32_t reg, const RegWrite &w) {
  if (w.alias != Alias::Normal) return false;
  std::memcpy(bytes_.data() + reg, &w.value, 4);
  return true;
}

}  // namespace sim
