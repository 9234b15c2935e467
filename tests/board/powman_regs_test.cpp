// POWMAN through its register face: the password every write but the scratch and boot
// registers' must carry (in whatever alias the SDK writes it), the regulator's lock and
// voltage limit as hardware_vreg meets them, the reset record's DOUBLE_TAP flag as
// pico_bootsel_via_double_reset sets and clears it, and what POWMAN does not model.

#include "board/powman.h"
#include "chip_regs.h"

namespace {

using namespace chipregs;

constexpr std::uint32_t kBadpasswd = 0x00, kVregCtrl = 0x04, kVregSts = 0x08, kVreg = 0x0c,
                        kChipReset = 0x2c, kScratch7 = 0xcc, kBoot0 = 0xd0;
constexpr std::uint32_t kPw = 0x5afe0000;
constexpr std::uint32_t kUnlock = 1u << 13, kNoLimit = 1u << 8, kDoubleTap = 1;
constexpr std::uint32_t vsel(unsigned v) {
  return v << 4;
}

class PowmanRegs : public ::testing::TestWithParam<RegCase> {};

TEST_P(PowmanRegs, BehaveAsDocumented) {
  sim::Powman b;
  run(b, GetParam().steps);
}

INSTANTIATE_TEST_SUITE_P(
    Powman, PowmanRegs,
    ::testing::ValuesIn(std::vector<RegCase>{
        // ---- reset values
        {"RegulatorAt1V10InRegulation",
         {rd(kVregCtrl, 0x8050), rd(kVreg, 0xb0), rd(kVregSts, 0x10), rd(kBadpasswd, 0)}},
        {"ChipResetRecordsThePowerOn", {rd(kChipReset, 0x00010000)}},
        // ---- the password
        {"WriteWithoutPasswordIsIgnoredAndFlagged",
         {wr(kVregCtrl, kUnlock), rd(kVregCtrl, 0x8050), rd(kBadpasswd, 1)}},
        {"WrongPasswordIsIgnored",
         {wr(kChipReset, 0x5aff0000 | kDoubleTap), rd(kChipReset, 0x00010000), rd(kBadpasswd, 1)}},
        {"BadpasswdClearsWithItsPassword",
         {wr(kVreg, vsel(12)), wr(kBadpasswd, 1), rd(kBadpasswd, 1), wr(kBadpasswd, kPw | 1),
          rd(kBadpasswd, 0)}},
        {"PasswordThroughTheSetAlias",
         {wr(kVregCtrl | kSet, kPw | kUnlock), rd(kVregCtrl, 0xa050), rd(kBadpasswd, 0)}},
        {"PasswordReadsBackAsZero", {wr(kVregCtrl, kPw | 0x8050), rd(kVregCtrl, 0x8050)}},
        {"ScratchAndBootNeedNoPassword",
         {wr(kScratch7, 0x12345678), wr(kBoot0, 0xffffffff), wr(kBoot0 | kClr, 0xffff0000),
          rd(kScratch7, 0x12345678), rd(kBoot0, 0x0000ffff), rd(kBadpasswd, 0)}},
        // ---- the regulator, as vreg_set_voltage writes it
        {"VregIgnoredWhileLocked", {wr(kVreg, kPw | vsel(15)), rd(kVreg, 0xb0)}},
        {"VregTakesVselOnceUnlocked",
         {wr(kVregCtrl | kSet, kPw | kUnlock), rd(kVreg, 0, 1u << 15),
          wr(kVreg | kXor, kPw | (vsel(11) ^ vsel(13))), rd(kVreg, vsel(13))}},
        {"UnlockCannotBeTakenBack",
         {wr(kVregCtrl | kSet, kPw | kUnlock), wr(kVregCtrl | kClr, kPw | kUnlock),
          wr(kVregCtrl, kPw), rd(kVregCtrl, kUnlock, kUnlock)}},
        {"VregKeepsOnlyVselAndHiz",
         {wr(kVregCtrl, kPw | 0x8050 | kUnlock), wr(kVreg, kPw | 0xffff), rd(kVreg, 0x1f2)}},
        {"VregStsIsReadOnly", {wr(kVregSts, kPw), rd(kVregSts, 0x10), rd(kBadpasswd, 0)}},
        // ---- the reset record
        {"DoubleTapSetAndClearedWithThePassword",
         {wr(kChipReset | kSet, kPw | kDoubleTap), rd(kChipReset, 0x00010001),
          wr(kChipReset | kClr, kPw | kDoubleTap), rd(kChipReset, 0x00010000)}},
        {"ResetReasonsAreReadOnly", {wr(kChipReset, kPw), rd(kChipReset, 0x00010000)}},
    }),
    case_name);

struct VoltageCase {
  const char *name;
  std::uint32_t ctrl;  // VREG_CTRL as written, with the password
  unsigned vsel;
  unsigned output;
};

class PowmanVoltage : public ::testing::TestWithParam<VoltageCase> {};

TEST_P(PowmanVoltage, LimitedTo1V30UnlessTheLimitIsOff) {
  const VoltageCase &c = GetParam();
  sim::Powman b;
  b.write(kVregCtrl, kPw | c.ctrl);
  b.write(kVreg, kPw | vsel(c.vsel));
  EXPECT_EQ(b.vsel(), c.vsel);
  EXPECT_EQ(b.output_vsel(), c.output);
}

INSTANTIATE_TEST_SUITE_P(Powman, PowmanVoltage,
                         ::testing::ValuesIn(std::vector<VoltageCase>{
                             {"Below", 0x8050 | kUnlock, 12, 12},
                             {"AtTheLimit", 0x8050 | kUnlock, 15, 15},
                             {"AboveIsHeldAt1V30", 0x8050 | kUnlock, 18, 15},
                             {"LimitOff", 0x8050 | kUnlock | kNoLimit, 18, 18},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

class PowmanUnmodelled : public ::testing::TestWithParam<UnmodelledCase> {};

TEST_P(PowmanUnmodelled, Throws) {
  sim::Powman b;
  check_unmodelled(b, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Powman, PowmanUnmodelled,
                         ::testing::ValuesIn(std::vector<UnmodelledCase>{
                             {"AlwaysOnTimer", 0x88, true, kPw | 2, "TIMER"},
                             {"LowPowerState", 0x38, false, 0, "STATE"},
                             {"BrownOut", 0x1c, false, 0, "BOD"},
                             {"Interrupts", 0xe4, true, kPw | 1, "INTE"},
                             {"PastTheBlock", 0xf0, false, 0, "+0x0f0"},
                         }),
                         unmodelled_name);

}  // namespace
