#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "board/spi.h"
#include "hardware/dma.h"
#include "hardware/irq.h"
#include "support.h"

namespace boardtest {
namespace {

using boardtest::operator<<;  // cases print as their name

constexpr std::uint64_t kClockHz = 150'000'000;

using namespace sim::spi_reg;

struct DividerCase {
  const char *name;
  unsigned request;
  unsigned prescale;  // SSPCPSR
  unsigned postdiv;   // SSPCR0.SCR + 1
  unsigned rate;
};

void PrintTo(const DividerCase &c, std::ostream *os) {
  *os << c.name;
}

class SpiDivider : public BoardTest, public ::testing::WithParamInterface<DividerCase> {};

TEST_P(SpiDivider, FollowsTheSdksSearch) {
  const DividerCase &c = GetParam();
  EXPECT_EQ(spi_init(spi1, c.request), c.rate);
  EXPECT_EQ(spi_get_baudrate(spi1), c.rate);
  EXPECT_EQ(board.spi(1).rate_hz(), c.rate);
  sim::RegisterBlock &hw = board.spi_regs(1);
  EXPECT_EQ(hw.read(kCpsr), c.prescale);
  EXPECT_EQ((hw.read(kCr0) & kCr0Scr) >> kCr0ScrLsb, c.postdiv - 1);
  EXPECT_EQ(spi_get_baudrate(spi0), 0u) << "the other controller was touched";
}

// Worked through the SDK's spi_set_baudrate: the smallest even prescale p with
// 150 MHz < p * 256 * request, then, from 256 down, the first postdiv d with
// 150 MHz / (p * (d - 1)) > request (integer division), else 1; the rate is 150 MHz / (p * d)
// rounded down.
INSTANTIATE_TEST_SUITE_P(
    Requests, SpiDivider,
    ::testing::ValuesIn(std::vector<DividerCase>{
        // 150 MHz / 14 = 10,714,285 > 10 MHz, / 16 is not: d - 1 = 7.
        {"TenMegahertz", 10'000'000, 2, 8, 9'375'000},
        {"ExactlyReachableRateKept", 9'375'000, 2, 8, 9'375'000},
        // / 16 = 9,375,000 is above the request: d - 1 = 8.
        {"OneHzBelowReachableStepsDown", 9'374'999, 2, 9, 8'333'333},
        {"OneMegahertzExact", 1'000'000, 2, 75, 1'000'000},
        // / 148 = 1,013,513.5 rounds to the request, not above it: the rate is half a Hz over.
        {"JustAboveTheRequestRoundsDownToIt", 1'013'513, 2, 74, 1'013'513},
        {"TwentyMegahertz", 20'000'000, 2, 4, 18'750'000},
        {"ClkPeriOverFour", 37'500'000, 2, 2, 37'500'000},
        // 2 * 256 * 200 kHz is below 150 MHz: p = 4, though 6 * 125 would reach 200 kHz exactly.
        {"SmallestPrescaleNotTheClosestRate", 200'000, 4, 188, 199'468},
        {"TenKilohertz", 10'000, 60, 250, 10'000},
        // p = 196; 150 MHz / (196 * 255) = 3,001 is already above 3 kHz: d = 256.
        {"ThreeKilohertzTakesTheLargestPostdiv", 3'000, 196, 256, 2'989},
        {"HighestRateIsHalfTheClock", 75'000'000, 2, 1, 75'000'000},
        {"AboveTheClockGivesTheHighest", 200'000'000, 2, 1, 75'000'000},
        {"MaxRequestGivesTheHighest", std::numeric_limits<unsigned>::max(), 2, 1, 75'000'000},
        // 254 * 256 * 2,307 is just above 150 MHz.
        {"LowestRequestTheSearchTakes", 2'307, 254, 256, 2'306},
    }),
    [](const auto &info) { return std::string(info.param.name); });

struct LowRateCase {
  const char *name;
  unsigned request;
};

class SpiRateTooLow : public BoardTest, public ::testing::WithParamInterface<LowRateCase> {};

// No prescale up to 254 passes the SDK's test: it would write 256, an SSPCPSR of 0, which the
// PL022 does not define.
TEST_P(SpiRateTooLow, StopsTheRunNamingTheCall) {
  const LowRateCase &c = GetParam();
  const std::string tail = ": " + std::to_string(c.request) +
                           " Hz is below the lowest rate the SDK's divider search reaches (2307 "
                           "Hz from the 150 MHz clk_peri)";
  EXPECT_EQ(panic_text([&] { spi_init(spi1, c.request); }), "spi_init" + tail);
  EXPECT_EQ(panic_text([&] { spi_set_baudrate(spi0, c.request); }), "spi_set_baudrate" + tail);
}

INSTANTIATE_TEST_SUITE_P(Requests, SpiRateTooLow,
                         ::testing::ValuesIn(std::vector<LowRateCase>{
                             // 254 * 256 * 2,306 = 149,945,344, not above 150 MHz.
                             {"OneHzBelowTheLowest", 2'306},
                             {"OneKilohertz", 1'000},
                             {"Zero", 0},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

struct TimingCase {
  const char *name;
  std::vector<std::size_t> chunks;  // one spi_write_blocking per entry, back to back
};

void PrintTo(const TimingCase &c, std::ostream *os) {
  *os << c.name;
}

class SpiTiming : public BoardTest, public ::testing::WithParamInterface<TimingCase> {};

// 480 bytes = 3,840 bits at 16 / 150 MHz each: 409,600 ns from the first byte's start, however
// the bytes are split.
TEST_P(SpiTiming, BytesTakeEightBitTimesWithoutDrift) {
  const TimingCase &c = GetParam();
  ASSERT_EQ(spi_init(spi1, 10'000'000), 9'375'000u);
  const Time t0 = board.now();  // spi_init's own cost
  std::vector<std::uint8_t> data(480);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  std::size_t offset = 0;
  for (std::size_t n : c.chunks) {
    EXPECT_EQ(spi_write_blocking(spi1, data.data() + offset, n), static_cast<int>(n));
    offset += n;
  }
  ASSERT_EQ(offset, data.size());
  EXPECT_EQ(board.now(), t0 + 409'600u);
  EXPECT_EQ(board.spi(1).bytes_written(), 480u);
  ASSERT_EQ(rec.bytes.size(), data.size());
  for (std::size_t k = 0; k < rec.bytes.size(); ++k) {
    // Byte k starts after 8k bits of 320/3 ns: the whole ns at or below that.
    EXPECT_EQ(rec.bytes[k].start, t0 + k * 8 * 16 * 1'000'000'000 / kClockHz) << "byte " << k;
    EXPECT_EQ(rec.bytes[k].value, data[k]) << "byte " << k;
    EXPECT_DOUBLE_EQ(rec.bytes[k].bit_ns, 1e9 / 9'375'000);
  }
}

INSTANTIATE_TEST_SUITE_P(Splits, SpiTiming,
                         ::testing::ValuesIn(std::vector<TimingCase>{
                             {"OneWrite", {480}},
                             {"RowsOfSixty", std::vector<std::size_t>(8, 60)},
                             {"ByteByByte", std::vector<std::size_t>(480, 1)},
                             // An empty write costs its call's time, a gap: see CallCost.
                             {"Uneven", {1, 2, 477}},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoardTest, SpiGapBetweenWritesRestartsOnWholeNanosecond) {
  spi_init(spi1, 10'000'000);
  const std::uint8_t b = 0x5a;
  spi_write_blocking(spi1, &b, 1);  // ends at 853 1/3 ns, rounded down
  sleep_ms(1);
  const Time resume = board.now();
  spi_write_blocking(spi1, &b, 1);
  spi_write_blocking(spi1, &b, 1);
  ASSERT_EQ(rec.bytes.size(), 3u);
  EXPECT_EQ(rec.bytes[1].start, resume);
  EXPECT_EQ(rec.bytes[2].start, resume + 853);
  EXPECT_EQ(board.now(), resume + 1706);  // 2 * 853 1/3, rounded down
}

struct SplitCase {
  const char *name;
  Time input_at;                    // a key pin driven low then
  std::vector<std::size_t> writes;  // the spans the 480-byte write is reported as
};

class SpiSplit : public BoardTest, public ::testing::WithParamInterface<SplitCase> {};

// Byte k of the write starts at floor(k * 2560 / 3) ns after the write's start, t0. An input
// splits the write after the byte during which it falls, as it would have come between those
// bytes sent one by one.
TEST_P(SpiSplit, InputSplitsTheWriteAfterTheByteItFallsIn) {
  const SplitCase &c = GetParam();
  spi_init(spi1, 10'000'000);
  constexpr unsigned kKey = 21;
  gpio_init(kKey);
  gpio_pull_up(kKey);
  rec.pins.clear();
  const Time t0 = board.now();  // the set-up calls' own costs
  board.schedule_input(t0 + c.input_at, kKey, sim::Drive::Low);
  const std::vector<std::uint8_t> data(480, 0x5a);
  spi_write_blocking(spi1, data.data(), data.size());
  EXPECT_EQ(rec.writes, c.writes);
  ASSERT_EQ(rec.bytes.size(), data.size());
  for (std::size_t k = 0; k < rec.bytes.size(); ++k) {
    ASSERT_EQ(rec.bytes[k].start, t0 + k * 2560 / 3) << "byte " << k;
  }
  const std::vector<PinEvent> key = rec.pins_of(kKey);
  ASSERT_EQ(key.size(), 1u);
  EXPECT_EQ(key[0].t, t0 + c.input_at) << "applied at its own time, not at a byte's";
  EXPECT_EQ(board.now(), t0 + 409'600u);
}

INSTANTIATE_TEST_SUITE_P(Inputs, SpiSplit,
                         ::testing::ValuesIn(std::vector<SplitCase>{
                             // Due at the start: applied before the first byte.
                             {"AtTheStart", 0, {480}},
                             {"InsideTheFirstByte", 1, {1, 479}},
                             // Byte 10 starts at 8533: an input then ends byte 9's step.
                             {"WhereAByteStarts", 8533, {10, 470}},
                             {"JustAfterAByteStarts", 8534, {11, 469}},
                             {"InsideTheLastByte", 409'000, {480}},
                             {"AtTheEnd", 409'600, {480}},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoardTest, SpiWakeUpSplitsTheWriteAndIsToldAtItsTime) {
  spi_init(spi1, 10'000'000);
  const Time t0 = board.now();
  rec.times.clear();
  board.wake_at(t0 + 100'000);  // inside byte 117 (99,840 - 100,693 ns into the write)
  const std::vector<std::uint8_t> data(480, 0x11);
  spi_write_blocking(spi1, data.data(), data.size());
  EXPECT_EQ(rec.writes, (std::vector<std::size_t>{118, 362}));
  // Told at the wake-up, then at the end of each step: the first ends with byte 117.
  EXPECT_EQ(rec.times, (std::vector<Time>{t0 + 100'000, t0 + 100'693, t0 + 409'600}));
}

TEST_F(BoardTest, CallAtRunsAtItsTimeInsideAWriteAndMayAskForTheNext) {
  spi_init(spi1, 10'000'000);
  std::vector<Time> called;
  std::size_t times_heard = 0;
  std::function<void()> again = [&] {
    called.push_back(board.now());
    times_heard = rec.times.size();
    if (called.size() == 1) board.call_at(300'000, again);
  };
  board.call_at(100'000, again);
  board.call_at(0, [&] { called.push_back(1); });  // already reached: never called
  const std::vector<std::uint8_t> data(480, 0x11);
  spi_write_blocking(spi1, data.data(), data.size());
  EXPECT_EQ(called, (std::vector<Time>{100'000, 300'000}));
  EXPECT_EQ(times_heard, 2u) << "called before the observers hear the time";
  EXPECT_EQ(rec.times[0], 100'000u);
  EXPECT_EQ(rec.times[2], 300'000u);
}

TEST_F(BoardTest, SpiWriteIsOneStepOfTime) {
  spi_init(spi1, 10'000'000);
  const Time t0 = board.now();
  rec.times.clear();
  const std::vector<std::uint8_t> data(4800, 0x22);
  spi_write_blocking(spi1, data.data(), data.size());
  EXPECT_EQ(rec.writes, std::vector<std::size_t>{4800});
  EXPECT_EQ(rec.times, std::vector<Time>{t0 + 4'096'000});
}

// Hears the spans of a bus write, not their bytes: a long write's are many.
class SpanLengths : public sim::BoardObserver {
 public:
  sim::Interests interests() const override {
    sim::Interests i;
    i.spi = true;
    return i;
  }
  void on_spi_write(const sim::SpiWrite &w) override { spans.push_back(w.len); }
  std::vector<std::size_t> spans;
};

// A write longer than a step is told a step at a time, and a stop asked for meanwhile ends the
// run between two of its steps, not at its end.
TEST(SpiLongWrite, IsToldAStepAtATimeAndAStopEndsItBetweenSteps) {
  constexpr std::size_t kStep = sim::Board::kStepBytes;
  const std::vector<std::uint8_t> data(2 * kStep + 100, 0x5a);
  for (const bool stop : {false, true}) {
    sim::Board board;
    SpanLengths lengths;
    board.add_observer(&lengths);
    spi_init(spi1, 10'000'000);
    const Time t0 = board.now();
    board.set_stop_check([stop] { return stop; });
    if (stop) {
      EXPECT_THROW(spi_write_blocking(spi1, data.data(), data.size()), sim::RunStopped);
      EXPECT_EQ(lengths.spans, std::vector<std::size_t>{kStep});
      EXPECT_EQ(board.now(), t0 + kStep * 2560 / 3) << "the step's bytes went out";
    } else {
      spi_write_blocking(spi1, data.data(), data.size());
      EXPECT_EQ(lengths.spans, (std::vector<std::size_t>{kStep, kStep, 100}));
      EXPECT_EQ(board.now(), t0 + data.size() * 2560 / 3);
    }
    board.set_stop_check(nullptr);
  }
}

struct WiringCase {
  const char *name;
  std::vector<unsigned> spi_pins;  // put in SPI function
  unsigned controller;
  int sck;
  int mosi;
};

void PrintTo(const WiringCase &c, std::ostream *os) {
  *os << c.name;
}

class SpiWiring : public BoardTest, public ::testing::WithParamInterface<WiringCase> {};

TEST_P(SpiWiring, BytesNameTheControllersClockAndDataPins) {
  const WiringCase &c = GetParam();
  for (unsigned pin : c.spi_pins) gpio_set_function(pin, GPIO_FUNC_SPI);
  spi_inst_t *spi = c.controller == 0 ? spi0 : spi1;
  spi_init(spi, 1'000'000);
  const std::uint8_t data[] = {0xa5, 0x3c};
  spi_write_blocking(spi, data, sizeof data);
  ASSERT_EQ(rec.bytes.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(rec.bytes[k].controller, c.controller);
    EXPECT_EQ(rec.bytes[k].sck_pin, c.sck);
    EXPECT_EQ(rec.bytes[k].mosi_pin, c.mosi);
    EXPECT_EQ(rec.bytes[k].value, data[k]);
  }
  EXPECT_EQ(board.spi(c.controller).bytes_written(), 2u);
  EXPECT_EQ(board.spi(1 - c.controller).bytes_written(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Pins, SpiWiring,
                         ::testing::ValuesIn(std::vector<WiringCase>{
                             {"LcdWiring", {10, 11}, 1, 10, 11},
                             {"NoPinsInSpiFunction", {}, 1, -1, -1},
                             {"OnlyClock", {10}, 1, 10, -1},
                             {"AlternatePins", {14, 15}, 1, 14, 15},
                             {"HighPins", {26, 27}, 1, 26, 27},
                             {"LowestPinWinsWhenTwoCarryTheSignal", {27, 26, 11, 10}, 1, 10, 11},
                             {"OtherControllersPinsIgnored", {2, 3}, 1, -1, -1},
                             {"ReceiveAndSelectPinsAreNotClockOrData", {8, 9, 12, 13}, 1, -1, -1},
                             {"Spi0Wiring", {18, 19}, 0, 18, 19},
                             {"Spi0PinsOnSpi0", {2, 3, 10, 11}, 0, 2, 3},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoardTest, SpiWriteBeforeInitPanics) {
  const std::uint8_t b = 0;
  EXPECT_EQ(panic_text([&] { spi_write_blocking(spi1, &b, 1); }),
            "spi_write_blocking: SPI1 used before spi_init");
  EXPECT_TRUE(rec.bytes.empty());
  EXPECT_EQ(board.now(), 0u);
}

TEST_F(BoardTest, SpiUnknownInstancePanics) {
  EXPECT_EQ(panic_text([] { spi_init(nullptr, 1'000'000); }),
            "spi_init: not an SPI instance (use spi0 or spi1)");
  EXPECT_EQ(panic_text([] { sim_spi_instance(2); }), "spi2: no such SPI controller");
}

TEST_F(BoardTest, SpiDeadlineEndsTransferMidWayExactlyAtDeadline) {
  spi_init(spi1, 10'000'000);
  const Time t0 = board.now();
  const Time deadline = t0 + 3'000;  // inside the fourth byte (2560 - 3413 ns into the write)
  board.set_deadline(deadline);
  std::vector<std::uint8_t> data(10, 0xff);
  EXPECT_THROW(spi_write_blocking(spi1, data.data(), data.size()), sim::RunEnd);
  EXPECT_EQ(board.now(), deadline);
  ASSERT_EQ(rec.bytes.size(), 4u);  // bytes starting at 0, 853, 1706, 2560 after t0
  EXPECT_EQ(rec.bytes.back().start, t0 + 2560u);
  ASSERT_FALSE(rec.times.empty());
  EXPECT_EQ(rec.times.back(), deadline);
}

TEST_F(BoardTest, SpiWriteAfterDeadlinePassedSendsNothing) {
  spi_init(spi1, 10'000'000);
  sleep_ms(1);
  const Time reached = board.now();
  board.set_deadline(reached);  // already reached: the run is over before the first byte
  std::vector<std::uint8_t> data(10, 0x11);
  EXPECT_THROW(spi_write_blocking(spi1, data.data(), data.size()), sim::RunEnd);
  EXPECT_EQ(board.now(), reached);
  EXPECT_TRUE(rec.bytes.empty());
  EXPECT_EQ(board.spi(1).bytes_written(), 0u);
}

struct I2cCase {
  const char *name;
  unsigned request;
  unsigned expected;  // 150 MHz / round(150 MHz / request)
};

void PrintTo(const I2cCase &c, std::ostream *os) {
  *os << c.name;
}

class I2cRate : public BoardTest, public ::testing::WithParamInterface<I2cCase> {};

TEST_P(I2cRate, NearestWholeDivider) {
  const I2cCase &c = GetParam();
  EXPECT_EQ(i2c_init(i2c0, c.request), c.expected);
  EXPECT_EQ(board.i2c(0).rate_hz(), c.expected);
  EXPECT_FALSE(board.i2c(1).initialised());
}

INSTANTIATE_TEST_SUITE_P(Requests, I2cRate,
                         ::testing::ValuesIn(std::vector<I2cCase>{
                             {"ThreeHundredKilohertzExact", 300'000, 300'000},
                             {"DividerRoundsDown", 333'333, 333'333},  // 450.0005 -> 450
                             {"DividerRoundsUp", 700'000, 700'934},    // 214.29 -> 214
                             {"OneHz", 1, 1},
                             {"AboveClockUsesDividerOne", 400'000'000, 150'000'000},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoardTest, I2cZeroRatePanics) {
  EXPECT_EQ(panic_text([] { i2c_init(i2c1, 0); }), "i2c_init: baudrate 0");
}

}  // namespace
}  // namespace boardtest

namespace boardtest {
namespace {

using boardtest::operator<<;

enum class Call { Write8, Write16 };

struct FormatCase {
  const char *name;
  unsigned data_bits;
  spi_cpol_t cpol;
  spi_cpha_t cpha;
  Call call;
  std::vector<std::uint16_t> src;  // bytes for Write8 (each below 256), halfwords for Write16
  std::vector<std::uint8_t> wire;
  unsigned mode;
};

class SpiFormat : public BoardTest, public ::testing::WithParamInterface<FormatCase> {};

// What reaches the wire for each frame size and call, each byte 8 bit times at 37.5 MHz
// (213 1/3 ns), in the mode set.
TEST_P(SpiFormat, FramesReachTheWireHighByteFirst) {
  const FormatCase &c = GetParam();
  ASSERT_EQ(spi_init(spi1, 37'500'000), 37'500'000u);
  spi_set_format(spi1, c.data_bits, c.cpol, c.cpha, SPI_MSB_FIRST);
  const Time t0 = board.now();  // the set-up calls' own costs
  int returned = 0;
  if (c.call == Call::Write8) {
    std::vector<std::uint8_t> bytes(c.src.begin(), c.src.end());
    returned = spi_write_blocking(spi1, bytes.data(), bytes.size());
  } else {
    returned = spi_write16_blocking(spi1, c.src.data(), c.src.size());
  }
  EXPECT_EQ(returned, static_cast<int>(c.src.size())) << "counts frames handed in";
  ASSERT_EQ(rec.bytes.size(), c.wire.size());
  for (std::size_t i = 0; i < c.wire.size(); ++i) {
    EXPECT_EQ(rec.bytes[i].value, c.wire[i]) << "byte " << i;
    EXPECT_EQ(rec.bytes[i].start, t0 + i * 640 / 3) << "byte " << i;
  }
  EXPECT_EQ(board.now(), t0 + c.wire.size() * 640 / 3);
  EXPECT_EQ(board.spi(1).mode(), c.mode);
  EXPECT_FALSE(spi_is_busy(spi1)) << "a blocking write returns once the last bit is out";
  EXPECT_TRUE(spi_is_writable(spi1));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SpiFormat,
    ::testing::ValuesIn(std::vector<FormatCase>{
        {"EightBitBytes", 8, SPI_CPOL_0, SPI_CPHA_0, Call::Write8, {0x12, 0x34}, {0x12, 0x34}, 0},
        {"SixteenBitHalfwords",
         16,
         SPI_CPOL_1,
         SPI_CPHA_1,
         Call::Write16,
         {0x1234, 0xabcd},
         {0x12, 0x34, 0xab, 0xcd},
         3},
        {"HalfwordsInEightBitFramesLoseHighBytes",
         8,
         SPI_CPOL_0,
         SPI_CPHA_1,
         Call::Write16,
         {0x1234, 0xabcd},
         {0x34, 0xcd},
         1},
        {"BytesInSixteenBitFramesGetAZeroHighByte",
         16,
         SPI_CPOL_1,
         SPI_CPHA_0,
         Call::Write8,
         {0x12, 0x34},
         {0x00, 0x12, 0x00, 0x34},
         2},
    }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoardTest, SpiSetBaudrateKeepsFormatAndDeinitResets) {
  spi_init(spi1, 10'000'000);
  spi_set_format(spi1, 16, SPI_CPOL_1, SPI_CPHA_1, SPI_MSB_FIRST);
  EXPECT_EQ(spi_set_baudrate(spi1, 37'500'000), 37'500'000u);
  EXPECT_EQ(spi_get_baudrate(spi1), 37'500'000u);
  EXPECT_EQ(board.spi(1).data_bits(), 16u);
  EXPECT_EQ(board.spi(1).mode(), 3u);
  EXPECT_EQ(spi_get_baudrate(spi0), 0u) << "the other controller is still in reset";
  spi_deinit(spi1);
  EXPECT_EQ(spi_get_baudrate(spi1), 0u);
  const std::uint8_t b = 1;
  EXPECT_EQ(panic_text([&] { spi_write_blocking(spi1, &b, 1); }),
            "spi_write_blocking: SPI1 used before spi_init");
  EXPECT_EQ(spi_init(spi1, 1'000'000), 1'000'000u);
  EXPECT_EQ(board.spi(1).data_bits(), 8u) << "spi_init sets 8-bit frames";
  EXPECT_EQ(board.spi(1).mode(), 0u);
}

struct FormatPanicCase {
  const char *name;
  unsigned data_bits;
  spi_order_t order;
  std::string panic;
};

class SpiFormatPanics : public BoardTest, public ::testing::WithParamInterface<FormatPanicCase> {};

TEST_P(SpiFormatPanics, NamesTheCallAndTheReason) {
  const FormatPanicCase &c = GetParam();
  spi_init(spi0, 1'000'000);
  EXPECT_EQ(panic_text([&] { spi_set_format(spi0, c.data_bits, SPI_CPOL_0, SPI_CPHA_0, c.order); }),
            c.panic);
}

INSTANTIATE_TEST_SUITE_P(
    Bad, SpiFormatPanics,
    ::testing::ValuesIn(std::vector<FormatPanicCase>{
        {"TooFewBits", 3, SPI_MSB_FIRST, "spi_set_format: 3 data bits (4-16)"},
        {"TooManyBits", 17, SPI_MSB_FIRST, "spi_set_format: 17 data bits (4-16)"},
        {"UnmodelledWidth", 12, SPI_MSB_FIRST,
         "spi_set_format: 12-bit frames are not modelled (8 or 16)"},
        {"LsbFirst", 8, SPI_LSB_FIRST, "spi_set_format: the PL022 sends only SPI_MSB_FIRST"},
    }),
    [](const auto &info) { return std::string(info.param.name); });

// On the board the SDK's runtime takes SPI out of reset before main: its registers take a rate
// and a format before spi_init, which then resets them; the controller stays disabled.
TEST_F(BoardTest, SpiSetUpBeforeInitLeavesTheControllerDisabled) {
  EXPECT_EQ(spi_set_baudrate(spi1, 10'000'000), 9'375'000u);
  spi_set_format(spi1, 16, SPI_CPOL_1, SPI_CPHA_0, SPI_MSB_FIRST);
  EXPECT_EQ(spi_get_baudrate(spi1), 9'375'000u);
  EXPECT_EQ(board.spi(1).data_bits(), 16u);
  EXPECT_EQ(board.spi(1).mode(), 2u);
  EXPECT_EQ(board.spi_regs(1).read(kCr1), 0u) << "not enabled";
  const std::uint8_t b = 1;
  EXPECT_EQ(panic_text([&] { spi_write_blocking(spi1, &b, 1); }),
            "spi_write_blocking: SPI1 used before spi_init");
  EXPECT_EQ(spi_init(spi1, 1'000'000), 1'000'000u);
  EXPECT_EQ(board.spi(1).data_bits(), 8u);
  EXPECT_EQ(board.spi(1).mode(), 0u);
}

TEST_F(BoardTest, SpiInitLeavesTheRegistersAsTheSdkDoes) {
  spi_init(spi0, 10'000'000);
  sim::RegisterBlock &hw = board.spi_regs(0);
  EXPECT_EQ(hw.read(kCr0), 7u << kCr0ScrLsb | 7) << "SCR 7, Motorola, mode 0, 8 bits";
  EXPECT_EQ(hw.read(kCr1), kCr1Sse) << "enabled, master, no loopback";
  EXPECT_EQ(hw.read(kCpsr), 2u);
  EXPECT_EQ(hw.read(kDmacr), kDmaTxe | kDmaRxe) << "both DMA requests on";
  EXPECT_EQ(hw.read(kImsc), 0u);
  EXPECT_EQ(hw.read(kSr), kSrTfe | kSrTnf);
}

// spi_deinit holds the block in reset: its registers read 0 and take no writes until spi_init.
TEST_F(BoardTest, SpiDeinitHoldsTheControllerInReset) {
  spi_init(spi1, 10'000'000);
  spi_deinit(spi1);
  EXPECT_TRUE(board.spi(1).held_in_reset());
  EXPECT_EQ(spi_get_baudrate(spi1), 0u);
  EXPECT_EQ(spi_set_baudrate(spi1, 1'000'000), 1'000'000u) << "the SDK works out the rate";
  EXPECT_EQ(spi_get_baudrate(spi1), 0u) << "which the block in reset does not take";
  EXPECT_FALSE(spi_is_writable(spi1)) << "SSPSR reads 0";
  EXPECT_EQ(spi_init(spi1, 1'000'000), 1'000'000u);
  EXPECT_FALSE(board.spi(1).held_in_reset());
  EXPECT_TRUE(spi_is_writable(spi1));
}

TEST_F(BoardTest, SpiDreqsAndIndexAreTheRp2350s) {
  EXPECT_EQ(spi_get_dreq(spi0, true), static_cast<uint>(DREQ_SPI0_TX));
  EXPECT_EQ(spi_get_dreq(spi0, false), static_cast<uint>(DREQ_SPI0_RX));
  EXPECT_EQ(spi_get_dreq(spi1, true), 26u);
  EXPECT_EQ(spi_get_dreq(spi1, false), 27u);
  EXPECT_EQ(spi_get_index(spi0), 0u);
  EXPECT_EQ(spi_get_index(spi1), 1u);
}

}  // namespace
}  // namespace boardtest

namespace boardtest {
namespace {

using boardtest::operator<<;
using namespace sim::spi_reg;

constexpr std::uint32_t kSetAlias = 0x2000;

// Byte k of a run at 37.5 MHz starts at floor(k * 640 / 3) ns.
constexpr Time fast_byte(std::uint64_t k) {
  return k * 640 / 3;
}

enum class Transfer { WriteRead8, Read8, WriteRead16, Read16 };

struct TransferCase {
  const char *name;
  unsigned data_bits;
  bool loopback;
  Transfer call;
  std::vector<std::uint16_t> tx;  // the frames sent (Read: tx[0] is the repeated one)
  std::size_t len;
  std::vector<std::uint16_t> rx;  // what the call stores
  std::vector<std::uint8_t> wire;
};

class SpiTransfer : public BoardTest, public ::testing::WithParamInterface<TransferCase> {};

// The SDK's loops keep at most eight frames in flight, and the frames still leave back to back;
// the call returns as the last one arrives.
TEST_P(SpiTransfer, ReadsWhatTheBusBringsBack) {
  const TransferCase &c = GetParam();
  ASSERT_EQ(spi_init(spi1, 37'500'000), 37'500'000u);
  spi_set_format(spi1, c.data_bits, SPI_CPOL_0, SPI_CPHA_0, SPI_MSB_FIRST);
  if (c.loopback) board.spi_regs(1).write(kCr1 | kSetAlias, kCr1Lbm);
  const Time t0 = board.now();  // the set-up calls' own costs
  std::vector<std::uint16_t> got(c.len, 0xeeee);
  int returned = 0;
  switch (c.call) {
    case Transfer::WriteRead8: {
      std::vector<std::uint8_t> src(c.tx.begin(), c.tx.end());
      std::vector<std::uint8_t> dst(c.len, 0xee);
      returned = spi_write_read_blocking(spi1, src.data(), dst.data(), c.len);
      got.assign(dst.begin(), dst.end());
      break;
    }
    case Transfer::Read8: {
      std::vector<std::uint8_t> dst(c.len, 0xee);
      returned = spi_read_blocking(spi1, static_cast<std::uint8_t>(c.tx[0]), dst.data(), c.len);
      got.assign(dst.begin(), dst.end());
      break;
    }
    case Transfer::WriteRead16:
      returned = spi_write16_read16_blocking(spi1, c.tx.data(), got.data(), c.len);
      break;
    case Transfer::Read16:
      returned = spi_read16_blocking(spi1, c.tx[0], got.data(), c.len);
      break;
  }
  EXPECT_EQ(returned, static_cast<int>(c.len));
  EXPECT_EQ(got, c.rx);
  EXPECT_EQ(board.now(), t0 + fast_byte(c.wire.size())) << "returns as the last frame arrives";
  board.advance(1);  // the last bytes are told at the next step
  ASSERT_EQ(rec.bytes.size(), c.wire.size());
  for (std::size_t i = 0; i < c.wire.size(); ++i) {
    EXPECT_EQ(rec.bytes[i].value, c.wire[i]) << "byte " << i;
    EXPECT_EQ(rec.bytes[i].start, t0 + fast_byte(i)) << "byte " << i;
  }
  EXPECT_FALSE(spi_is_readable(spi1)) << "every frame was read";
  EXPECT_FALSE(spi_is_busy(spi1));
}

std::vector<std::uint16_t> counting(std::size_t n) {
  std::vector<std::uint16_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint16_t>(i + 1);
  return v;
}

INSTANTIATE_TEST_SUITE_P(Calls, SpiTransfer,
                         ::testing::ValuesIn(std::vector<TransferCase>{
                             {"WriteReadLoopsBackMoreThanAFifo", 8, true, Transfer::WriteRead8,
                              counting(20), 20, counting(20),
                              std::vector<std::uint8_t>{1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                        11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
                             {"WriteReadWithNothingOnMisoReadsZeros",
                              8,
                              false,
                              Transfer::WriteRead8,
                              {0xa5, 0x5a, 0xff},
                              3,
                              {0, 0, 0},
                              {0xa5, 0x5a, 0xff}},
                             {"ReadSendsItsByteEachTime",
                              8,
                              true,
                              Transfer::Read8,
                              {0xff},
                              10,
                              std::vector<std::uint16_t>(10, 0xff),
                              std::vector<std::uint8_t>(10, 0xff)},
                             {"ReadWithNothingOnMisoReadsZeros",
                              8,
                              false,
                              Transfer::Read8,
                              {0xff},
                              3,
                              {0, 0, 0},
                              {0xff, 0xff, 0xff}},
                             {"ReadBytesInSixteenBitFrames",
                              16,
                              true,
                              Transfer::Read8,
                              {0x7f},
                              2,
                              {0x7f, 0x7f},
                              {0x00, 0x7f, 0x00, 0x7f}},
                             {"WriteRead16InSixteenBitFrames",
                              16,
                              true,
                              Transfer::WriteRead16,
                              {0x1234, 0xabcd},
                              2,
                              {0x1234, 0xabcd},
                              {0x12, 0x34, 0xab, 0xcd}},
                             {"Read16InEightBitFramesKeepsTheLowByte",
                              8,
                              true,
                              Transfer::Read16,
                              {0x1234},
                              3,
                              {0x34, 0x34, 0x34},
                              {0x34, 0x34, 0x34}},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoardTest, SpiReadBeforeInitPanics) {
  std::uint8_t b = 0;
  EXPECT_EQ(panic_text([&] { spi_read_blocking(spi0, 0, &b, 1); }),
            "spi_read_blocking: SPI0 used before spi_init");
  EXPECT_EQ(board.now(), 0u);
}

// Frames already on the bus go first; the blocking write then leaves the FIFOs as the SDK's
// loop does, whatever it found there: receive FIFO empty, overrun cleared.
TEST_F(BoardTest, SpiBlockingWriteFollowsQueuedFramesAndDrainsTheReceiveFifo) {
  spi_init(spi1, 37'500'000);
  sim::RegisterBlock &hw = board.spi_regs(1);
  hw.write(kCr1 | kSetAlias, kCr1Lbm);
  for (std::uint32_t v = 1; v <= 10; ++v) hw.write(kDr, v);  // the tenth is lost
  board.advance(fast_byte(9));
  ASSERT_EQ(hw.read(kRis), kIntTx | kIntRx | kIntRor);
  hw.write(kDr, 0x11);
  hw.write(kDr, 0x22);
  const std::uint8_t tail[] = {0x33, 0x44};
  const Time t0 = board.now();
  spi_write_blocking(spi1, tail, sizeof tail);
  EXPECT_EQ(board.now(), t0 + fast_byte(4));
  EXPECT_EQ(hw.read(kSr), kSrTfe | kSrTnf) << "nothing left to read";
  EXPECT_EQ(hw.read(kRis), kIntTx) << "no overrun, no timeout";
  ASSERT_EQ(rec.bytes.size(), 9u + 4);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rec.bytes[9 + i].value, (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}[i]));
    EXPECT_EQ(rec.bytes[9 + i].start, t0 + fast_byte(i)) << "back to back";
  }
}

std::vector<Time> g_spi_irq_at;
std::size_t g_spi_irq_read = 0;

// Empties the receive FIFO, as a handler for the half-full interrupt does.
void on_spi1_irq() {
  sim::Board &b = sim::Board::active();
  sim::RegisterBlock &hw = b.spi_regs(1);
  g_spi_irq_at.push_back(b.now());
  while (hw.read(kSr) & kSrRne) {
    hw.read(kDr);
    ++g_spi_irq_read;
  }
}

// With an SPI interrupt unmasked the write goes frame by frame through the FIFO, as the SDK's
// loop does, so the handler runs as the frames arrive.
TEST_F(BoardTest, SpiWriteWithAnUnmaskedInterruptRunsItsHandlerMidWrite) {
  g_spi_irq_at.clear();
  g_spi_irq_read = 0;
  spi_init(spi1, 37'500'000);
  sim::RegisterBlock &hw = board.spi_regs(1);
  hw.write(kImsc, kIntRx);
  irq_set_exclusive_handler(SPI1_IRQ, on_spi1_irq);
  irq_set_enabled(SPI1_IRQ, true);
  const Time t0 = board.now();  // the set-up calls' own costs
  const std::vector<std::uint8_t> data(12, 0x3c);
  EXPECT_EQ(spi_write_blocking(spi1, data.data(), data.size()), 12);
  // Nine go in at once; the twelfth once the fourth starts (640 ns), when the loop reads the
  // three that arrived. Frames 4-7 then make the FIFO half full as the seventh ends, 8-11 as the
  // eleventh does; the loop reads the twelfth itself.
  EXPECT_EQ(g_spi_irq_at, (std::vector<Time>{t0 + fast_byte(7), t0 + fast_byte(11)}));
  EXPECT_EQ(g_spi_irq_read, 8u);
  EXPECT_EQ(board.now(), t0 + fast_byte(12));
  EXPECT_EQ(hw.read(kSr), kSrTfe | kSrTnf);
  EXPECT_EQ(hw.read(kRis), kIntTx);
  board.advance(1);
  ASSERT_EQ(rec.bytes.size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(rec.bytes[i].start, t0 + fast_byte(i)) << i;
  irq_set_enabled(SPI1_IRQ, false);
  irq_remove_handler(SPI1_IRQ, on_spi1_irq);
}

uint start_spi1_feed(const std::vector<std::uint8_t> &src) {
  const uint ch = static_cast<uint>(dma_claim_unused_channel(true));
  dma_channel_config cfg = dma_channel_get_default_config(ch);
  channel_config_set_transfer_data_size(&cfg, DMA_SIZE_8);
  channel_config_set_dreq(&cfg, spi_get_dreq(spi1, true));
  dma_channel_configure(ch, &cfg, &spi_get_hw(spi1)->dr, src.data(), src.size(), true);
  return ch;
}

// The fed frames come back into the receive FIFO like any others: eight, then an overrun, which
// the next blocking write clears.
TEST_F(BoardTest, SpiDmaFedFramesFillTheReceiveFifo) {
  spi_init(spi1, 37'500'000);
  const std::vector<std::uint8_t> frame(20, 0x5a);
  dma_channel_wait_for_finish_blocking(start_spi1_feed(frame));
  while (board.spi_busy(1)) board.advance(1);
  sim::RegisterBlock &hw = board.spi_regs(1);
  EXPECT_EQ(hw.read(kSr), kSrTfe | kSrTnf | kSrRne | kSrRff);
  EXPECT_EQ(hw.read(kRis) & kIntRor, kIntRor);
  const std::uint8_t b = 1;
  spi_write_blocking(spi1, &b, 1);
  EXPECT_EQ(hw.read(kSr), kSrTfe | kSrTnf);
  EXPECT_EQ(hw.read(kRis), kIntTx);
}

TEST_F(BoardTest, SpiFeedWithTheTransmitRequestOffPanics) {
  spi_init(spi1, 37'500'000);
  board.spi_regs(1).write(kDmacr | 0x3000, kDmaTxe);
  const std::vector<std::uint8_t> frame(4, 1);
  EXPECT_EQ(panic_text([&] { start_spi1_feed(frame); }),
            "dma_channel_configure: SPI1's transmit DMA request is off (SSPDMACR.TXDMAE clear): "
            "the channel would wait for ever");
}

// spi_init resets the block: frames still leaving it would be cut, which is not modelled.
TEST_F(BoardTest, SpiInitWhileFedFramesLeavePanics) {
  spi_init(spi1, 37'500'000);
  const std::vector<std::uint8_t> frame(20, 1);
  dma_channel_wait_for_finish_blocking(start_spi1_feed(frame));
  EXPECT_EQ(panic_text([] { spi_init(spi1, 1'000'000); }),
            "spi_init: SPI1 is still sending frames DMA fed it (not modelled: wait until "
            "spi_is_busy is false)");
}

}  // namespace
}  // namespace boardtest
