// The SoC's own blocks that the SDK's start-up and common modules reach besides the board's
// peripherals and the reset, clock and power tree: identity, boot RAM, the power manager, access
// control, OTP, the flash interface and USB, each at its base address (beside it). The host build
// never reaches them; the emulated core's bus maps each through its register face (OTP's data
// windows through Otp::read_data, the XIP cache's maintenance window through XipCtrl::maintain;
// USB's RAM may be mapped as plain memory over UsbctrlDpram::bytes()).
#pragma once

#include "board/accessctrl.h"
#include "board/bootram.h"
#include "board/clock.h"
#include "board/irq.h"
#include "board/otp.h"
#include "board/pads_qspi.h"
#include "board/powman.h"
#include "board/qmi.h"
#include "board/scheduler.h"
#include "board/syscfg.h"
#include "board/sysinfo.h"
#include "board/usbctrl.h"
#include "board/xip_ctrl.h"

namespace sim {

class SocBlocks {
 public:
  // Time is clock's; USBCTRL raises USBCTRL_IRQ on irqs and offers its events (the idle bus's
  // suspend) to scheduler, joining it only once it has one: the host build, which never
  // reaches these blocks, keeps its scheduler as it was.
  SocBlocks(const Clock &clock, Interrupts &irqs, Scheduler &scheduler)
      : usbctrl_regs_(clock, irqs) {
    usbctrl_regs_.attach(scheduler);
  }
  SocBlocks(const SocBlocks &) = delete;
  SocBlocks &operator=(const SocBlocks &) = delete;

  Sysinfo &sysinfo() { return sysinfo_; }           // 0x40000000
  Syscfg &syscfg() { return syscfg_; }              // 0x40008000
  PadsQspi &pads_qspi() { return pads_qspi_; }      // 0x40040000
  Accessctrl &accessctrl() { return accessctrl_; }  // 0x40060000
  XipCtrl &xip_ctrl() { return xip_ctrl_; }         // 0x400c8000; maintenance 0x18000000
  Qmi &qmi() { return qmi_; }                       // 0x400d0000 (XIP_QMI)
  Bootram &bootram() { return bootram_; }           // 0x400e0000
  Powman &powman() { return powman_; }              // 0x40100000
  Otp &otp() { return otp_; }  // 0x40120000; data windows 0x40130000-0x4013ffff
  UsbctrlDpram &usbctrl_dpram() { return usbctrl_dpram_; }  // 0x50100000
  UsbctrlRegs &usbctrl_regs() { return usbctrl_regs_; }     // 0x50110000

 private:
  Sysinfo sysinfo_;
  Syscfg syscfg_;
  PadsQspi pads_qspi_;
  Accessctrl accessctrl_;
  XipCtrl xip_ctrl_;
  Qmi qmi_;
  Bootram bootram_;
  Powman powman_;
  Otp otp_;
  UsbctrlDpram usbctrl_dpram_;
  UsbctrlRegs usbctrl_regs_;
};

}  // namespace sim
