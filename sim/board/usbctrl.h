// USBCTRL: the USB controller's registers (USBCTRL_REGS) and its dual-port RAM (USBCTRL_DPRAM),
// on a board whose USB socket nothing is plugged into. What the SDK's pico2 build does to them:
// start-up powers the transceiver down (runtime_init_usb_power_down, SIE_CTRL still at its reset
// value); stdio_usb's tusb_init (tinyusb's rp2040 device port, which RP2350 uses too) clears the
// RAM, muxes the controller to the PHY, forces VBUS detect, enables the controller, its
// interrupts and the D+ pull-up. No host ever answers: no bus reset, no setup packet, no SOF, no
// transfer; SIE_STATUS never shows CONNECTED, tud_cdc_connected stays false and USB stdio's
// output goes nowhere, as on a board nobody opened.
//
// What the bus does with nobody on it is modelled: with the controller enabled in device mode,
// the PHY connected, VBUS detected and the pull-up on, the line sits in the J state; idle for
// 3 ms, the controller calls it suspended (SIE_STATUS.SUSPENDED) and INTR.DEV_SUSPEND is raised
// (tinyusb skips the event while not connected); the latch clears by a write of SUSPENDED's bit.
// Leaving that state is a change of suspend state too. USBCTRL_IRQ stays asserted while INTS is
// non-zero (a level).
//
// Status flags are written 1 to clear through any alias (tinyusb clears them through the CLR
// alias). An endpoint abort completes at once (nothing is in flight). Host mode and the
// registers only a host or the PHY's direct controls use are unmodelled.
#pragma once

#include <array>
#include <cstdint>

#include "board/clock.h"
#include "board/irq.h"
#include "board/register_block.h"
#include "board/scheduler.h"

namespace sim {

namespace usb_reg {
inline constexpr unsigned kIrq = 14;  // USBCTRL_IRQ

inline constexpr std::uint32_t kAddrEndp = 0x00;
inline constexpr std::uint32_t kMainCtrl = 0x40;
inline constexpr std::uint32_t kSofRd = 0x48;
inline constexpr std::uint32_t kSieCtrl = 0x4c;
inline constexpr std::uint32_t kSieStatus = 0x50;
inline constexpr std::uint32_t kBuffStatus = 0x58;
inline constexpr std::uint32_t kEpAbort = 0x60;
inline constexpr std::uint32_t kEpAbortDone = 0x64;
inline constexpr std::uint32_t kEpStallArm = 0x68;
inline constexpr std::uint32_t kUsbMuxing = 0x74;
inline constexpr std::uint32_t kUsbPwr = 0x78;
inline constexpr std::uint32_t kIntr = 0x8c;
inline constexpr std::uint32_t kInte = 0x90;
inline constexpr std::uint32_t kIntf = 0x94;
inline constexpr std::uint32_t kInts = 0x98;

// MAIN_CTRL
inline constexpr std::uint32_t kMainControllerEn = 1u << 0;
inline constexpr std::uint32_t kMainHostNdevice = 1u << 1;
inline constexpr std::uint32_t kMainPhyIso = 1u << 2;
inline constexpr std::uint32_t kMainCtrlBits = 0x80000007;
inline constexpr std::uint32_t kMainCtrlReset = kMainPhyIso;
// SIE_CTRL: RESET_BUS, RESUME, STOP_TRANS and START_TRANS clear themselves (read 0).
inline constexpr std::uint32_t kSieCtrlBits = 0xff0f8f4e;
inline constexpr std::uint32_t kSieCtrlReset = 0x8000;  // PULLDOWN_EN
inline constexpr std::uint32_t kSieTransceiverPd = 1u << 18;
inline constexpr std::uint32_t kSiePullupEn = 1u << 16;
// SIE_STATUS
inline constexpr std::uint32_t kStatusVbusDetected = 1u << 0;
inline constexpr std::uint32_t kStatusLineStateJ = 1u << 2;  // LINE_STATE (3:2) 0b01
inline constexpr std::uint32_t kStatusSuspended = 1u << 4;
inline constexpr std::uint32_t kStatusConnected = 1u << 16;
inline constexpr std::uint32_t kStatusWriteClear = 0xff8e1800;
// USB_MUXING, USB_PWR
inline constexpr std::uint32_t kMuxingBits = 0x8000001f;
inline constexpr std::uint32_t kMuxingToPhy = 1u << 0;
inline constexpr std::uint32_t kPwrBits = 0x3f;
inline constexpr std::uint32_t kPwrVbusDetect = 1u << 2;
inline constexpr std::uint32_t kPwrVbusDetectOverrideEn = 1u << 3;
// INTR, INTE, INTF, INTS
inline constexpr std::uint32_t kIntBits = 0xffffff;
inline constexpr std::uint32_t kIntBuffStatus = 1u << 4;
inline constexpr std::uint32_t kIntTransComplete = 1u << 3;
inline constexpr std::uint32_t kIntVbusDetect = 1u << 11;
inline constexpr std::uint32_t kIntBusReset = 1u << 12;
inline constexpr std::uint32_t kIntDevConnDis = 1u << 13;
inline constexpr std::uint32_t kIntDevSuspend = 1u << 14;
inline constexpr std::uint32_t kIntDevResumeFromHost = 1u << 15;
inline constexpr std::uint32_t kIntSetupReq = 1u << 16;
inline constexpr std::uint32_t kIntAbortDone = 1u << 18;
}  // namespace usb_reg

class UsbctrlRegs final : public RegisterBlock, public EventSource {
 public:
  // How long an idle bus lasts before the controller calls it suspended.
  static constexpr Time kSuspendNs = 3'000'000;

