// The flash interface's blocks through their register faces: QMI's window set-up as
// hardware_flash saves and restores it, its direct mode answering the commands flash_do_cmd
// sends (the unique ID flash_get_unique_id reads, the JEDEC ID, status, reads of the image),
// XIP_CTRL with no cache behind it and its maintenance window, and PADS_QSPI's pads.

#include <array>
#include <cstdint>
#include <vector>

#include "board/pads_qspi.h"
#include "board/qmi.h"
#include "board/xip_ctrl.h"
#include "chip_regs.h"

namespace {

using namespace chipregs;

constexpr std::uint32_t kCsr = 0x00, kTx = 0x04, kRx = 0x08;
constexpr std::uint32_t kEn = 1, kAssertCs0 = 1u << 2, kAssertCs1 = 1u << 3, kAutoCs0 = 1u << 6;
constexpr std::uint32_t kTxEmpty = 1u << 11, kRxEmpty = 1u << 16, kRxFull = 1u << 17;
constexpr std::uint32_t kNopush = 1u << 20, kDwidth16 = 1u << 18, kQuad = 2u << 16;
constexpr std::uint32_t kM1Timing = 0x20, kM1Rfmt = 0x24, kM1Rcmd = 0x28, kM1Wfmt = 0x2c,
                        kM1Wcmd = 0x30, kM0Timing = 0x0c, kAtrans3 = 0x40;

class QmiRegs : public ::testing::TestWithParam<RegCase> {};

TEST_P(QmiRegs, BehaveAsDocumented) {
  sim::Qmi b;
  run(b, GetParam().steps);
}

INSTANTIATE_TEST_SUITE_P(
    Qmi, QmiRegs,
    ::testing::ValuesIn(std::vector<RegCase>{
        {"ResetValues",
         {rd(kCsr, 0x01800000 | kTxEmpty | kRxEmpty), rd(kM0Timing, 0x40000004),
          rd(kM1Rfmt, 0x1000), rd(kM1Rcmd, 0xa003), rd(kM1Wfmt, 0x1000), rd(kM1Wcmd, 0xa002),
          rd(kAtrans3, 0x04000c00)}},
        {"WindowKeepsItsBits",
         {wr(kM1Timing, 0xffffffff), wr(kM1Rfmt, 0xffffffff), wr(kM1Rcmd, 0xffffffff),
          wr(kAtrans3, 0xffffffff), rd(kM1Timing, 0xf3fff7ff), rd(kM1Rfmt, 0x1007d3ff),
          rd(kM1Rcmd, 0xffff), rd(kAtrans3, 0x07ff0fff)}},
        {"CsrKeepsItsControls", {wr(kCsr, 0xffffffff), rd(kCsr, 0xffc000cd | kTxEmpty | kRxEmpty)}},
        // ---- direct mode, the way flash_do_cmd drives it
        {"UniqueIdAfterFourDummyBytes",
         {wr(kCsr | kSet, kAssertCs0),
          wr(kCsr | kSet, kEn),
          wr(kTx, 0x4b),
          rd(kRx, 0),
          wr(kTx, 0),
          rd(kRx, 0),
          wr(kTx, 0),
          rd(kRx, 0),
          wr(kTx, 0),
          rd(kRx, 0),
          wr(kTx, 0),
          rd(kRx, 0),
          wr(kTx, 0),
          rd(kRx, 0xe6),
          wr(kTx, 0),
          rd(kRx, 0x63),
          wr(kTx, 0),
          rd(kRx, 0x38),
          wr(kTx, 0),
          rd(kRx, 0x05)}},
        {"JedecId",
         {wr(kCsr, kAssertCs0 | kEn), wr(kTx, 0x9f), wr(kTx, 0), wr(kTx, 0), wr(kTx, 0),
          rd(kCsr, kRxFull | 4u << 18, kRxFull | kRxEmpty | 7u << 18), rd(kRx, 0), rd(kRx, 0xef),
          rd(kRx, 0x40), rd(kRx, 0x16), rd(kCsr, kRxEmpty, kRxEmpty)}},
        {"ReleasingCsEndsTheCommand",
         {wr(kCsr, kAssertCs0 | kEn), wr(kTx, 0x9f | kNopush), wr(kCsr, kEn),
          wr(kCsr, kAssertCs0 | kEn), wr(kTx, 0x05 | kNopush), wr(kTx, 0), rd(kRx, 0)}},
        {"NopushKeepsTheFifoEmpty",
         {wr(kCsr, kAssertCs0 | kEn), wr(kTx, 0x9f | kNopush), wr(kTx, 0), rd(kRx, 0xef)}},
        {"SixteenBitTransferHighByteFirst",
         {wr(kCsr, kAssertCs0 | kEn), wr(kTx, 0x9f00 | kDwidth16), wr(kTx, 0 | kDwidth16),
          rd(kRx, 0x00ef), rd(kRx, 0x4016)}},
        {"StatusRegistersIdleWithQuadEnable",
         {wr(kCsr, kAssertCs0 | kEn), wr(kTx, 0x05 | kNopush), wr(kTx, 0), wr(kTx, 0), rd(kRx, 0),
          rd(kRx, 0), wr(kCsr, kEn), wr(kCsr, kAssertCs0 | kEn), wr(kTx, 0x35 | kNopush),
          wr(kTx, 0), rd(kRx, 0x02)}},
        {"AutoCsMakesEachTransferACommand",
         {wr(kCsr, kAutoCs0 | kEn), wr(kTx, 0x9f), wr(kTx, 0x9f), rd(kRx, 0), rd(kRx, 0)}},
    }),
    case_name);

TEST(QmiDirect, ReadDataComesFromTheFlashImage) {
  std::vector<std::uint8_t> image(0x400000);
  image[0x123456] = 0xa5;
  image[0x123457] = 0x5a;
  sim::Qmi b;
  b.set_flash(image.data(), image.size());
  run(b, {wr(kCsr, kAssertCs0 | kEn), wr(kTx, 0x03 | kNopush), wr(kTx, 0x12 | kNopush),
          wr(kTx, 0x34 | kNopush), wr(kTx, 0x56 | kNopush), wr(kTx, 0), wr(kTx, 0), rd(kRx, 0xa5),
          rd(kRx, 0x5a)});
  EXPECT_TRUE(b.direct_mode());
  b.write(kCsr | kClr, kEn);
  EXPECT_FALSE(b.direct_mode());
}

TEST(QmiDirect, ResetEndsTheCommandAndEmptiesTheFifo) {
  sim::Qmi b;
  run(b, {wr(kCsr, kAssertCs0 | kEn), wr(kTx, 0x9f), wr(kM1Rcmd, 0x1234)});
  b.reset();
  run(b, {rd(kCsr, 0x01800000 | kTxEmpty | kRxEmpty), rd(kM1Rcmd, 0xa003)});
}

class QmiUnmodelled : public ::testing::TestWithParam<UnmodelledCase> {};

// Each case after the set-up of direct mode with chip select 0 asserted.
TEST_P(QmiUnmodelled, Throws) {
  sim::Qmi b;
  b.write(kCsr, kAssertCs0 | kEn);
  check_unmodelled(b, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Qmi, QmiUnmodelled,
                         ::testing::ValuesIn(std::vector<UnmodelledCase>{
                             {"UnknownCommand", kTx, true, 0x02, "DIRECT_TX"},
                             {"ReadDataWithoutAnImage", kTx, true, 0x03, "DIRECT_TX"},
                             {"QuadTransfer", kTx, true, 0x6b | kQuad, "DIRECT_TX"},
                             {"EmptyRx", kRx, false, 0, "DIRECT_RX"},
                             {"TxRead", kTx, false, 0, "DIRECT_TX"},
                             {"PastAtrans7", 0x54, false, 0, "+0x054"},
                         }),
                         unmodelled_name);

struct QmiRefusal {
  const char *name;
  std::uint32_t csr;
};

class QmiRefuses : public ::testing::TestWithParam<QmiRefusal> {};

TEST_P(QmiRefuses, TransferWithoutItsSetUp) {
  sim::Qmi b;
  b.write(kCsr, GetParam().csr);
  EXPECT_THROW(b.write(kTx, 0x9f), sim::UnmodelledAccess);
}

INSTANTIATE_TEST_SUITE_P(Qmi, QmiRefuses,
                         ::testing::ValuesIn(std::vector<QmiRefusal>{
                             {"DirectModeOff", kAssertCs0},
                             {"NoChipSelect", kEn},
                             {"ChipSelect1HasNoDevice", kEn | kAssertCs1},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(QmiDirect, FullFifoRefusesAnotherPush) {
  sim::Qmi b;
  run(b, {wr(kCsr, kAssertCs0 | kEn), wr(kTx, 0x05), wr(kTx, 0), wr(kTx, 0), wr(kTx, 0)});
  EXPECT_THROW(b.write(kTx, 0), sim::UnmodelledAccess);
  run(b, {wr(kTx, kNopush), rd(kRx, 0)});
}

// ---- XIP_CTRL

constexpr std::uint32_t kCtrl = 0x00, kStat = 0x08, kCtrHit = 0x0c, kCtrAcc = 0x10,
                        kStreamAddr = 0x14, kStreamCtr = 0x18, kStreamFifo = 0x1c;

class XipCtrlRegs : public ::testing::TestWithParam<RegCase> {};

TEST_P(XipCtrlRegs, BehaveAsDocumented) {
  sim::XipCtrl b;
  run(b, GetParam().steps);
}

INSTANTIATE_TEST_SUITE_P(
    XipCtrl, XipCtrlRegs,
    ::testing::ValuesIn(std::vector<RegCase>{
        {"ResetValues",
         {rd(kCtrl, 0x83), rd(kStat, 0x2), rd(kCtrHit, 0), rd(kCtrAcc, 0), rd(kStreamAddr, 0),
          rd(kStreamCtr, 0)}},
        {"CtrlKeepsItsBits",
         {wr(kCtrl, 0xffffffff), rd(kCtrl, 0xffb), wr(kCtrl | kClr, 0x3), rd(kCtrl, 0xff8)}},
        {"CountersClearToZero", {wr(kCtrHit, 0xffffffff), wr(kCtrAcc, 1), rd(kCtrHit, 0)}},
        {"StreamAddressIsWordAligned", {wr(kStreamAddr, 0x10001237), rd(kStreamAddr, 0x10001234)}},
        {"StreamCountZeroIsNoStream", {wr(kStreamCtr, 0), rd(kStreamCtr, 0)}},
    }),
    case_name);

class XipCtrlUnmodelled : public ::testing::TestWithParam<UnmodelledCase> {};

TEST_P(XipCtrlUnmodelled, Throws) {
  sim::XipCtrl b;
  check_unmodelled(b, GetParam());
}

INSTANTIATE_TEST_SUITE_P(XipCtrl, XipCtrlUnmodelled,
                         ::testing::ValuesIn(std::vector<UnmodelledCase>{
                             {"StartingAStream", kStreamCtr, true, 16, "STREAM_CTR"},
                             {"StreamFifo", kStreamFifo, false, 0, "STREAM_FIFO"},
                             {"Reserved", 0x04, false, 0, "+0x004"},
                         }),
                         unmodelled_name);

struct MaintenanceCase {
  const char *name;
  std::uint32_t addr;
  bool done;
};

class XipMaintenance : public ::testing::TestWithParam<MaintenanceCase> {};

TEST_P(XipMaintenance, OperationsByTheAddressLowBits) {
  const MaintenanceCase &c = GetParam();
  sim::XipCtrl b;
  EXPECT_EQ(b.maintain(c.addr), c.done);
  EXPECT_EQ(b.maintenance_ops(), c.done ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    XipCtrl, XipMaintenance,
    ::testing::ValuesIn(std::vector<MaintenanceCase>{
        // xip_cache_clean_all's first line, and xip_cache_invalidate_all's last
        {"CleanBySetWay", 0x1bffc001, true},
        {"InvalidateBySetWay", 0x1bfffff8, true},
        {"InvalidateByAddress", 0x18001002, true},
        {"CleanByAddress", 0x18000003, true},
        {"PinAtAddress", 0x18000107, true},
        {"ReservedOperation", 0x18000005, false},
        {"BelowTheWindow", 0x17ffffff, false},
        {"AboveTheWindow", 0x1c000001, false},
    }),
    [](const auto &info) { return std::string(info.param.name); });

// ---- PADS_QSPI

class PadsQspiRegs : public ::testing::TestWithParam<RegCase> {};

TEST_P(PadsQspiRegs, BehaveAsDocumented) {
  sim::PadsQspi b;
  run(b, GetParam().steps);
}

INSTANTIATE_TEST_SUITE_P(
    PadsQspi, PadsQspiRegs,
    ::testing::ValuesIn(std::vector<RegCase>{
        {"ResetValues",
         {rd(0x00, 0), rd(0x04, 0x156), rd(0x08, 0x156), rd(0x0c, 0x156), rd(0x10, 0x15a),
          rd(0x14, 0x15a), rd(0x18, 0x15a)}},
        {"PadsKeepNineBits",
         {wr(0x18, 0xffffffff), wr(0x00, 0xffffffff), rd(0x18, 0x1ff), rd(0x00, 1)}},
        {"SavedAndRestoredAsHardwareFlashDoes",
         {wr(0x08, 0x0c3), wr(0x08 | kSet, 0x100), wr(0x08 | kClr, 0x003), rd(0x08, 0x1c0)}},
    }),
    case_name);

TEST(PadsQspiReset, BackToTheResetValues) {
  sim::PadsQspi b;
  b.write(0x04, 0);
  b.write(0x00, 1);
  b.reset();
  run(b, {rd(0x04, 0x156), rd(0x00, 0)});
}

class PadsQspiUnmodelled : public ::testing::TestWithParam<UnmodelledCase> {};

TEST_P(PadsQspiUnmodelled, Throws) {
  sim::PadsQspi b;
  check_unmodelled(b, GetParam());
}

INSTANTIATE_TEST_SUITE_P(PadsQspi, PadsQspiUnmodelled,
                         ::testing::ValuesIn(std::vector<UnmodelledCase>{
                             {"PastSs", 0x1c, false, 0, "+0x01c"},
                         }),
                         unmodelled_name);

}  // namespace
