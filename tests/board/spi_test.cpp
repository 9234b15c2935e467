#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "support.h"

namespace boardtest {
namespace {

using boardtest::operator<<;  // cases print as their name

constexpr std::uint64_t kClockHz = 150'000'000;

// The highest rate any (even prescale 2-254, postdiv 1-256) pair gives at or below the request,
// found by trying every pair; the lowest rate when none is low enough.
std::uint64_t best_rate_by_search(std::uint64_t request) {
  std::uint64_t best_divisor = 0;
  for (std::uint64_t pre = 2; pre <= 254; pre += 2) {
    for (std::uint64_t post = 1; post <= 256; ++post) {
      const std::uint64_t d = pre * post;
      if (kClockHz <= request * d && (best_divisor == 0 || d < best_divisor)) best_divisor = d;
    }
  }
  if (best_divisor == 0) best_divisor = 254 * 256;
  return kClockHz / best_divisor;
}

struct DividerCase {
  const char *name;
  unsigned request;
  unsigned expected;
};

void PrintTo(const DividerCase &c, std::ostream *os) {
  *os << c.name;
}

class SpiDivider : public BoardTest, public ::testing::WithParamInterface<DividerCase> {};

TEST_P(SpiDivider, PicksHighestRateNotAboveRequest) {
  const DividerCase &c = GetParam();
  const unsigned rate = spi_init(spi1, c.request);
  EXPECT_EQ(rate, c.expected);
  EXPECT_EQ(rate, best_rate_by_search(c.request));
  EXPECT_EQ(board.spi(1).rate_hz(), rate);
  EXPECT_EQ(board.spi(0).rate_hz(), 0u) << "the other controller was touched";
}

// 150 MHz / (prescale * postdiv) with prescale even: an odd divisor such as 15 cannot be made.
INSTANTIATE_TEST_SUITE_P(Requests, SpiDivider,
                         ::testing::ValuesIn(std::vector<DividerCase>{
                             {"TenMegahertzGivesDivisorSixteen", 10'000'000, 9'375'000},
                             {"ExactlyReachableRateKept", 9'375'000, 9'375'000},
                             {"OneHzBelowReachableStepsDown", 9'374'999, 8'333'333},
                             {"OneMegahertzExact", 1'000'000, 1'000'000},
                             {"TwentyMegahertzGivesDivisorEight", 20'000'000, 18'750'000},
                             {"TenKilohertzNeedsLargePrescale", 10'000, 10'000},   // 60 * 250
                             {"ThreeKilohertzNeedsLargerPrescale", 3'000, 3'000},  // 200 * 250
                             {"HighestRateIsHalfTheClock", 75'000'000, 75'000'000},
                             {"AboveHighestGivesHighest", 200'000'000, 75'000'000},
                             {"MaxRequestGivesHighest", std::numeric_limits<unsigned>::max(),
                              75'000'000},
                             {"LowestReachable", 2'307, 2'306},
                             {"BelowLowestGivesLowest", 1'000, 2'306},
                             {"ZeroGivesLowest", 0, 2'306},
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

// 480 bytes = 3,840 bits at 16 / 150 MHz each: 409,600 ns, however the bytes are split.
TEST_P(SpiTiming, BytesTakeEightBitTimesWithoutDrift) {
  const TimingCase &c = GetParam();
  ASSERT_EQ(spi_init(spi1, 10'000'000), 9'375'000u);
  std::vector<std::uint8_t> data(480);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  std::size_t offset = 0;
  for (std::size_t n : c.chunks) {
    EXPECT_EQ(spi_write_blocking(spi1, data.data() + offset, n), static_cast<int>(n));
    offset += n;
  }
  ASSERT_EQ(offset, data.size());
  EXPECT_EQ(board.now(), 409'600u);
  EXPECT_EQ(board.spi(1).bytes_written(), 480u);
  ASSERT_EQ(rec.bytes.size(), data.size());
  for (std::size_t k = 0; k < rec.bytes.size(); ++k) {
    // Byte k starts after 8k bits of 320/3 ns: the whole ns at or below that.
    EXPECT_EQ(rec.bytes[k].start, k * 8 * 16 * 1'000'000'000 / kClockHz) << "byte " << k;
    EXPECT_EQ(rec.bytes[k].value, data[k]) << "byte " << k;
    EXPECT_DOUBLE_EQ(rec.bytes[k].bit_ns, 1e9 / 9'375'000);
  }
}

INSTANTIATE_TEST_SUITE_P(Splits, SpiTiming,
                         ::testing::ValuesIn(std::vector<TimingCase>{
                             {"OneWrite", {480}},
                             {"RowsOfSixty", std::vector<std::size_t>(8, 60)},
                             {"ByteByByte", std::vector<std::size_t>(480, 1)},
                             {"UnevenWithEmptyWrites", {1, 0, 2, 0, 477}},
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

// Byte k of the write starts at floor(k * 2560 / 3) ns. An input splits the write after the
// byte during which it falls, as it would have come between those bytes sent one by one.
TEST_P(SpiSplit, InputSplitsTheWriteAfterTheByteItFallsIn) {
  const SplitCase &c = GetParam();
  spi_init(spi1, 10'000'000);
  constexpr unsigned kKey = 21;
  gpio_init(kKey);
  gpio_pull_up(kKey);
  rec.pins.clear();
  board.schedule_input(c.input_at, kKey, sim::Drive::Low);
  const std::vector<std::uint8_t> data(480, 0x5a);
  spi_write_blocking(spi1, data.data(), data.size());
  EXPECT_EQ(rec.writes, c.writes);
  ASSERT_EQ(rec.bytes.size(), data.size());
  for (std::size_t k = 0; k < rec.bytes.size(); ++k) {
    ASSERT_EQ(rec.bytes[k].start, k * 2560 / 3) << "byte " << k;
  }
  const std::vector<PinEvent> key = rec.pins_of(kKey);
  ASSERT_EQ(key.size(), 1u);
  EXPECT_EQ(key[0].t, c.input_at) << "applied at its own time, not at a byte's";
  EXPECT_EQ(board.now(), 409'600u);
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
  board.wake_at(100'000);  // inside byte 117 (99,840 - 100,693 ns)
  const std::vector<std::uint8_t> data(480, 0x11);
  spi_write_blocking(spi1, data.data(), data.size());
  EXPECT_EQ(rec.writes, (std::vector<std::size_t>{118, 362}));
  // Told at the wake-up, then at the end of each step: the first ends with byte 117.
  EXPECT_EQ(rec.times, (std::vector<Time>{100'000, 100'693, 409'600}));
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
  const std::vector<std::uint8_t> data(4800, 0x22);
  spi_write_blocking(spi1, data.data(), data.size());
  EXPECT_EQ(rec.writes, std::vector<std::size_t>{4800});
  EXPECT_EQ(rec.times, std::vector<Time>{4'096'000});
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
  const Time deadline = 3'000;  // inside the fourth byte (2560 - 3413 ns)
  board.set_deadline(deadline);
  std::vector<std::uint8_t> data(10, 0xff);
  EXPECT_THROW(spi_write_blocking(spi1, data.data(), data.size()), sim::RunEnd);
  EXPECT_EQ(board.now(), deadline);
  ASSERT_EQ(rec.bytes.size(), 4u);  // bytes starting at 0, 853, 1706, 2560
  EXPECT_EQ(rec.bytes.back().start, 2560u);
  ASSERT_FALSE(rec.times.empty());
  EXPECT_EQ(rec.times.back(), deadline);
}

TEST_F(BoardTest, SpiWriteAfterDeadlinePassedSendsNothing) {
  spi_init(spi1, 10'000'000);
  sleep_ms(1);
  board.set_deadline(1 * kMs);  // already reached: the run is over before the first byte
  std::vector<std::uint8_t> data(10, 0x11);
  EXPECT_THROW(spi_write_blocking(spi1, data.data(), data.size()), sim::RunEnd);
  EXPECT_EQ(board.now(), 1 * kMs);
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
    EXPECT_EQ(rec.bytes[i].start, i * 640 / 3) << "byte " << i;
  }
  EXPECT_EQ(board.now(), c.wire.size() * 640 / 3);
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
  bool init;
  unsigned data_bits;
  spi_order_t order;
  std::string panic;
};

class SpiFormatPanics : public BoardTest, public ::testing::WithParamInterface<FormatPanicCase> {};

TEST_P(SpiFormatPanics, NamesTheCallAndTheReason) {
  const FormatPanicCase &c = GetParam();
  if (c.init) spi_init(spi0, 1'000'000);
  EXPECT_EQ(panic_text([&] { spi_set_format(spi0, c.data_bits, SPI_CPOL_0, SPI_CPHA_0, c.order); }),
            c.panic);
}

INSTANTIATE_TEST_SUITE_P(
    Bad, SpiFormatPanics,
    ::testing::ValuesIn(std::vector<FormatPanicCase>{
        {"BeforeInit", false, 8, SPI_MSB_FIRST, "spi_set_format: SPI0 used before spi_init"},
        {"TooFewBits", true, 3, SPI_MSB_FIRST, "spi_set_format: 3 data bits (4-16)"},
        {"TooManyBits", true, 17, SPI_MSB_FIRST, "spi_set_format: 17 data bits (4-16)"},
        {"UnmodelledWidth", true, 12, SPI_MSB_FIRST,
         "spi_set_format: 12-bit frames are not modelled (8 or 16)"},
        {"LsbFirst", true, 8, SPI_LSB_FIRST, "spi_set_format: the PL022 sends only SPI_MSB_FIRST"},
    }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoardTest, SpiSetBaudrateBeforeInitPanics) {
  EXPECT_EQ(panic_text([] { spi_set_baudrate(spi1, 1'000'000); }),
            "spi_set_baudrate: SPI1 used before spi_init");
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