  UsbctrlRegs(const Clock &clock, Interrupts &irqs) : clock_(clock), irqs_(irqs) {}
  UsbctrlRegs(const UsbctrlRegs &) = delete;
  UsbctrlRegs &operator=(const UsbctrlRegs &) = delete;

  // The scheduler hears of the coming suspend from here on; the block joins it at its first
  // event.
  void attach(Scheduler &scheduler) { scheduler_ = &scheduler; }

  const char *name() const override { return "USBCTRL_REGS"; }
  // RESETS for the block (as rp2040_usb_init resets it): every register back to its reset value.
  void reset();
  std::uint32_t ints() const { return (intr() & inte_) | intf_; }
  // A handler has returned: the line is pending again while INTS is non-zero.
  void reassert_irqs() {
    if (ints() != 0) irqs_.pend(usb_reg::kIrq);
  }
  // The idle bus has lasted kSuspendNs.
  void on_event(Time now) override;

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &value) override;
  bool write_reg(std::uint32_t reg, const RegWrite &w) override;
  const char *reg_name(std::uint32_t reg) const override;

 private:
  std::uint32_t intr() const;
  std::uint32_t sie_status() const;
  bool vbus_detected() const;
  // The D+ pull-up holds an otherwise idle bus in J, seen by an enabled device controller.
  bool bus_idle() const;
  // After a write: the suspend timer follows the bus, the line follows INTS.
  void changed(std::uint32_t ints_before);
  void set_suspended(bool on);

  const Clock &clock_;
  Interrupts &irqs_;
  Scheduler *scheduler_ = nullptr;
  bool joined_ = false;
  Scheduler::Id id_ = 0;

  std::uint32_t addr_endp_ = 0;
  std::uint32_t main_ctrl_ = usb_reg::kMainCtrlReset;
  std::uint32_t sie_ctrl_ = usb_reg::kSieCtrlReset;
  std::uint32_t status_flags_ = 0;  // SIE_STATUS's write-1-to-clear flags (no host sets any)
  std::uint32_t ep_abort_ = 0;
  std::uint32_t ep_abort_done_ = 0;
  std::uint32_t ep_stall_arm_ = 0;
  std::uint32_t muxing_ = usb_reg::kMuxingToPhy;
  std::uint32_t pwr_ = 0;
  std::uint32_t inte_ = 0;
  std::uint32_t intf_ = 0;
  bool suspended_ = false;
  bool suspend_changed_ = false;  // DEV_SUSPEND's latch
  Time idle_since_ = kNever;      // when the bus last became idle; kNever while it is not
};

// The 4 KiB of dual-port RAM: the setup packet, the endpoint and buffer controls and the data
// buffers, as plain memory (no host reads or fills it). Word accesses through the face; the
// bytes themselves for a bus that maps the RAM directly. The atomic aliases are not decoded
// here: an aliased write is unmodelled.
class UsbctrlDpram final : public RegisterBlock {
 public:
  static constexpr std::uint32_t kBytes = 0x1000;

  const char *name() const override { return "USBCTRL_DPRAM"; }
  std::uint8_t *bytes() { return bytes_.data(); }
  const std::uint8_t *bytes() const { return bytes_.data(); }

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &value) override;
  bool write_reg(std::uint32_t reg, const RegWrite &w) override;

 private:
  alignas(4096) std::array<std::uint8_t, kBytes> bytes_{};
};

}  // namespace sim
