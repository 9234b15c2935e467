/*
 * Exercises the simulated board's GPIO from three sides: the level at the pad, the values left in
 * the IO bank, pad and SIO registers, and the panics for pins or functions the board lacks. The
 * parameterized suites keep their scenarios in tables: a row supplies the calls to run and the
 * expected outcome, and one test body does the checking. SDK calls such as gpio_put take no board
 * argument, yet act on the fixture's board, whose pin changes collect in rec. Single tests cover
 * event timing, reported pin state, the input enable and the input override.
 */
#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

#include "support.h"

namespace boardtest {
namespace {

using boardtest::operator<<;  // cases print as their name

constexpr unsigned kPin = 21;  // key A's pin: nothing special about it here

// One scenario for PadLevel: setup brings the pin into a state, and expected is the level that
// gpio_get, the pad and the last recorded event must then agree on.
struct PadCase {
  const char *name;
  // A plain function pointer, so a lambda used here must not capture; whatever it needs comes
  // through the board argument or the SDK calls.
  void (*setup)(sim::Board &board);  // acts on kPin
  bool expected;
};

// googletest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the same namespace as PadCase.
void PrintTo(const PadCase &c, std::ostream *os) {
  *os << c.name;
}

// WithParamInterface rather than TestWithParam, because BoardTest already brings in
// ::testing::Test and a second copy of that base would be ambiguous.
class PadLevel : public BoardTest, public ::testing::WithParamInterface<PadCase> {};

// Compares three views of one level after the setup: the SDK's read, the pad itself and the
// recorded events. They can differ in principle, since gpio_get also depends on the input enable
// and the input override, but the scenarios in this table are ones where they must match.
TEST_P(PadLevel, GpioGetReadsThePad) {
  const PadCase &c = GetParam();
  c.setup(board);
  // Has to come between the setup and the reads: several setups only schedule an outside input,
  // and the expectation is about the pad once that input has taken effect.
  board.settle();
  EXPECT_EQ(gpio_get(kPin), c.expected);
  EXPECT_EQ(board.pad_level(kPin), c.expected);
  // The last level reported for the pin is the level it reads.
  const std::vector<PinEvent> events = rec.pins_of(kPin);
  // A pin that has not moved has no events, and its power-on level is low, so an empty list stands
  // for false. A scenario expecting high therefore needs at least one event.
  EXPECT_EQ(events.empty() ? false : events.back().level, c.expected);
  // No other pin moved.
  for (const PinEvent &e : rec.pins) EXPECT_EQ(e.pin, kPin);
}

// Sets the pin up as for a key that connects it to ground: the pull-up holds it high while
// released. The unused board parameter gives the function the signature of PadCase::setup, so the
// table can name it directly.
void key_input(sim::Board &) {
  gpio_init(kPin);
  gpio_set_dir(kPin, GPIO_IN);
  gpio_pull_up(kPin);
}

// The last argument turns a row's name into the test's suffix, so names must be unique and made of
// characters googletest accepts in a test name. ValuesIn copies the rows, which is why a temporary
// vector is enough.
INSTANTIATE_TEST_SUITE_P(Rules, PadLevel,
                         ::
                             testing::ValuesIn(std::
                                                   vector<PadCase>{
                                                       {"PowerOnPulledDown", [](sim::Board &) {},
                                                        false},
                                                       {"ReleasedKeyReadsHighThroughPullUp",
                                                        key_input, true},
                                                       {"HeldKeyReadsLow",
                                                        [](sim::Board &b) {
                                                          key_input(b);
                                                          // An outside drive is stronger than the pull-up, so
                                                          // the pad goes from high to low.
                                                          b.schedule_input(0, kPin,
                                                                           sim::Drive::Low);
                                                        },
                                                        false},
                                                       {"KeyReleasedAgainReadsHigh",
                                                        [](sim::Board &b) {
                                                          key_input(b);
                                                          b.schedule_input(0, kPin,
                                                                           sim::Drive::Low);
                                                          // Both inputs are scheduled for the same moment, so
                                                          // the result rests on them taking effect in the
                                                          // order they were scheduled: low, then released to
                                                          // the pull-up. Swapped, the key would end up held
                                                          // and the pin would read low.
                                                          b.schedule_input(0, kPin,
                                                                           sim::Drive::None);
                                                        },
                                                        true},
                                                       {"FloatingInputReadsLow",
                                                        [](sim::Board &) {
                                                          gpio_init(kPin);
                                                          // Removes the pull-down that the pad has from reset.
                                                          // With no pull and no driver left, the model has to
                                                          // settle on some level, and this row fixes it as
                                                          // low.
                                                          gpio_set_pulls(kPin, false, false);
                                                        },
                                                        false},
                                                       {"PullDownInputDrivenHighReadsHigh",
                                                        [](sim::Board &b) {
                                                          gpio_init(kPin);
                                                          gpio_pull_down(kPin);
                                                          // The counterpart of the held key: here the outside
                                                          // drive has to win over a pull-down.
                                                          b.schedule_input(0, kPin,
                                                                           sim::Drive::High);
                                                        },
                                                        true},
                                                       {"OutputReadsItsHighLevel",
                                                        [](sim::Board &) {
                                                          gpio_init(kPin);
                                                          gpio_set_dir(kPin, GPIO_OUT);
                                                          gpio_put(kPin, true);
                                                        },
                                                        true},
                                                       {"OutputLowBeatsPullUp",
                                                        [](sim::Board &) {
                                                          gpio_init(kPin);
                                                          gpio_pull_up(kPin);
                                                          // The pull-up has raised the pad by now. Turning the
                                                          // output on drives the low level that gpio_init left
                                                          // in the latch, so the pad falls here already and
                                                          // the gpio_put below changes nothing more.
                                                          gpio_set_dir(kPin, GPIO_OUT);
                                                          gpio_put(kPin, false);
                                                        },
                                                        false},
                                                       {"OutsideDriveBeatsOwnOutput",
                                                        [](sim::Board &b) {
                                                          gpio_init(kPin);
                                                          gpio_set_dir(kPin, GPIO_OUT);
                                                          gpio_put(kPin, true);
                                                          // Two drivers disagree, the pin with high and the
                                                          // outside with low; the model lets the outside one
                                                          // decide.
                                                          b.schedule_input(0, kPin,
                                                                           sim::Drive::Low);
                                                        },
                                                        false},
                                                       {"LevelPutWhileInputShowsOnlyAsOutput",
                                                        [](sim::Board &) {
                                                          gpio_init(kPin);
                                                          // Sets only the output latch. The output enable is
                                                          // still off after gpio_init, so the pad stays at its
                                                          // pull-down.
                                                          gpio_put(kPin, true);
                                                        },
                                                        false},
                                                       {"InitResetsOutputToLowInput",
                                                        [](sim::Board &) {
                                                          gpio_init(kPin);
                                                          gpio_set_dir(kPin, GPIO_OUT);
                                                          gpio_put(kPin, true);
                                                          gpio_init(kPin);
                                                          // Needed to make the second gpio_init's effect
                                                          // visible: as an input the pin would read low
                                                          // through its pull-down whatever the latch held. As
                                                          // an output it shows the latch, which must have been
                                                          // cleared from high to low.
                                                          gpio_set_dir(kPin, GPIO_OUT);
                                                        },
                                                        false},
                                                       {"SpiFunctionIdlesLowOverPullUp",
                                                        [](sim::Board &) {
                                                          gpio_pull_up(kPin);
                                                          // Selecting the function lifts the pad's isolation,
                                                          // which would let the pull-up through, but the idle
                                                          // SPI function drives low and wins.
                                                          gpio_set_function(kPin, GPIO_FUNC_SPI);
                                                        },
                                                        false},
                                                       {"I2cFunctionReleasedShowsPullUp",
                                                        [](sim::Board &) {
                                                          // Unlike SPI, an idle I2C function lets go of the
                                                          // line, so the pull-up alone decides the level. The
                                                          // pull is set after the function here, so it acts at
                                                          // once.
                                                          gpio_set_function(kPin, GPIO_FUNC_I2C);
                                                          gpio_pull_up(kPin);
                                                        },
                                                        true},
                                                       {"OutputLevelIgnoredOutsideSioFunction",
                                                        [](sim::Board &) {
                                                          gpio_init(kPin);
                                                          gpio_set_dir(kPin, GPIO_OUT);
                                                          gpio_put(kPin, true);
                                                          // SIO's latch and output enable still say high, but
                                                          // the pad now follows the UART function, so neither
                                                          // reaches it.
                                                          gpio_set_function(kPin, GPIO_FUNC_UART);
                                                        },
                                                        false},
                                                       {"BothPullsKeepHighLevel",
                                                        [](sim::Board &) {
                                                          gpio_init(kPin);
                                                          gpio_pull_up(kPin);
                                                          // With both pulls on, the pad holds the level it has
                                                          // at that moment instead of choosing a side. The
                                                          // pull-up has already made it high, so high is what
                                                          // is kept.
                                                          gpio_set_pulls(kPin, true, true);
                                                        },
                                                        true},
                                                       {"BothPullsKeepLowLevel",
                                                        [](sim::Board &) {
                                                          gpio_init(kPin);
                                                          gpio_pull_down(kPin);
                                                          // The same call as in the row above, starting from
                                                          // low; the two rows together show that the earlier
                                                          // level decides, not a preference for one pull.
                                                          gpio_set_pulls(kPin, true, true);
                                                        },
                                                        false},
                                                       {"BothPullsKeepTheLevelAKeyLeft",
                                                        [](sim::Board &b) {
                                                          key_input(b);
                                                          gpio_set_pulls(kPin, true, true);
                                                          b.schedule_input(0, kPin,
                                                                           sim::Drive::Low);
                                                          // The level held moves with the pad: high from the
                                                          // pull-up at first, then low once the key drives it.
                                                          // On release the pad stays low, whereas with the
                                                          // pull-up alone it would return to high as in
                                                          // KeyReleasedAgainReadsHigh.
                                                          b.schedule_input(0, kPin,
                                                                           sim::Drive::None);
                                                        },
                                                        false},
                                                       // The pads come out of reset isolated: they
                                                       // keep their reset pull-down until
                                                       // gpio_set_function lifts the isolation.
                                                       {"PullUpHeldOffUntilAFunctionIsSet",
                                                        [](sim::Board &) { gpio_pull_up(kPin); },
                                                        false},
                                                       {"SetFunctionLiftsIsolationOntoThePullUp",
                                                        [](sim::Board &) {
                                                          gpio_pull_up(kPin);
                                                          // The pull-up was stored while the pad was isolated,
                                                          // and it takes hold only here. The order matters to
                                                          // the case: it shows that a pull set too early is
                                                          // delayed, not lost.
                                                          gpio_set_function(kPin, GPIO_FUNC_SIO);
                                                        },
                                                        true},
                                                       // The overrides act on what SIO drives, on
                                                       // the way to the pad.
                                                       {"OutoverInvertFlipsTheOutput",
                                                        [](sim::Board &) {
                                                          gpio_init(kPin);
                                                          gpio_set_dir(kPin, GPIO_OUT);
                                                          gpio_put(kPin, true);
                                                          gpio_set_outover(kPin,
                                                                           GPIO_OVERRIDE_INVERT);
                                                        },
                                                        false},
                                                       {"OutoverHighBeatsPutLow",
                                                        [](sim::Board &) {
                                                          gpio_init(kPin);
                                                          gpio_set_dir(kPin, GPIO_OUT);
                                                          // gpio_init left the latch low, so the high level
                                                          // can only come from the override.
                                                          gpio_set_outover(kPin,
                                                                           GPIO_OVERRIDE_HIGH);
                                                        },
                                                        true},
                                                       {"OutoverLowBeatsPutHigh",
                                                        [](sim::Board &) {
                                                          gpio_init(kPin);
                                                          gpio_set_dir(kPin, GPIO_OUT);
                                                          gpio_put(kPin, true);
                                                          gpio_set_outover(kPin, GPIO_OVERRIDE_LOW);
                                                        },
                                                        false},
                                                       {"OutoverHighOnAnInputDrivesNothing",
                                                        [](sim::Board &) {
                                                          gpio_init(kPin);
                                                          // This override replaces the level but not the
                                                          // output enable. The pin is still an input, so the
                                                          // forced high goes nowhere and the pull-down keeps
                                                          // the pad low.
                                                          gpio_set_outover(kPin,
                                                                           GPIO_OVERRIDE_HIGH);
                                                        },
                                                        false},
                                                       {"OeoverHighDrivesAnInputsLevel",
                                                        [](sim::Board &) {
                                                          gpio_init(kPin);
                                                          gpio_put(kPin, true);
                                                          // Forces the output enable on although SIO's own
                                                          // direction is still input, so the latch's high
                                                          // reaches the pad without a gpio_set_dir.
                                                          gpio_set_oeover(kPin, GPIO_OVERRIDE_HIGH);
                                                        },
                                                        true},
                                                       {"OeoverLowReleasesAnOutputToItsPullUp",
                                                        [](sim::Board &) {
                                                          gpio_init(kPin);
                                                          gpio_pull_up(kPin);
                                                          gpio_set_dir(kPin, GPIO_OUT);
                                                          // The pad is driven low until this line, because the
                                                          // latch is low and the direction is out. Forcing the
                                                          // output enable off releases it, and the pull-up
                                                          // takes it high.
                                                          gpio_set_oeover(kPin, GPIO_OVERRIDE_LOW);
                                                        },
                                                        true},
                                                       {"InitPutsTheOverridesBack",
                                                        [](sim::Board &) {
                                                          gpio_set_outover(kPin,
                                                                           GPIO_OVERRIDE_HIGH);
                                                          gpio_set_oeover(kPin, GPIO_OVERRIDE_HIGH);
                                                          gpio_init(kPin);
                                                          // Makes the pin show its latch, which gpio_init
                                                          // cleared. Had the forced high survived gpio_init,
                                                          // the pad would be high here instead of low.
                                                          gpio_set_dir(kPin, GPIO_OUT);
                                                        },
                                                        false},
                                                   }),
                         [](const auto &info) { return std::string(info.param.name); });

// Walks one pin through seven calls after gpio_init and expects just three events: the rise, the
// fall and the rise through the pull-up. Calls that leave the pad's level as it was must add
// nothing.
TEST_F(BoardTest, PinEventsOnlyWhenThePadChanges) {
  gpio_init(kPin);
  gpio_set_dir(kPin, GPIO_OUT);
  gpio_put(kPin, false);  // already low
  // Taken right before the call, because the event has to carry the exact simulated time at which
  // the call is made. The same is done for the other two changes.
  const Time rose = board.now();
  gpio_put(kPin, true);
  // Repeats the level the pad already has, so it must not be recorded as a second rise.
  gpio_put(kPin, true);
  // Moves simulated time on, so that the fall's time differs from the rise's and a wrongly stamped
  // event shows up.
  sleep_ms(2);
  const Time fell = board.now();
  gpio_put(kPin, false);
  gpio_set_dir(kPin, GPIO_IN);  // pulled down: stays low
  const Time pulled = board.now();
  // Replaces the pull-down by the pull-up on an input pin, so a pull alone has to produce an event
  // too.
  gpio_pull_up(kPin);
  const std::vector<PinEvent> events = rec.pins_of(kPin);
  // An ASSERT, since the lines below index the list and must not run on a shorter one.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].t, rose);
  EXPECT_TRUE(events[0].level);
  EXPECT_EQ(events[1].t, fell);
  EXPECT_FALSE(events[1].level);
  EXPECT_EQ(events[2].t, pulled);
  EXPECT_TRUE(events[2].level);
  // The recorder's full list is as long as the one for this pin, so no other pin has produced an
  // event.
  EXPECT_EQ(rec.pins.size(), events.size());
}

// Reads the pin state that the board offers to reports and compares it with what the SDK calls
// set: pin 3 as a high output, pin 2 as an I2C pin with a pull-up, and pin 4 left alone as the
// reference.
TEST_F(BoardTest, PinStateVisibleForReports) {
  gpio_init(3);
  gpio_set_dir(3, GPIO_OUT);
  gpio_put(3, true);
  gpio_set_function(2, GPIO_FUNC_I2C);
  gpio_pull_up(2);
  const sim::PinState &p3 = board.gpio().pin(3);
  EXPECT_EQ(p3.function, sim::PinFunction::Sio);
  EXPECT_TRUE(p3.output);
  EXPECT_TRUE(p3.out_level);
  const sim::PinState &p2 = board.gpio().pin(2);
  EXPECT_EQ(p2.function, sim::PinFunction::I2c);
  EXPECT_TRUE(p2.pull_up);
  // gpio_pull_up sets one pull and clears the other, so the pull-down present since power-on must
  // be gone.
  EXPECT_FALSE(p2.pull_down);
  // Nothing here enabled the input explicitly; selecting a function does that as well, while the
  // untouched pin below still has it off.
  EXPECT_TRUE(p2.input_enabled);
  // Untouched pins keep their power-on state.
  const sim::PinState &p4 = board.gpio().pin(4);
  EXPECT_EQ(p4.function, sim::PinFunction::Null);
  EXPECT_FALSE(p4.output);
  EXPECT_TRUE(p4.pull_down);
  EXPECT_FALSE(p4.pull_up);
  EXPECT_FALSE(p4.input_enabled);
}

// Separates the pad from what the processor reads. The outside drive lifts the pad at once, but
// gpio_get stays false until gpio_set_function turns the input on; the drive itself is left
// unchanged between the two reads.
TEST_F(BoardTest, InputOffUntilAFunctionIsSet) {
  board.schedule_input(0, kPin, sim::Drive::High);
  board.settle();
  EXPECT_TRUE(board.pad_level(kPin));
  EXPECT_FALSE(gpio_get(kPin)) << "the RP2350's pads come out of reset with their input off";
  gpio_set_function(kPin, GPIO_FUNC_SIO);
  EXPECT_TRUE(gpio_get(kPin));
}

// ---- what the SDK's calls write to the blocks (values worked out from the SDK 2.2.0's
// hardware_gpio and the RP2350's reset values)

enum class Reg { Ctrl, Pad, Out, Oe, Inte };

// One run of SDK calls and the register value they must leave. The register is named by kind and
// pin, and SdkWrites::read turns that into a block and an offset.
struct WriteCase {
  const char *name;
  void (*calls)();
  unsigned pin;  // whose register is read (SIO's GPIO_OUT and GPIO_OE: its bit)
  Reg reg;
  // For Out and Oe this is 0 or 1, the single bit of the pin; for the other kinds it is the whole
  // register.
  std::uint32_t expected;
};

void PrintTo(const WriteCase &c, std::ostream *os) {
  *os << c.name;
}

class SdkWrites : public BoardTest, public ::testing::WithParamInterface<WriteCase> {
 protected:
  // Fetches the value straight from the simulated blocks rather than through SDK getters, so a
  // setter and getter that are wrong in the same way cannot hide each other.
  std::uint32_t read(unsigned pin, Reg reg) {
    switch (reg) {
      case Reg::Ctrl:
        return board.io_bank0().read(sim::IoBank0::ctrl_offset(pin));
      case Reg::Pad:
        return board.pads_bank0().read(sim::PadsBank0::gpio_offset(pin));
      case Reg::Out:
        // Shifts first and masks after: with bit 5 set, the value 0x20 shifted right by 5 gives 1.
        return board.sio().read(sim::Sio::kGpioOut) >> pin & 1;
      case Reg::Oe:
        return board.sio().read(sim::Sio::kGpioOe) >> pin & 1;
      case Reg::Inte:
        // One enable register holds eight pins with four event bits each. Pin 21 gives 21 / 8 = 2,
        // so the third register, 8 bytes after the first; its bits start at 4 * (21 % 8) = 20.
        return board.io_bank0().read(sim::IoBank0::kProc0Inte0 + 4 * (pin / 8));
    }
    // The switch returns for all the enumerators; this is for the compiler, which cannot assume
    // that a Reg holds no other value.
    return 0;
  }
};

TEST_P(SdkWrites, LeaveTheRegisterAsTheSdkDoes) {
  const WriteCase &c = GetParam();
  c.calls();
  EXPECT_EQ(read(c.pin, c.reg), c.expected);
}

// The pad values can be followed from the reset value 0x116. Selecting a function clears 0x100 and
// sets 0x40, giving 0x056. A pull-up swaps 0x4 for 0x8, giving 0x11a; both pulls give 0x11e and
// none gives 0x112. Turning the input off after gpio_init takes 0x40 away again, giving 0x016.
INSTANTIATE_TEST_SUITE_P(
    Calls, SdkWrites,
    ::testing::ValuesIn(std::vector<WriteCase>{
        {"PadAtReset", [] {}, 5, Reg::Pad, 0x116},
        // Input on, output disable off, isolation lifted; the rest kept.
        {"SetFunctionOpensThePad", [] { gpio_set_function(5, GPIO_FUNC_UART); }, 5, Reg::Pad,
         0x056},
        // Every CTRL field but the function zeroed.
        {"SetFunctionWritesFuncselAlone", [] { gpio_set_function(5, GPIO_FUNC_UART); }, 5,
         Reg::Ctrl, 2},
        {"InitSelectsSio", [] { gpio_init(5); }, 5, Reg::Ctrl, 5},
        {"InitLeavesAnInput",
         [] {
           gpio_init(5);
           gpio_set_dir(5, GPIO_OUT);
           // The direction was out just before, so the expected 0 shows that gpio_init cleared the
           // enable bit and not merely that it was unset from the start.
           gpio_init(5);
         },
         5, Reg::Oe, 0},
        {"InitDrivesLow",
         [] {
           gpio_init(5);
           gpio_put(5, true);
           gpio_init(5);
         },
         5, Reg::Out, 0},
        // The pulls are pad bits: isolation stays until a function is set.
        {"PullUpKeepsIsolation", [] { gpio_pull_up(5); }, 5, Reg::Pad, 0x11a},
        {"BothPulls", [] { gpio_set_pulls(5, true, true); }, 5, Reg::Pad, 0x11e},
        {"DisablePulls", [] { gpio_disable_pulls(5); }, 5, Reg::Pad, 0x112},
        {"InputDisabled",
         [] {
           gpio_init(5);
           gpio_set_input_enabled(5, false);
         },
         5, Reg::Pad, 0x016},
        {"IrqEnabledSetsItsBits", [] { gpio_set_irq_enabled(21, 0xc, true); }, 21, Reg::Inte,
         0xcu << 20},
        {"IrqDisabledClearsItsBitsOnly",
         [] {
           gpio_set_irq_enabled(21, 0xc, true);
           gpio_set_irq_enabled(20, 0x1, true);
           // Pin 21's bits start at 20 and pin 20's at 16, in the same register. Clearing 0x4 from
           // 0xc leaves 0x8 at bit 20, and the neighbour's 0x1 at bit 16 must survive.
           gpio_set_irq_enabled(21, 0x4, false);
         },
         21, Reg::Inte, 0x8u << 20 | 0x1u << 16},
        // Each override call writes its own two bits of CTRL and keeps the rest.
        {"OverridesEachInTheirField",
         [] {
           // Selects function 5, the low part of the expected value. The four overrides then land
           // at bits 12, 14, 16 and 28, with different values among them, so that a swapped field
           // would be noticed.
           gpio_init(5);
           gpio_set_outover(5, GPIO_OVERRIDE_HIGH);
           gpio_set_oeover(5, GPIO_OVERRIDE_LOW);
           gpio_set_inover(5, GPIO_OVERRIDE_INVERT);
           gpio_set_irqover(5, GPIO_OVERRIDE_HIGH);
         },
         5, Reg::Ctrl, 5 | 3u << 12 | 2u << 14 | 1u << 16 | 3u << 28},
        {"OverrideBackToNormalClearsItsFieldOnly",
         [] {
           gpio_init(5);
           gpio_set_outover(5, GPIO_OVERRIDE_HIGH);
           gpio_set_inover(5, GPIO_OVERRIDE_LOW);
           // Normal is 0, so this empties the field at bit 12 while the function and the input
           // override at bit 16 stay.
           gpio_set_outover(5, GPIO_OVERRIDE_NORMAL);
         },
         5, Reg::Ctrl, 5 | 2u << 16},
        // The SDK's masked write keeps a value's bits past the field out of the register.
        {"OverrideValueCutToItsField", [] { gpio_set_outover(5, 7); }, 5, Reg::Ctrl,
         0x1f | 3u << 12},
        // The SDK shifts the mask as given: a bit past the four events is the next pin's.
        {"IrqMaskIsNotCutToFourEvents", [] { gpio_set_irq_enabled(20, 0x10, true); }, 20, Reg::Inte,
         0x1u << 20},
    }),
    [](const auto &info) { return std::string(info.param.name); });

// Set-ups without a firmware (tools, tests) go through the board's operations of the same names:
// they make the SDK's writes.
TEST_F(BoardTest, BoardSetUpWritesAsTheSdk) {
  // Pins are set up in pairs on one board, 3 through the SDK and 4 through the board's own
  // operations, and likewise 5 and 6. Both members of a pair must get equivalent settings, or the
  // comparison below means nothing.
  gpio_init(3);
  gpio_pull_up(3);
  board.gpio_init(4);
  board.gpio_set_pulls(4, true, false);
  gpio_set_function(5, GPIO_FUNC_PWM);
  board.gpio_set_function(6, sim::PinFunction::Pwm);
  gpio_set_dir(3, GPIO_OUT);
  gpio_put(3, true);
  board.gpio_set_dir(4, true);
  board.gpio_put(4, true);
  // Compares the two registers of a pair with each other instead of with fixed values, so the
  // check follows the SDK path wherever that goes.
  for (const auto &[sdk, own] : {std::pair{3u, 4u}, std::pair{5u, 6u}}) {
    EXPECT_EQ(board.io_bank0().read(sim::IoBank0::ctrl_offset(own)),
              board.io_bank0().read(sim::IoBank0::ctrl_offset(sdk)));
    EXPECT_EQ(board.pads_bank0().read(sim::PadsBank0::gpio_offset(own)),
              board.pads_bank0().read(sim::PadsBank0::gpio_offset(sdk)));
  }
  // Bits 3 and 4 together, 0x08 + 0x10 = 0x18: both paths have set their own pin, and no other bit
  // is set.
  EXPECT_EQ(board.sio().read(sim::Sio::kGpioOut), 0x18u);
  EXPECT_EQ(board.sio().read(sim::Sio::kGpioOe), 0x18u);
}

// A call to try with a pin the board lacks. name becomes part of the test's name, while call_name
// is the function the panic text has to begin with.
struct BadPinCase {
  const char *name;
  std::function<void(unsigned)> call;
  const char *call_name;
};

void PrintTo(const BadPinCase &c, std::ostream *os) {
  *os << c.name;
}

class BadPin : public BoardTest,
               public ::testing::WithParamInterface<std::tuple<BadPinCase, unsigned>> {};

// The panic must name the function the firmware called, even where one call could be built on
// another: gpio_pull_up has to report itself, not gpio_set_pulls. The pin is expected as an
// unsigned number, so UINT_MAX must not appear as -1.
TEST_P(BadPin, PanicsNamingCallAndPin) {
  const auto &[c, pin] = GetParam();
  const std::string text = panic_text([&] { c.call(pin); });
  EXPECT_EQ(text, std::string(c.call_name) + ": no GPIO " + std::to_string(pin) +
                      " on this board (GPIO 0-29)");
  // A refused call must leave no trace, neither a pin event nor a PWM one.
  EXPECT_TRUE(rec.pins.empty());
  EXPECT_TRUE(rec.pwm.empty());
}

// Combine pairs the fifteen calls with three pin numbers, which makes 45 tests. 30 is the first
// number past the board's last GPIO, 29, and UINT_MAX catches a range check done with signed or
// overflowing arithmetic.
INSTANTIATE_TEST_SUITE_P(
    Calls, BadPin,
    ::testing::Combine(
        ::testing::ValuesIn(std::vector<BadPinCase>{
            {"Init", [](unsigned p) { gpio_init(p); }, "gpio_init"},
            {"SetDir", [](unsigned p) { gpio_set_dir(p, true); }, "gpio_set_dir"},
            {"Put", [](unsigned p) { gpio_put(p, true); }, "gpio_put"},
            {"Get", [](unsigned p) { gpio_get(p); }, "gpio_get"},
            {"SetFunction", [](unsigned p) { gpio_set_function(p, GPIO_FUNC_SPI); },
             "gpio_set_function"},
            {"SetPulls", [](unsigned p) { gpio_set_pulls(p, true, false); }, "gpio_set_pulls"},
            {"PullUp", [](unsigned p) { gpio_pull_up(p); }, "gpio_pull_up"},
            {"PullDown", [](unsigned p) { gpio_pull_down(p); }, "gpio_pull_down"},
            {"PwmSlice", [](unsigned p) { pwm_gpio_to_slice_num(p); }, "pwm_gpio_to_slice_num"},
            {"PwmChannel", [](unsigned p) { pwm_gpio_to_channel(p); }, "pwm_gpio_to_channel"},
            {"PwmLevel", [](unsigned p) { pwm_set_gpio_level(p, 1); }, "pwm_set_gpio_level"},
            {"Outover", [](unsigned p) { gpio_set_outover(p, GPIO_OVERRIDE_HIGH); },
             "gpio_set_outover"},
            {"Oeover", [](unsigned p) { gpio_set_oeover(p, GPIO_OVERRIDE_HIGH); },
             "gpio_set_oeover"},
            {"Inover", [](unsigned p) { gpio_set_inover(p, GPIO_OVERRIDE_HIGH); },
             "gpio_set_inover"},
            {"Irqover", [](unsigned p) { gpio_set_irqover(p, GPIO_OVERRIDE_HIGH); },
             "gpio_set_irqover"},
        }),
        ::testing::Values(30u, 47u, UINT_MAX)),
    [](const auto &info) {
      // Joins both parameters, as in Init_30, because the call's name alone would occur three
      // times.
      return std::string(std::get<0>(info.param).name) + "_" +
             std::to_string(std::get<1>(info.param));
    });

// INOVER changes what the pin reads, not the pad: a released key reads low inverted, high forced.
TEST_F(BoardTest, InoverActsOnWhatGpioGetReads) {
  gpio_init(kPin);
  gpio_pull_up(kPin);
  gpio_set_inover(kPin, GPIO_OVERRIDE_INVERT);
  EXPECT_FALSE(gpio_get(kPin));
  EXPECT_TRUE(board.pad_level(kPin));
  // Takes the pad low before high is forced. With the pad still high from the pull-up, a true
  // result from gpio_get would not show that the override did anything.
  board.schedule_input(0, kPin, sim::Drive::Low);
  gpio_set_inover(kPin, GPIO_OVERRIDE_HIGH);
  EXPECT_TRUE(gpio_get(kPin));
  EXPECT_FALSE(board.pad_level(kPin));
}

TEST_F(BoardTest, UnmodelledFunctionPanics) {
  EXPECT_EQ(panic_text([] { gpio_set_function(5, static_cast<gpio_function_t>(6)); }),
            "gpio_set_function: function 6 is not modelled on this board (GPIO 5)");
  // The request is refused before anything is stored: the pin still has its power-on function.
  EXPECT_EQ(board.gpio().pin(5).function, sim::PinFunction::Null);
}

}  // namespace
}  // namespace boardtest
