// DMA: memory copies, SPI transfers paced by the transmit DREQ as the panel sees them, chip
// select changes among the fed bytes, interrupt flags, claims and what is refused.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hardware/dma.h"
#include "hardware/irq.h"
#include "panel/panel.h"
#include "support.h"

namespace boardtest {
namespace {

using boardtest::operator<<;

constexpr unsigned kCs = 8;
constexpr unsigned kDc = 25;
constexpr unsigned kRst = 27;

// Byte k of a run at 37.5 MHz starts at floor(k * 640 / 3) ns.
Time byte_start(std::uint64_t k) {
  return k * 640 / 3;
}

// ---- memory to memory

struct CopyCase {
  const char *name;
  dma_channel_transfer_size_t size;
  dma_address_update_type_t read_update;
  dma_address_update_type_t write_update;
  unsigned count;
  std::vector<std::uint8_t> expected;  // the first 16 bytes of the destination afterwards
  std::ptrdiff_t read_end;             // where the addresses end, from where they started
  std::ptrdiff_t write_end;
  unsigned read_from = 0;  // the first read's offset into the source
  unsigned ring_bits = 0;  // a ring of 2^ring_bits bytes on the read side
  bool bswap = false;
};

class DmaCopy : public BoardTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(DmaCopy, MovesItsElementsOnePerCycleAndLandsWhenDone) {
  const CopyCase &c = GetParam();
  alignas(16) std::uint8_t src[16];
  for (unsigned i = 0; i < 16; ++i) src[i] = static_cast<std::uint8_t>(0x10 + i);
  std::uint8_t dst[16];
  std::memset(dst, 0xee, sizeof dst);
  sleep_ms(1);
  const int ch = dma_claim_unused_channel(true);
  dma_channel_config cfg = dma_channel_get_default_config(static_cast<uint>(ch));
  channel_config_set_transfer_data_size(&cfg, c.size);
  channel_config_set_read_address_update_type(&cfg, c.read_update);
  channel_config_set_write_address_update_type(&cfg, c.write_update);
  channel_config_set_ring(&cfg, false, c.ring_bits);
  channel_config_set_bswap(&cfg, c.bswap);
  const Time t0 = board.now();  // the trigger starts the copy here
  dma_channel_configure(static_cast<uint>(ch), &cfg, dst, src + c.read_from, c.count, true);
  EXPECT_EQ(board.now(), t0 + kWrite) << "the firmware runs on while the DMA copies";
  EXPECT_EQ(dma_channel_is_busy(static_cast<uint>(ch)), c.count != 0);
  dma_channel_wait_for_finish_blocking(static_cast<uint>(ch));
  const Time done = board.now();  // before the next poll's own cost
  EXPECT_FALSE(dma_channel_is_busy(static_cast<uint>(ch)));
  // 20/3 ns per transfer, rounded up, unless the calls before the wait (configure's cost and
  // the poll) outlasted the copy: then the wait costs only its own call.
  const Time copy = (c.count * 20 + 2) / 3;
  const Time looked = kWrite + sim::Board::kPollCallNs;
  EXPECT_EQ(done, t0 + (copy > looked ? copy : looked + kWrite));
  EXPECT_EQ(std::vector<std::uint8_t>(dst, dst + 16), c.expected);
  const sim::Dma::Channel &regs = board.dma().channel(static_cast<unsigned>(ch));
  EXPECT_EQ(regs.read, reinterpret_cast<std::uintptr_t>(src + c.read_from + c.read_end));
  EXPECT_EQ(regs.write, reinterpret_cast<std::uintptr_t>(dst + c.write_end));
  EXPECT_EQ(regs.count, 0u);
}

constexpr std::uint8_t E = 0xee;  // untouched
constexpr auto kNone = DMA_ADDRESS_UPDATE_NONE;
constexpr auto kIncr = DMA_ADDRESS_UPDATE_INCREMENT;

INSTANTIATE_TEST_SUITE_P(
    Sizes, DmaCopy,
    ::testing::ValuesIn(std::vector<CopyCase>{
        {"BytesBothIncrementing",
         DMA_SIZE_8,
         kIncr,
         kIncr,
         5,
         {0x10, 0x11, 0x12, 0x13, 0x14, E, E, E, E, E, E, E, E, E, E, E},
         5,
         5},
        {"HalfwordsBothIncrementing",
         DMA_SIZE_16,
         kIncr,
         kIncr,
         3,
         {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, E, E, E, E, E, E, E, E, E, E},
         6,
         6},
        {"WordsFromOneAddressFill",
         DMA_SIZE_32,
         kNone,
         kIncr,
         3,
         {0x10, 0x11, 0x12, 0x13, 0x10, 0x11, 0x12, 0x13, 0x10, 0x11, 0x12, 0x13, E, E, E, E},
         0,
         12},
        {"BytesIntoOneAddressLeaveTheLast",
         DMA_SIZE_8,
         kIncr,
         kNone,
         4,
         {0x13, E, E, E, E, E, E, E, E, E, E, E, E, E, E, E},
         4,
         0},
        {"NoTransfersCompleteAtOnce",
         DMA_SIZE_32,
         kIncr,
         kIncr,
         0,
         {E, E, E, E, E, E, E, E, E, E, E, E, E, E, E, E},
         0,
         0},
        // The read address wraps inside its eight bytes and ends where it began.
        {"WordsReadThroughARing",
         DMA_SIZE_32,
         kIncr,
         kIncr,
         4,
         {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16,
          0x17},
         0,
         16,
         0,
         3},
        {"HalfwordsReadDownwardEachSwapped",
         DMA_SIZE_16,
         DMA_ADDRESS_UPDATE_DECREMENT,
         kIncr,
         3,
         {0x17, 0x16, 0x15, 0x14, 0x13, 0x12, E, E, E, E, E, E, E, E, E, E},
         -6,
         6,
         6,
         0,
         true},
        {"BytesToEveryOtherByte",
         DMA_SIZE_8,
         kIncr,
         DMA_ADDRESS_UPDATE_INCREMENT_BY_TWO,
         3,
         {0x10, E, 0x11, E, 0x12, E, E, E, E, E, E, E, E, E, E, E},
         3,
         6},
    }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoardTest, DmaCopyIsNotThereBeforeItIsDone) {
  std::vector<std::uint32_t> src(3000, 0x01020304), dst(3000, 0);
  dma_channel_config cfg = dma_channel_get_default_config(0);
  channel_config_set_write_increment(&cfg, true);
  const Time t0 = board.now();
  dma_channel_configure(0, &cfg, dst.data(), src.data(), 3000, true);
  board.wait_until(t0 + 19'999);  // 3000 transfers take 20,000 ns
  EXPECT_EQ(dst[0], 0u) << "the copy lands as the channel completes";
  // The poll reads at 19,999 ns; its own 40 ns then take the copy past its end.
  EXPECT_TRUE(dma_channel_is_busy(0));
  board.advance(1);
  EXPECT_FALSE(dma_channel_is_busy(0));
  EXPECT_EQ(dst, src);
}

// ---- into the panel's SPI

// Records what the panel receives.
class Received : public sim::PanelListener {
 public:
  void on_bus_bytes(const sim::SpiWrite &w, bool, bool received) override {
    spans.push_back(w.len);
    for (std::size_t i = 0; i < w.len; ++i) {
      if (received) {
        bytes.push_back(w.data[i]);
        last_start = w.start(i);
      }
    }
  }
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> spans;
  Time last_start = 0;
};

// The panel wired as on the board, its SPI at 37.5 MHz, chip select low with data/command high:
// bytes fed now are pixel data for a window written before.
class DmaSpi : public BoardTest {
 protected:
  DmaSpi() {
    board.add_observer(&panel);
    panel.add_listener(&received);
    gpio_set_function(10, GPIO_FUNC_SPI);
    gpio_set_function(11, GPIO_FUNC_SPI);
    for (unsigned pin : {kCs, kDc, kRst}) {
      gpio_init(pin);
      gpio_set_dir(pin, true);
      gpio_put(pin, true);
    }
    EXPECT_EQ(spi_init(spi1, 37'500'000), 37'500'000u);
  }
  ~DmaSpi() override { board.remove_observer(&panel); }

  // Opens a full-glass window for RGB565 pixels with the controller awake.
  void open_full_window() {
    const auto command = [](std::uint8_t code, std::vector<std::uint8_t> params) {
      gpio_put(kDc, false);
      gpio_put(kCs, false);
      spi_write_blocking(spi1, &code, 1);
      gpio_put(kDc, true);
      if (!params.empty()) spi_write_blocking(spi1, params.data(), params.size());
      gpio_put(kCs, true);
    };
    command(0x11, {});
    command(0x3A, {0x05});
    command(0x2A, {0, 0, 0, 239});
    command(0x2B, {0, 0, 0, 239});
    command(0x2C, {});
    gpio_put(kCs, false);
    board.advance(1000);  // a gap: the next byte starts on a whole ns
    received.bytes.clear();
    received.spans.clear();
    rec.bytes.clear();
  }

  uint start_feed(const void *src, unsigned count, dma_channel_transfer_size_t size,
                  bool incr_read = true) {
    const uint ch = static_cast<uint>(dma_claim_unused_channel(true));
    dma_channel_config cfg = dma_channel_get_default_config(ch);
    channel_config_set_transfer_data_size(&cfg, size);
    channel_config_set_read_increment(&cfg, incr_read);
    channel_config_set_dreq(&cfg, spi_get_dreq(spi1, true));
    fed_at = board.now();  // after the claim's own cost: the trigger starts the feed here
    dma_channel_configure(ch, &cfg, &spi_get_hw(spi1)->dr, src, count, true);
    return ch;
  }
  Time fed_at = 0;

  sim::Panel panel;
  Received received;
};

TEST_F(DmaSpi, FullFrameLastsItsBitTimesAndThePanelHoldsItByteForByte) {
  open_full_window();
  std::vector<std::uint8_t> frame(115'200);
  for (std::size_t i = 0; i < frame.size(); ++i) {
    frame[i] = static_cast<std::uint8_t>(i * 31 + i / 480);
  }
  const uint ch = start_feed(frame.data(), 115'200, DMA_SIZE_8);
  const Time t0 = fed_at;
  EXPECT_EQ(board.now(), t0 + kWrite) << "the firmware runs on while the bytes leave";
  EXPECT_TRUE(spi_is_busy(spi1));
  EXPECT_FALSE(spi_is_writable(spi1)) << "the DMA keeps the FIFO full";
  dma_channel_wait_for_finish_blocking(ch);
  // Done when the last byte enters the FIFO: eight bytes wait behind the one shifting out.
  EXPECT_EQ(board.now(), t0 + byte_start(115'200 - 9));
  EXPECT_TRUE(spi_is_busy(spi1));
  // Read from the model: each spi_is_busy costs a poll's 40 ns, which would overshoot the end.
  while (board.spi_busy(1)) board.advance(1);
  // 115,200 bytes at 37.5 MHz: 24.576 ms.
  EXPECT_EQ(board.now() - t0, 24'576'000u);
  gpio_put(kCs, true);
  EXPECT_EQ(received.bytes, frame);
  EXPECT_EQ(panel.full_frames(), 1u);
  EXPECT_TRUE(panel.warnings().empty()) << panel.warnings()[0].text;
  for (unsigned y : {0u, 100u, 239u}) {
    for (unsigned x : {0u, 7u, 239u}) {
      // The glass shows memory column x of row y; pixel p = row * 240 + column.
      const std::size_t p = std::size_t{y} * 240 + x;
      EXPECT_EQ(panel.memory(x, y), frame[2 * p] << 8 | frame[2 * p + 1]) << x << "," << y;
    }
  }
}

struct FeedCase {
  const char *name;
  unsigned data_bits;
  dma_channel_transfer_size_t size;
  bool incr_read;
  std::vector<std::uint8_t> memory;  // the source, little-endian as on the chip
  unsigned count;
  std::vector<std::uint8_t> wire;
};

class DmaFeed : public DmaSpi, public ::testing::WithParamInterface<FeedCase> {};

// Each element becomes a frame of the SPI's size, high byte first; the whole transfer is one
// span for the bus when nothing happens during it.
TEST_P(DmaFeed, ElementsBecomeFramesBackToBack) {
  const FeedCase &c = GetParam();
  spi_set_format(spi1, c.data_bits, SPI_CPOL_0, SPI_CPHA_0, SPI_MSB_FIRST);
  start_feed(c.memory.data(), c.count, c.size, c.incr_read);
  const Time t0 = fed_at;
  board.wait_until(t0 + byte_start(c.wire.size()) + 1);
  ASSERT_EQ(rec.bytes.size(), c.wire.size());
  for (std::size_t i = 0; i < c.wire.size(); ++i) {
    EXPECT_EQ(rec.bytes[i].value, c.wire[i]) << "byte " << i;
    EXPECT_EQ(rec.bytes[i].start, t0 + byte_start(i)) << "byte " << i;
  }
  EXPECT_EQ(rec.writes.size(), 1u) << "one step for the bus";
  EXPECT_FALSE(spi_is_busy(spi1));
  EXPECT_EQ(board.spi(1).bytes_written() % 1000, c.wire.size() % 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, DmaFeed,
    ::testing::ValuesIn(std::vector<FeedCase>{
        {"BytesIntoEightBitFrames", 8, DMA_SIZE_8, true, {1, 2, 3}, 3, {1, 2, 3}},
        {"HalfwordsIntoSixteenBitFramesSwapToHighFirst",
         16,
         DMA_SIZE_16,
         true,
         {0x34, 0x12, 0xcd, 0xab},
         2,
         {0x12, 0x34, 0xab, 0xcd}},
        {"WordsKeepTheirLowHalfword",
         16,
         DMA_SIZE_32,
         true,
         {0x34, 0x12, 0x99, 0x99, 0x78, 0x56, 0x99, 0x99},
         2,
         {0x12, 0x34, 0x56, 0x78}},
        {"HalfwordsIntoEightBitFramesKeepTheirLowByte",
         8,
         DMA_SIZE_16,
         true,
         {0x34, 0x12, 0xcd, 0xab},
         2,
         {0x34, 0xcd}},
        {"FixedReadRepeatsOneColour",
         16,
         DMA_SIZE_16,
         false,
         {0xe0, 0x07},
         3,
         {0x07, 0xe0, 0x07, 0xe0, 0x07, 0xe0}},
    }),
    [](const auto &info) { return std::string(info.param.name); });

struct CutCase {
  const char *name;
  Time raise_at;      // after the transfer starts
  std::size_t bytes;  // the panel takes those that start before
};

class DmaChipSelect : public DmaSpi, public ::testing::WithParamInterface<CutCase> {};

// The pin changes at its own time among the bytes still leaving: the panel takes the bytes
// that started before it and no more, and warns about the rest.
TEST_P(DmaChipSelect, RaisedMidTransferCutsWhereTheBoardWould) {
  const CutCase &c = GetParam();
  open_full_window();
  const std::vector<std::uint8_t> frame(1000, 0x5a);
  start_feed(frame.data(), 1000, DMA_SIZE_8);
  const Time t0 = fed_at;
  board.wait_until(t0 + c.raise_at);
  gpio_put(kCs, true);
  board.advance(byte_start(1000));
  EXPECT_EQ(received.bytes.size(), c.bytes);
  EXPECT_EQ(received.last_start, t0 + byte_start(c.bytes - 1));
  ASSERT_EQ(panel.warnings().size(), 1u);
  EXPECT_NE(panel.warnings()[0].text.find("sent while chip select is high"), std::string::npos)
      << panel.warnings()[0].text;
  EXPECT_EQ(panel.warnings()[0].t, t0 + byte_start(c.bytes));
}

INSTANTIATE_TEST_SUITE_P(Times, DmaChipSelect,
                         ::testing::ValuesIn(std::vector<CutCase>{
                             // Byte 468 starts at 99,840 ns, byte 469 at 100,053.
                             {"InsideAByte", 100'000, 469},
                             {"WhereAByteStarts", byte_start(469), 469},
                             {"JustAfterAByteStarts", byte_start(469) + 1, 470},
                             // When the channel completes: the byte starting then and the eight
                             // in the FIFO are cut, as on the board without waiting for the bus.
                             {"AtTheChannelsCompletion", byte_start(991), 991},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DmaSpi, ChainedChannelsFollowEachOtherWithoutAGap) {
  open_full_window();
  std::vector<std::uint8_t> frame(2000);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i);
  const uint second = 5;
  dma_channel_claim(second);
  dma_channel_config cfg = dma_channel_get_default_config(second);
  channel_config_set_transfer_data_size(&cfg, DMA_SIZE_8);
  channel_config_set_dreq(&cfg, DREQ_SPI1_TX);
  dma_channel_configure(second, &cfg, &spi_get_hw(spi1)->dr, frame.data() + 1000, 1000, false);
  const uint first = 6;
  cfg = dma_channel_get_default_config(first);
  channel_config_set_transfer_data_size(&cfg, DMA_SIZE_8);
  channel_config_set_dreq(&cfg, DREQ_SPI1_TX);
  channel_config_set_chain_to(&cfg, second);
  const Time t0 = board.now();
  dma_channel_configure(first, &cfg, &spi_get_hw(spi1)->dr, frame.data(), 1000, true);
  dma_channel_wait_for_finish_blocking(first);
  EXPECT_TRUE(dma_channel_is_busy(second));
  dma_channel_wait_for_finish_blocking(second);
  board.advance(byte_start(2000) - (board.now() - t0));
  EXPECT_FALSE(spi_is_busy(spi1));
  EXPECT_EQ(received.bytes, frame);
  EXPECT_EQ(received.last_start, t0 + byte_start(1999));
}

TEST_F(DmaSpi, AbortLetsTheFifoDrain) {
  open_full_window();
  const std::vector<std::uint8_t> frame(1000, 0x77);
  const uint ch = start_feed(frame.data(), 1000, DMA_SIZE_8);
  const Time t0 = fed_at;
  dma_channel_set_irq0_enabled(ch, true);
  board.advance(100'000);  // byte 468 is shifting out
  dma_channel_abort(ch);
  EXPECT_FALSE(dma_channel_is_busy(ch));
  board.advance(1'000'000);
  // 469 started, eight more in the FIFO.
  EXPECT_EQ(received.bytes.size(), 469u + 8);
  EXPECT_EQ(received.last_start, t0 + byte_start(476));
  EXPECT_FALSE(dma_channel_get_irq0_status(ch)) << "an abort raises no completion flag";
  // The read address shows the 477 bytes the channel took; the abort cleared the counter.
  sim::Dma &dma = board.dma();
  EXPECT_EQ(dma.read(sim::dma_reg::channel(ch, sim::dma_reg::kReadAddr)),
            static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(frame.data() + 477)));
  EXPECT_EQ(dma.read(sim::dma_reg::channel(ch, sim::dma_reg::kTransCount)), 0u);
}

// Pausing (enable cleared) stops the channel's frames, the FIFO's still going out; enabling it
// again sends the rest after them, none lost.
TEST_F(DmaSpi, ClearingTheEnablePausesAndSettingItResumes) {
  open_full_window();
  std::vector<std::uint8_t> frame(1000);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7);
  const uint ch = start_feed(frame.data(), 1000, DMA_SIZE_8);
  board.advance(100'000);  // byte 468 is shifting out
  dma_channel_config cfg = dma_get_channel_config(ch);
  channel_config_set_enable(&cfg, false);
  dma_channel_set_config(ch, &cfg, false);
  board.advance(1'000'000);
  EXPECT_EQ(received.bytes.size(), 469u + 8);
  EXPECT_TRUE(dma_channel_is_busy(ch)) << "a paused channel stays busy";
  const Time resumed = board.now();
  channel_config_set_enable(&cfg, true);
  dma_channel_set_config(ch, &cfg, false);
  dma_channel_wait_for_finish_blocking(ch);
  while (board.spi_busy(1)) board.advance(1);
  EXPECT_EQ(received.bytes, frame);
  EXPECT_EQ(received.last_start, resumed + byte_start(1000 - 477 - 1));
}

// A trigger of a running channel does nothing: the transfer neither restarts nor grows.
TEST_F(DmaSpi, ATriggerOfABusyChannelIsIgnored) {
  open_full_window();
  const std::vector<std::uint8_t> frame(100, 0x42);
  const uint ch = start_feed(frame.data(), 100, DMA_SIZE_8);
  const Time t0 = fed_at;
  board.advance(1000);
  dma_channel_start(ch);
  dma_channel_set_trans_count(ch, 100, true);
  dma_channel_wait_for_finish_blocking(ch);
  EXPECT_EQ(board.now(), t0 + byte_start(100 - 9));
  board.advance(1'000'000);
  EXPECT_EQ(received.bytes.size(), 100u);
}

// An endless count sends one colour until the channel is aborted; the FIFO then drains.
TEST_F(DmaSpi, AnEndlessColourGoesOnUntilAborted) {
  open_full_window();
  spi_set_format(spi1, 16, SPI_CPOL_0, SPI_CPHA_0, SPI_MSB_FIRST);
  const std::uint16_t colour = 0xf81f;
  const uint ch = static_cast<uint>(dma_claim_unused_channel(true));
  dma_channel_config cfg = dma_channel_get_default_config(ch);
  channel_config_set_transfer_data_size(&cfg, DMA_SIZE_16);
  channel_config_set_read_increment(&cfg, false);
  channel_config_set_dreq(&cfg, spi_get_dreq(spi1, true));
  dma_channel_set_irq0_enabled(ch, true);
  const Time t0 = board.now();
  dma_channel_configure(ch, &cfg, &spi_get_hw(spi1)->dr, &colour,
                        dma_encode_endless_transfer_count(), true);
  board.advance(30 * kMs);  // more than a whole frame's 24.576 ms
  EXPECT_TRUE(dma_channel_is_busy(ch));
  EXPECT_EQ(panel.full_frames(), 1u);
  dma_channel_abort(ch);
  board.advance(1 * kMs);
  // Byte 140,625 starts at 30 ms: 70,313 frames have started, and eight more wait in the FIFO.
  const std::size_t sent = received.bytes.size();
  EXPECT_EQ(sent, 2u * (70'313 + 8));
  EXPECT_EQ(received.bytes[0], 0xf8);
  EXPECT_EQ(received.bytes[sent - 1], 0x1f);
  EXPECT_FALSE(dma_channel_get_irq0_status(ch)) << "an endless channel never completes";
  EXPECT_EQ(received.last_start, t0 + byte_start(sent - 1));
}

// The SDK's clean-up: no enable, no chain, no interrupt enables, aborted, its flag cleared.
TEST_F(DmaSpi, CleanupStopsTheChannelAndItsChain) {
  open_full_window();
  const std::vector<std::uint8_t> frame(1000, 0x33);
  std::uint32_t word = 1, copy = 0;
  const uint next = 7;
  dma_channel_config cfg = dma_channel_get_default_config(next);
  dma_channel_configure(next, &cfg, &copy, &word, 1, false);
  const uint ch = static_cast<uint>(dma_claim_unused_channel(true));
  cfg = dma_channel_get_default_config(ch);
  channel_config_set_transfer_data_size(&cfg, DMA_SIZE_8);
  channel_config_set_dreq(&cfg, spi_get_dreq(spi1, true));
  channel_config_set_chain_to(&cfg, next);
  dma_channel_set_irq0_enabled(ch, true);
  dma_irqn_set_channel_enabled(3, ch, true);
  dma_channel_configure(ch, &cfg, &spi_get_hw(spi1)->dr, frame.data(), 1000, true);
  board.advance(100'000);
  dma_channel_cleanup(ch);
  EXPECT_FALSE(dma_channel_is_busy(ch));
  const std::uint32_t ctrl = dma_get_channel_config(ch).ctrl;
  EXPECT_EQ(ctrl & sim::dma_ctrl::kEnable, 0u);
  EXPECT_EQ(ctrl >> sim::dma_ctrl::kChainToLsb & 0xf, ch) << "chained to itself: no chain";
  EXPECT_EQ(board.dma().read(sim::dma_reg::inte(0)), 0u);
  EXPECT_EQ(board.dma().read(sim::dma_reg::inte(3)), 0u);
  board.advance(1'000'000);
  EXPECT_EQ(copy, 0u) << "the chained channel never started";
  EXPECT_EQ(board.dma().read(sim::dma_reg::kIntr), 0u);
  EXPECT_EQ(received.bytes.size(), 469u + 8);
}

// With the configuration kept, a buffer goes out again by one call.
TEST_F(DmaSpi, TransferFromBufferNowRepeatsTheTransfer) {
  open_full_window();
  const std::vector<std::uint8_t> a(50, 0xa0), b(30, 0xb0);
  const uint ch = start_feed(a.data(), 50, DMA_SIZE_8);
  dma_channel_wait_for_finish_blocking(ch);
  dma_channel_transfer_from_buffer_now(ch, b.data(), 30);
  dma_channel_wait_for_finish_blocking(ch);
  board.advance(1'000'000);
  ASSERT_EQ(received.bytes.size(), 80u);
  EXPECT_EQ(received.bytes[49], 0xa0);
  EXPECT_EQ(received.bytes[50], 0xb0);
}

TEST_F(DmaSpi, BlockingWriteAfterTheChannelCompletesFollowsTheFifo) {
  open_full_window();
  const std::vector<std::uint8_t> frame(100, 0x11);
  dma_channel_wait_for_finish_blocking(start_feed(frame.data(), 100, DMA_SIZE_8));
  const Time t0 = fed_at;
  const std::uint8_t tail[2] = {0x22, 0x33};
  spi_write_blocking(spi1, tail, 2);
  ASSERT_EQ(received.bytes.size(), 102u);
  EXPECT_EQ(received.bytes[100], 0x22);
  EXPECT_EQ(received.last_start, t0 + byte_start(101));
  EXPECT_EQ(board.now(), t0 + byte_start(102));
}

// ---- what the channel read
//
// The channel reads each element as it enters the FIFO, up to nine frames before it goes out:
// what the firmware does to its buffer after that (rewriting it, freeing it once the channel is
// done) does not reach the bus, and what it does before does.

// A feed's elements, one per frame: bytes for 8-bit frames, halfwords for 16-bit ones.
struct Source {
  unsigned data_bits;
  std::vector<std::uint16_t> elements;

  dma_channel_transfer_size_t size() const { return data_bits == 8 ? DMA_SIZE_8 : DMA_SIZE_16; }
  std::size_t bytes() const { return elements.size() * (data_bits / 8); }
  // Element i into memory, little-endian as on the chip.
  void store(std::uint8_t *memory, std::size_t i, std::uint16_t v) const {
    if (data_bits == 8) {
      memory[i] = static_cast<std::uint8_t>(v);
    } else {
      memory[2 * i] = static_cast<std::uint8_t>(v);
      memory[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
  }
  void store_all(std::uint8_t *memory) const {
    for (std::size_t i = 0; i < elements.size(); ++i) store(memory, i, elements[i]);
  }
  // Another value for element i, of the frame's size.
  std::uint16_t changed(std::size_t i) const {
    return static_cast<std::uint16_t>(~elements[i] & (data_bits == 8 ? 0xff : 0xffff));
  }
  // The wire bytes of the first `frames` elements: high byte first.
  std::vector<std::uint8_t> wire(std::size_t frames) const {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < frames; ++i) {
      if (data_bits == 16) out.push_back(static_cast<std::uint8_t>(elements[i] >> 8));
      out.push_back(static_cast<std::uint8_t>(elements[i]));
    }
    return out;
  }
};

Source pattern(unsigned data_bits, std::size_t count) {
  Source s{data_bits, {}};
  for (std::size_t i = 0; i < count; ++i) {
    const auto v = static_cast<std::uint16_t>(i * 0x9e37 + 0x1d);
    s.elements.push_back(data_bits == 8 ? v & 0xff : v);
  }
  return s;
}

// Empty when the bus carried `want` at 37.5 MHz from t0, or where it did not.
std::string bus_differs(const std::vector<sim::SpiByte> &got, const std::vector<std::uint8_t> &want,
                        Time t0) {
  if (got.size() != want.size()) {
    return std::to_string(got.size()) + " bytes, not " + std::to_string(want.size());
  }
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i].value != want[i]) {
      return "byte " + std::to_string(i) + " is " + std::to_string(got[i].value) + ", not " +
             std::to_string(want[i]);
    }
    if (got[i].start != t0 + byte_start(i)) {
      return "byte " + std::to_string(i) + " starts at " + std::to_string(got[i].start - t0);
    }
  }
  return "";
}

struct ReleasedCase {
  const char *name;
  unsigned data_bits;
  std::size_t count;
  Time abort_at;     // after the start, or 0: waited for until done
  std::size_t sent;  // frames that go out
};

class DmaReleased : public DmaSpi, public ::testing::WithParamInterface<ReleasedCase> {};

// Once the channel is done (or aborted) the buffer is the firmware's: rewritten and freed, its
// elements still go out as the channel read them.
TEST_P(DmaReleased, TheBufferMayGoOnceTheChannelIsDone) {
  const ReleasedCase &c = GetParam();
  spi_set_format(spi1, c.data_bits, SPI_CPOL_0, SPI_CPHA_0, SPI_MSB_FIRST);
  const Source s = pattern(c.data_bits, c.count);
  auto *memory = new std::uint8_t[s.bytes()];
  s.store_all(memory);
  const uint ch = start_feed(memory, static_cast<unsigned>(c.count), s.size());
  const Time t0 = fed_at;
  if (c.abort_at != 0) {
    board.advance(t0 + c.abort_at - board.now());
    dma_channel_abort(ch);
  } else {
    dma_channel_wait_for_finish_blocking(ch);
  }
  ASSERT_FALSE(dma_channel_is_busy(ch));
  EXPECT_TRUE(spi_is_busy(spi1)) << "frames are still to go out";
  std::memset(memory, 0xc3, s.bytes());
  delete[] memory;
  board.advance(1'000'000);
  EXPECT_FALSE(spi_is_busy(spi1));
  EXPECT_EQ(bus_differs(rec.bytes, s.wire(c.sent), t0), "");
}

INSTANTIATE_TEST_SUITE_P(Feeds, DmaReleased,
                         ::testing::ValuesIn(std::vector<ReleasedCase>{
                             {"OneByte", 8, 1, 0, 1},
                             {"EightBytesFillTheFifo", 8, 8, 0, 8},
                             {"NineBytesFillTheFifoAndTheShifter", 8, 9, 0, 9},
                             {"ManyBytes", 8, 1000, 0, 1000},
                             {"OneHalfword", 16, 1, 0, 1},
                             {"EightHalfwords", 16, 8, 0, 8},
                             {"NineHalfwords", 16, 9, 0, 9},
                             {"ManyHalfwords", 16, 1000, 0, 1000},
                             // Byte 468 is shifting out: it and the eight in the FIFO go.
                             {"BytesAbortedMidway", 8, 1000, 100'000, 469 + 8},
                             // Byte 468 is the high one of frame 234.
                             {"HalfwordsAbortedMidway", 16, 1000, 100'000, 235 + 8},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

struct RewriteCase {
  const char *name;
  unsigned data_bits;
  Time at;            // after the start
  bool polls;         // reached by dma_channel_is_busy polls rather than a step
  std::size_t index;  // the element rewritten then
  bool new_goes_out;  // not read yet: the new value goes out
};

class DmaRewritten : public DmaSpi, public ::testing::WithParamInterface<RewriteCase> {};

// Element k enters the FIFO as frame k - 8 starts shifting out; the first nine as the feed starts
// on an idle bus (eight in the FIFO, one in the shifter).
TEST_P(DmaRewritten, AnElementGoesOutAsTheChannelReadIt) {
  const RewriteCase &c = GetParam();
  spi_set_format(spi1, c.data_bits, SPI_CPOL_0, SPI_CPHA_0, SPI_MSB_FIRST);
  Source s = pattern(c.data_bits, 1000);
  std::vector<std::uint8_t> memory(s.bytes());
  s.store_all(memory.data());
  const uint ch = start_feed(memory.data(), 1000, s.size());
  // c.at counts from the trigger; the configure call's own cost has passed since.
  const Time t0 = fed_at;
  if (c.polls) {
    while (board.now() < t0 + c.at) dma_channel_is_busy(ch);
  } else if (t0 + c.at > board.now()) {
    board.advance(t0 + c.at - board.now());
  }
  const std::uint16_t fresh = s.changed(c.index);
  s.store(memory.data(), c.index, fresh);
  if (c.new_goes_out) s.elements[c.index] = fresh;
  dma_channel_wait_for_finish_blocking(ch);
  board.advance(1'000'000);
  EXPECT_EQ(bus_differs(rec.bytes, s.wire(1000), t0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Times, DmaRewritten,
    ::testing::ValuesIn(std::vector<RewriteCase>{
        {"InTheFifoAsTheFeedStarts", 8, 0, false, 7, false},
        {"InTheShifterAsTheFeedStarts", 8, 0, false, 8, false},
        {"FirstAfterTheFifoAsTheFeedStarts", 8, 0, false, 9, true},
        {"JustBeforeItEnters", 8, byte_start(592) - 1, false, 600, true},
        {"AsItEnters", 8, byte_start(592), false, 600, false},
        {"AfterItWentOut", 8, byte_start(700), false, 600, false},
        {"HalfwordJustBeforeItEnters", 16, byte_start(2 * 592) - 1, false, 600, true},
        {"HalfwordAsItEnters", 16, byte_start(2 * 592), false, 600, false},
        // The polls end inside byte 468, which started at 99,840 ns: 476 has entered, 477 not.
        {"PolledPastItsEntry", 8, 100'000, true, 476, false},
        {"PolledToBeforeItsEntry", 8, 100'000, true, 477, true},
    }),
    [](const auto &info) { return std::string(info.param.name); });

// Looped back, the receive FIFO takes the frames the channel read, not what the buffer holds
// when they end.
TEST_F(DmaSpi, LoopedBackFramesAreTheOnesTheChannelRead) {
  sim::RegisterBlock &hw = board.spi_regs(1);
  hw.write(sim::spi_reg::kCr1, hw.read(sim::spi_reg::kCr1) | sim::spi_reg::kCr1Lbm);
  const Source s = pattern(8, 9);
  auto *memory = new std::uint8_t[s.bytes()];
  s.store_all(memory);
  dma_channel_wait_for_finish_blocking(start_feed(memory, 9, DMA_SIZE_8));
  std::memset(memory, 0xc3, s.bytes());
  delete[] memory;
  board.advance(1'000'000);
  std::vector<std::uint8_t> received_back;
  for (int i = 0; i < 8; ++i) {
    received_back.push_back(static_cast<std::uint8_t>(hw.read(sim::spi_reg::kDr)));
  }
  EXPECT_EQ(received_back, s.wire(8)) << "eight, then an overrun";
}

// ---- interrupt flags

struct FlagCase {
  const char *name;
  bool quiet;
  std::vector<unsigned> lines;  // the DMA_IRQ_n enabled for the channel
};

class DmaFlags : public BoardTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(DmaFlags, CompletionRaisesTheFlagForTheLinesEnabled) {
  const FlagCase &c = GetParam();
  std::vector<unsigned> lines;
  std::vector<Time> at;
  board.dma().on_irq([&](unsigned irq) {
    lines.push_back(irq);
    at.push_back(board.now());
  });
  std::uint32_t src[8] = {}, dst[8] = {};
  const uint ch = 3;
  dma_channel_config cfg = dma_channel_get_default_config(ch);
  channel_config_set_write_increment(&cfg, true);
  channel_config_set_irq_quiet(&cfg, c.quiet);
  for (unsigned irq : c.lines) {
    // Lines 0 and 1 through their own calls, as firmware written for the RP2040 does.
    if (irq == 0) dma_channel_set_irq0_enabled(ch, true);
    if (irq == 1) dma_channel_set_irq1_enabled(ch, true);
    if (irq >= 2) dma_irqn_set_channel_enabled(irq, ch, true);
  }
  const Time t0 = board.now();
  dma_channel_configure(ch, &cfg, dst, src, 8, true);
  EXPECT_FALSE(dma_channel_get_irq0_status(ch));
  sleep_ms(1);
  const std::vector<unsigned> expected = c.quiet ? std::vector<unsigned>{} : c.lines;
  for (unsigned irq = 0; irq < NUM_DMA_IRQS; ++irq) {
    const bool on = std::find(expected.begin(), expected.end(), irq) != expected.end();
    EXPECT_EQ(dma_irqn_get_channel_status(irq, ch), on) << "DMA_IRQ_" << irq;
  }
  EXPECT_EQ(dma_channel_get_irq0_status(ch), dma_irqn_get_channel_status(0, ch));
  EXPECT_EQ(dma_channel_get_irq1_status(ch), dma_irqn_get_channel_status(1, ch));
  EXPECT_EQ(lines, expected);
  for (Time t : at) EXPECT_EQ(t, t0 + 54u) << "told at the completion: 8 transfers, 53 1/3 ns";
  dma_channel_acknowledge_irq0(ch);
  for (unsigned irq = 0; irq < NUM_DMA_IRQS; ++irq) {
    EXPECT_FALSE(dma_irqn_get_channel_status(irq, ch)) << "acknowledging clears the raw flag";
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, DmaFlags,
                         ::testing::ValuesIn(std::vector<FlagCase>{
                             {"Irq0", false, {0}},
                             {"Irq1", false, {1}},
                             {"Both", false, {0, 1}},
                             {"Irq2AndIrq3", false, {2, 3}},
                             {"Neither", false, {}},
                             {"QuietRaisesNothing", true, {0, 1, 2, 3}},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

// A loop that waits on the flag sees time pass: each look costs a poll.
TEST_F(BoardTest, DmaFlagPollsSeeTheCompletion) {
  std::vector<std::uint32_t> src(300, 5), dst(300, 0);
  dma_channel_config cfg = dma_channel_get_default_config(4);
  channel_config_set_write_increment(&cfg, true);
  dma_set_irq1_channel_mask_enabled(1u << 4, true);
  dma_channel_configure(4, &cfg, dst.data(), src.data(), 300, true);
  unsigned polls = 0;
  while (!dma_channel_get_irq1_status(4) && polls < 1000) ++polls;
  EXPECT_EQ(polls, 2000 / sim::Board::kPollCallNs) << "300 transfers take 2,000 ns";
  EXPECT_EQ(dst, src);
}

TEST_F(BoardTest, DmaFlagRaisedBeforeItsLineIsEnabledAssertsItWhenEnabled) {
  std::vector<Time> told;
  board.dma().on_irq([&](unsigned) { told.push_back(board.now()); });
  std::uint32_t src = 1, dst = 0;
  dma_channel_config cfg = dma_channel_get_default_config(0);
  dma_channel_configure(0, &cfg, &dst, &src, 1, true);
  sleep_ms(1);
  EXPECT_TRUE(told.empty());
  const Time enabled_at = board.now();
  dma_channel_set_irq0_enabled(0, true);
  EXPECT_EQ(told, std::vector<Time>{enabled_at});
  EXPECT_TRUE(dma_channel_get_irq0_status(0));
}

// What the DMA interrupt handler saw, each time it ran.
struct HandlerRun {
  Time t;
  bool status;
};
std::vector<HandlerRun> g_runs;
uint g_channel = 0;
bool g_acknowledge = true;

void on_dma_irq0() {
  g_runs.push_back({sim::Board::active().now(), dma_channel_get_irq0_status(g_channel)});
  if (g_acknowledge) dma_channel_acknowledge_irq0(g_channel);
}

struct HandlerCase {
  const char *name;
  bool line_enabled;  // irq_set_enabled(DMA_IRQ_0, ...)
  bool acknowledge;
  std::size_t runs;
};

class DmaHandler : public BoardTest, public ::testing::WithParamInterface<HandlerCase> {};

// The handler runs once, at the completion, while the firmware sleeps; it sees the channel's flag.
TEST_P(DmaHandler, RunsAtTheCompletionOnDmaIrq0) {
  const HandlerCase &c = GetParam();
  g_runs.clear();
  g_channel = 2;
  g_acknowledge = c.acknowledge;
  irq_set_exclusive_handler(DMA_IRQ_0, on_dma_irq0);
  irq_set_enabled(DMA_IRQ_0, c.line_enabled);
  std::vector<std::uint32_t> src(3000, 7), dst(3000, 0);
  dma_channel_config cfg = dma_channel_get_default_config(g_channel);
  channel_config_set_write_increment(&cfg, true);
  dma_channel_set_irq0_enabled(g_channel, true);
  const Time t0 = board.now();
  dma_channel_configure(g_channel, &cfg, dst.data(), src.data(), 3000, true);
  sleep_ms(1);
  ASSERT_EQ(g_runs.size(), c.runs);
  if (c.runs != 0) {
    EXPECT_EQ(g_runs[0].t, t0 + 20'000) << "3000 transfers of 20/3 ns";
    EXPECT_TRUE(g_runs[0].status);
    EXPECT_EQ(dst, src) << "the copy is in memory when the handler runs";
  }
  EXPECT_EQ(dma_channel_get_irq0_status(g_channel), !c.acknowledge || c.runs == 0);
  irq_set_enabled(DMA_IRQ_0, false);
}

INSTANTIATE_TEST_SUITE_P(Lines, DmaHandler,
                         ::testing::ValuesIn(std::vector<HandlerCase>{
                             {"Acknowledged", true, true, 1},
                             {"LeftRaised", true, false, 1},
                             {"LineDisabled", false, true, 0},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

std::vector<Time> g_self_runs;

void on_dma_irq1() {
  g_self_runs.push_back(sim::Board::active().now());
  dma_channel_acknowledge_irq1(g_channel);
}

// A self-triggered channel starts again at each completion, its flag raised every time, until
// it is aborted.
TEST_F(BoardTest, DmaSelfTriggeredCopyRaisesItsLineAtEachCompletion) {
  g_self_runs.clear();
  g_channel = 6;
  irq_set_exclusive_handler(DMA_IRQ_1, on_dma_irq1);
  irq_set_enabled(DMA_IRQ_1, true);
  std::uint32_t from = 0x5a5a5a5a, to = 0;
  dma_channel_config cfg = dma_channel_get_default_config(g_channel);
  channel_config_set_read_increment(&cfg, false);
  dma_channel_set_irq1_enabled(g_channel, true);
  const Time t0 = board.now();
  dma_channel_configure(g_channel, &cfg, &to, &from,
                        dma_encode_transfer_count_with_self_trigger(300), true);
  board.advance(10'000);
  // 300 transfers take 2,000 ns each time.
  EXPECT_EQ(g_self_runs,
            (std::vector<Time>{t0 + 2000, t0 + 4000, t0 + 6000, t0 + 8000, t0 + 10'000}));
  EXPECT_TRUE(dma_channel_is_busy(g_channel));
  dma_channel_abort(g_channel);
  board.advance(10'000);
  EXPECT_EQ(g_self_runs.size(), 5u);
  EXPECT_EQ(to, from);
  irq_set_enabled(DMA_IRQ_1, false);
}

// ---- claims

TEST_F(BoardTest, DmaClaimsFollowTheSdk) {
  dma_channel_claim(0);
  dma_channel_claim(2);
  EXPECT_EQ(dma_claim_unused_channel(true), 1);
  EXPECT_EQ(dma_claim_unused_channel(false), 3);
  EXPECT_TRUE(dma_channel_is_claimed(2));
  EXPECT_EQ(panic_text([] { dma_channel_claim(2); }), "DMA channel 2 is already claimed");
  dma_channel_unclaim(2);
  EXPECT_FALSE(dma_channel_is_claimed(2));
  dma_claim_mask(0xfff4);  // 2 and 4-15
  EXPECT_EQ(dma_claim_unused_channel(false), -1);
  EXPECT_EQ(panic_text([] { dma_claim_unused_channel(true); }), "No DMA channels are available");
  dma_unclaim_mask(1u << 9);
  EXPECT_EQ(dma_claim_unused_channel(true), 9);
}

// ---- refused

struct RefusedCase {
  const char *name;
  std::function<void()> run;
  std::string panic;
};

class DmaRefused : public DmaSpi, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(DmaRefused, StopsTheRunNamingTheCall) {
  EXPECT_EQ(panic_text(GetParam().run), GetParam().panic);
}

std::uint8_t g_bytes[64];

void feed(uint dreq, uint channel = 0) {
  dma_channel_config cfg = dma_channel_get_default_config(channel);
  channel_config_set_transfer_data_size(&cfg, DMA_SIZE_8);
  channel_config_set_dreq(&cfg, dreq);
  dma_channel_configure(channel, &cfg, &spi_get_hw(spi1)->dr, g_bytes, 64, true);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, DmaRefused,
    ::testing::ValuesIn(std::vector<RefusedCase>{
        {"UnpacedIntoSpi", [] { feed(DREQ_FORCE); },
         "dma_channel_configure: DMA channel 0 writes SPI1's data register unpaced (DREQ_FORCE): "
         "its FIFO would overflow; pace it with spi_get_dreq(spi1, true)"},
        {"PacedByTheOtherSpi", [] { feed(DREQ_SPI0_TX); },
         "dma_channel_configure: DMA channel 0: pacing SPI1 by DREQ 24 is not modelled"},
        {"ReprogrammedWhileBusy",
         [] {
           feed(DREQ_SPI1_TX);
           dma_channel_set_read_addr(0, g_bytes + 1, false);
         },
         "dma_channel_set_read_addr: DMA channel 0 is busy (reprogramming a running channel is "
         "not modelled)"},
        {"BlockingWriteWhileFed",
         [] {
           feed(DREQ_SPI1_TX);
           spi_write_blocking(spi1, g_bytes, 1);
         },
         "spi_write_blocking: SPI1 is being fed by DMA channel 0 (writes between its frames are "
         "not modelled)"},
        // Another channel's copy, begun and finished first, leaves the feeding one found.
        {"BlockingWriteWhileALaterChannelFeeds",
         [] {
           static std::uint8_t copy[16];
           dma_channel_config cfg = dma_channel_get_default_config(2);
           channel_config_set_transfer_data_size(&cfg, DMA_SIZE_8);
           channel_config_set_write_increment(&cfg, true);
           dma_channel_configure(2, &cfg, copy, g_bytes, 16, true);
           dma_channel_wait_for_finish_blocking(2);
           feed(DREQ_SPI1_TX, 9);
           spi_write_blocking(spi1, g_bytes, 1);
         },
         "spi_write_blocking: SPI1 is being fed by DMA channel 9 (writes between its frames are "
         "not modelled)"},
        {"FormatChangedWhileFed",
         [] {
           feed(DREQ_SPI1_TX);
           dma_channel_wait_for_finish_blocking(0);
           spi_set_format(spi1, 16, SPI_CPOL_0, SPI_CPHA_0, SPI_MSB_FIRST);
         },
         "spi_set_format: SPI1 is still sending frames DMA fed it (not modelled: wait until "
         "spi_is_busy is false)"},
        {"MemoryPacedByAnSpi",
         [] {
           dma_channel_config cfg = dma_channel_get_default_config(1);
           channel_config_set_dreq(&cfg, DREQ_SPI1_TX);
           dma_channel_configure(1, &cfg, g_bytes + 32, g_bytes, 4, true);
         },
         "dma_channel_configure: DMA channel 1: memory pacing by DREQ 26 is not modelled"},
        {"NoSuchChannel", [] { dma_channel_get_default_config(16); },
         "dma_channel_get_default_config: no DMA channel 16 (0-15)"},
        {"EndlessMemoryCopy",
         [] {
           dma_channel_config cfg = dma_channel_get_default_config(2);
           dma_channel_configure(2, &cfg, g_bytes + 32, g_bytes,
                                 dma_encode_endless_transfer_count(), true);
         },
         "dma_channel_configure: DMA channel 2: an endless memory copy is not modelled"},
        {"ReservedCountMode",
         [] {
           dma_channel_config cfg = dma_channel_get_default_config(2);
           dma_channel_configure(2, &cfg, g_bytes + 32, g_bytes, 4, false);
           dma_channel_set_transfer_count(2, 0x20000001u, true);
         },
         "dma_channel_set_transfer_count: DMA channel 2: transfer count mode 2 (reserved) is not "
         "modelled"},
        {"NoSuchLine", [] { dma_irqn_set_channel_enabled(4, 0, true); },
         "dma_irqn_set_channel_enabled: no DMA_IRQ_4 (0-3)"},
    }),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace boardtest
