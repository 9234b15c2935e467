#include "board/xip_ctrl.h"

#include "board/reg_names.h"

namespace sim {

using namespace xip_ctrl_reg;

namespace {

constexpr RegName kNames[] = {
    {kCtrl, "CTRL"},
    {kStat, "STAT"},
    {kCtrHit, "CTR_HIT"},
    {kCtrAcc, "CTR_ACC"},
    {kStreamAddr, "STREAM_ADDR"},
    {kStreamCtr, "STREAM_CTR"},
    {kStreamFifo, "STREAM_FIFO"},
};

}  // namespace

bool XipCtrl::maintain(std::uint32_t addr) {
  if (addr < kMaintenanceBase || addr >= kMaintenanceEnd) return false;
  switch (static_cast<CacheOp>(addr & 7)) {
    case CacheOp::InvalidateBySetWay:
    case CacheOp::CleanBySetWay:
    case CacheOp::InvalidateByAddress:
    case CacheOp::CleanByAddress:
    case CacheOp::PinAtAddress:
      ++maintenance_ops_;
      return true;
  }
  return false;
}

bool XipCtrl::read_reg(std::uint32_t reg, std::uint32_t &value) {
  switch (reg) {
    case kCtrl:
      value = ctrl_;
      return true;
    case kStat:
      value = kStatFifoEmpty;
      return true;
    case kCtrHit:
    case kCtrAcc:
    case kStreamCtr:  // no stream under way
      value = 0;
      return true;
    case kStreamAddr:
      value = stream_addr_;
      return true;
    default:
      return false;
  }
}

bool XipCtrl::write_reg(std::uint32_t reg, const RegWrite &w) {
  switch (reg) {
    case kCtrl:
      ctrl_ = w.apply(ctrl_) & kCtrlBits;
      return true;
    case kStat:
    case kCtrHit:  // write 1 to clear what is already 0
    case kCtrAcc:
      return true;
    case kStreamAddr:
      stream_addr_ = w.apply(stream_addr_) & kStreamAddrBits;
      return true;
    case kStreamCtr:
      // Zero stops a stream that is not running; a count would start one.
      return (w.apply(0) & kStreamCtrBits) == 0;
    default:
      return false;
  }
}

const char *XipCtrl::reg_name(std::uint32_t reg) const {
  return find_reg_name(kNames, reg);
}

}  // namespace sim
