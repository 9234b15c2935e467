// PSM through its register face: every domain powered, core 1 forced off and released as
// multicore_reset_core1 does it (told to the listener), WDSEL as the watchdog's set-up writes it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/psm.h"
#include "chip_rig.h"

namespace {

using namespace regsteps;
using chiprig::kPsm;
using chiprig::Rig;
using namespace sim::psm_reg;

// One scenario on a fresh rig. The steps run in order, so a read checks the state left by the
// writes before it.
struct PsmCase {
  const char *name;
  std::vector<Step> steps;
  // Compared whole, so both order and number of calls count; an empty list means the listener must
  // not be called at all.
  std::vector<std::uint32_t> heard;  // FRCE_OFF as the listener heard it
};

class PsmRegisters : public ::testing::TestWithParam<PsmCase> {};

TEST_P(PsmRegisters, BehaveAsDocumented) {
  Rig rig;
  std::vector<std::uint32_t> heard;
  // Registered before the steps run, so that even the first FRCE_OFF write is heard.
  rig.chip.psm().set_listener([&](std::uint32_t off) { heard.push_back(off); });
  rig.run(GetParam().steps);
  EXPECT_EQ(heard, GetParam().heard);
}

// In the core 1 case PROC1 is set twice but heard once: a write that leaves FRCE_OFF unchanged is
// not told, and the release then reports 0. DONE loses PROC1 only while it is forced off. In the
// watchdog case 0x01fffff3 is kAll, 0x01ffffff, without the two oscillator bits (0xc); writing all
// ones reads back as kAll because higher bits are dropped.
INSTANTIATE_TEST_SUITE_P(
    Psm, PsmRegisters,
    ::testing::ValuesIn(std::vector<PsmCase>{
        {"EverythingPowered",
         {rd(kFrceOn, 0, kPsm), rd(kFrceOff, 0, kPsm), rd(kWdsel, 0, kPsm), rd(kDone, kAll, kPsm)},
         {}},
        {"Core1ResetAndRelease",
         {wr(kFrceOff | kSet, kProc1, kPsm), rd(kFrceOff, kProc1, kPsm),
          rd(kDone, kAll & ~kProc1, kPsm), wr(kFrceOff | kSet, kProc1, kPsm),
          wr(kFrceOff | kClr, kProc1, kPsm), rd(kDone, kAll, kPsm)},
         {kProc1, 0}},
        {"WatchdogSelectsAllButTheOscillators",
         {wr(kWdsel | kSet, kAll & ~(kRosc | kXosc), kPsm), rd(kWdsel, 0x01fffff3, kPsm),
          wr(kWdsel, 0xffffffff, kPsm), rd(kWdsel, kAll, kPsm)},
         {}},
        {"ForcedOnChangesNothing",
         {wr(kFrceOn, 0xffffffff, kPsm), rd(kFrceOn, kAll, kPsm), rd(kDone, kAll, kPsm)},
         {}},
        {"DoneIsReadOnly", {wr(kDone, 0, kPsm), rd(kDone, kAll, kPsm)}, {}},
    }),
    [](const auto &info) { return std::string(info.param.name); });

class PsmUnmodelled : public ::testing::TestWithParam<UnmodelledCase> {};

TEST_P(PsmUnmodelled, Throws) {
  Rig rig;
  EXPECT_STREQ(rig.chip.psm().name(), "PSM");
  expect_unmodelled(rig.chip.psm(), GetParam());
}

// Forcing everything off is refused under the same register name as XOSC alone, since its mask
// includes that bit. Offset 0x10 has no register, so the error gives the offset instead.
INSTANTIATE_TEST_SUITE_P(Psm, PsmUnmodelled,
                         ::testing::ValuesIn(std::vector<UnmodelledCase>{
                             {"PowerOffXosc", kFrceOff | kSet, true, kXosc, "FRCE_OFF"},
                             {"PowerOffEverything", kFrceOff, true, 0xffffffff, "FRCE_OFF"},
                             {"PastDone", 0x10, false, 0, "+0x010"},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
