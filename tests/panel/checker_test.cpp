// The protocol checker: each fault the driver could make on the bus gives its own warning, and a
// correct conversation gives none.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "panel_bus.h"
#include "panel_log.h"
#include "panel/panel.h"

namespace {

using paneltest::Bus;
using sim::Panel;

std::vector<std::uint16_t> solid(std::size_t n) {
  return std::vector<std::uint16_t>(n, 0x1234);
}

struct CheckCase {
  std::string name;
  std::function<void(Bus &, Panel &)> run;  // after power-up and 0x3A 0x05; finish() follows
  std::vector<std::string> expect;          // one text fragment per warning, in order
};

void PrintTo(const CheckCase &c, std::ostream *os) {
  *os << c.name;
}

const CheckCase kCheckCases[] = {
    // Correct traffic.
    {"driver_init_window_and_frame",
     [](Bus &b, Panel &) {
       paneltest::run_driver_init(b);
       b.window(0, 0, 239, 239);
       b.pixels(solid(240 * 240));
       b.window(135, 3, 164, 32);
       b.pixels(solid(900));
     },
     {}},
    {"memory_write_without_pixels_is_no_stream",
     [](Bus &b, Panel &) {
       b.command(0x2C);
       b.command(0x29);
     },
     {}},
    {"exchanged_columns_reach_319",
     [](Bus &b, Panel &) {
       b.command(0x36, {0x20});
       b.window(300, 0, 319, 239);
       b.pixels(solid(20 * 240));
     },
     {}},
    {"stream_split_over_chip_select_periods",
     [](Bus &b, Panel &) {
       b.window(0, 0, 9, 0);
       b.pixels(solid(4));
       b.pixels(solid(6));
     },
     {}},

    // Streams that do not fill their window, however they end.
    {"short_stream_ended_by_command",
     [](Bus &b, Panel &) {
       b.window(0, 0, 9, 0);
       b.pixels(solid(5));
       b.command(0x00);
     },
     {"stopped short of its window: 5 pixels for a window of 10 (columns 0-9, rows 0-0)"}},
    {"short_stream_ended_by_reset_pin",
     [](Bus &b, Panel &) {
       b.window(0, 0, 9, 0);
       b.pixels(solid(5));
       b.rst(false);
     },
     {"stopped short of its window: 5 pixels for a window of 10"}},
    {"short_stream_ended_by_software_reset",
     [](Bus &b, Panel &) {
       b.window(0, 0, 9, 0);
       b.pixels(solid(5));
       b.command(0x01);
     },
     {"stopped short of its window: 5 pixels for a window of 10"}},
    {"short_stream_ended_by_finish",
     [](Bus &b, Panel &) {
       b.window(0, 0, 9, 0);
       b.pixels(solid(5));
     },
     {"stopped short of its window: 5 pixels for a window of 10"}},
    {"stream_overruns_window",
     [](Bus &b, Panel &) {
       b.window(0, 0, 9, 0);
       b.pixels(solid(11));
     },
     {"overran its window and wrapped: 11 pixels for a window of 10"}},
    {"odd_byte_count",
     [](Bus &b, Panel &) {
       b.window(0, 0, 9, 0);
       b.data(std::vector<std::uint8_t>(21, 0x55));
     },
     {"odd number of bytes (21)"}},

    // Parameter bytes nobody takes, and commands cut short.
    {"parameter_with_no_command_after_reset",
     [](Bus &b, Panel &) {
       b.rst(false);
       b.rst(true);
       b.framed(true, 0x12);
     },
     {"parameter byte 0x12 with no command to take it"}},
    {"parameter_beyond_what_the_command_takes",
     [](Bus &b, Panel &) {
       b.command(0x36, {0x70, 0x01});
     },
     {"parameter byte 0x01 beyond the 1 that command 0x36 (memory data access control) takes"}},
    {"parameter_after_command_without_parameters",
     [](Bus &b, Panel &) { b.command(0x29, {0x01}); },
     {"parameter byte 0x01 beyond the 0 that command 0x29 (display on) takes"}},
    {"maker_register_with_too_many",
     [](Bus &b, Panel &) {
       b.command(0xE4, {0x1D, 0x00, 0x00, 0x07});
     },
     {"parameter byte 0x07 beyond the 3 that command 0xE4"}},
    {"command_cut_short_by_next_command",
     [](Bus &b, Panel &) {
       b.command(0x2A, {0x00, 0x05});
       b.command(0x29);
     },
     {"command 0x2A (column address set) ended after 2 of its 4 parameter bytes"}},
    {"command_cut_short_by_finish",
     [](Bus &b, Panel &) { b.command(0xD0, {0xA4}); },
     {"command 0xD0 (power control 1) ended after 1 of its 2 parameter bytes"}},

    // Windows outside the memory.
    {"column_end_before_start",
     [](Bus &b, Panel &) {
       b.window(10, 0, 9, 0);
       b.pixels(solid(1));
     },
     {"empty window (columns 10-9, rows 0-0): column end 9 is before its start 10"}},
    {"row_end_before_start",
     [](Bus &b, Panel &) {
       b.window(0, 7, 0, 6);
       b.pixels(solid(1));
     },
     {"empty window (columns 0-0, rows 7-6): row end 6 is before its start 7"}},
    {"columns_beyond_239",
     [](Bus &b, Panel &) {
       b.window(0, 0, 240, 0);
       b.pixels(solid(241));
     },
     {"outside the memory (columns 0-240, rows 0-0): address mode 0x00 allows columns 0-239, "
      "rows 0-319"}},
    {"rows_beyond_319",
     [](Bus &b, Panel &) {
       b.window(0, 0, 0, 320);
       b.pixels(solid(321));
     },
     {"outside the memory (columns 0-0, rows 0-320)"}},
    {"rows_beyond_239_when_exchanged",
     [](Bus &b, Panel &) {
       b.command(0x36, {0x70});
       b.window(0, 0, 0, 240);
       b.pixels(solid(241));
     },
     {"outside the memory (columns 0-0, rows 0-240): address mode 0x70 allows columns 0-319, "
      "rows 0-239"}},
    {"power_on_window_under_exchange",
     [](Bus &b, Panel &) {
       b.command(0x36, {0x20});
       b.command(0x2C);
       b.pixels(solid(240 * 320));
     },
     {"outside the memory (columns 0-239, rows 0-319): address mode 0x20"}},

    // Pixel format.
    {"pixels_in_power_on_format_reported_once_per_stream",
     [](Bus &b, Panel &) {
       b.command(0x3A, {0x66});
       b.window(0, 0, 1, 0);
       b.pixels(solid(2));
       b.window(0, 0, 1, 0);
       b.pixels(solid(2));
     },
     {"pixels written in pixel format 0x66, not 0x05", "pixels written in pixel format 0x66"}},

    // Unknown commands: reported once, their bytes taken with them.
    {"unknown_command_with_parameters",
     [](Bus &b, Panel &) {
       b.command(0x3C, {0x01, 0x02});
     },
     {"unknown command 0x3C"}},

    // Bytes the controller never sees.
    {"bytes_while_chip_select_high_reported_once_per_period",
     [](Bus &b, Panel &) {
       b.dc(false);
       b.raw(0x11);
       b.raw(0x29);
       b.cs(false);
       b.cs(true);
       b.raw(0x21);
     },
     {"bus byte 0x11 sent while chip select is high", "bus byte 0x21 sent while chip select"}},
    {"bytes_while_held_in_reset",
     [](Bus &b, Panel &) {
       b.rst(false);
       b.command(0x11);
     },
     {"bus byte 0x11 sent while the controller is held in reset"}},
    {"mode_3_latches_on_the_rising_edge_too",
     [](Bus &b, Panel &) {
       b.set_mode(3);
       b.window(0, 0, 9, 0);
       b.pixels(solid(10));
     },
     {}},
    // Each run of bytes in a mode the controller cannot latch warns once; the bytes still count,
    // so the window fills without a second fault.
    {"modes_1_and_2_warn_once_per_run",
     [](Bus &b, Panel &) {
       b.set_mode(1);
       b.window(0, 0, 9, 0);
       b.pixels(solid(10));
       b.set_mode(0);
       b.command(0x29);
       b.set_mode(2);
       b.command(0x21);
       b.command(0x13);
     },
     {"bus bytes sent in SPI mode 1: the controller latches data on the rising clock edge",
      "bus bytes sent in SPI mode 2"}},
    // Pixels clocked past the controller's write limit warn once per stream, however it is split;
    // commands and parameters at that clock do not.
    {"pixels_past_the_write_clock_limit_warn_once_per_stream",
     [](Bus &b, Panel &) {
       b.set_bit_ns(1e9 / 75'000'000);
       b.window(0, 0, 9, 0);
       b.pixels(solid(4));
       b.pixels(solid(6));
       b.window(0, 1, 9, 1);
       b.pixels(solid(10));
     },
     {"pixel bytes written with a 75.000 MHz clock, faster than the controller's 62.5 MHz write "
      "limit",
      "75.000 MHz"}},
    {"pixels_at_the_write_clock_limit",
     [](Bus &b, Panel &) {
       b.set_bit_ns(16.0);
       b.window(0, 0, 9, 0);
       b.pixels(solid(10));
     },
     {}},
};

class Checker : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Checker, WarnsExactlyAsExpected) {
  const CheckCase &c = GetParam();
  Panel panel{0x0000};
  Bus bus{panel};
  bus.power_up();
  bus.command(0x3A, {0x05});
  c.run(bus, panel);
  panel.finish(bus.now());

  std::string all;
  for (const sim::Warning &w : panel.warnings()) all += "\n  " + w.text;
  ASSERT_EQ(panel.warnings().size(), c.expect.size()) << "warnings:" << all;
  for (std::size_t i = 0; i < c.expect.size(); ++i) {
    EXPECT_NE(panel.warnings()[i].text.find(c.expect[i]), std::string::npos)
        << "warning " << i << " should contain \"" << c.expect[i] << "\"; warnings:" << all;
  }
  EXPECT_EQ(panel.warnings_suppressed(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Panel, Checker, ::testing::ValuesIn(kCheckCases),
                         [](const auto &info) { return info.param.name; });

TEST(CheckerDetail, WarningCarriesTheTimeOfTheFaultyByte) {
  Panel panel{0x0000};
  Bus bus{panel};
  bus.power_up();
  bus.command(0x29);
  bus.wait_ns(5e6);
  const sim::Time t = bus.now();
  bus.framed(true, 0x01);
  ASSERT_EQ(panel.warnings().size(), 1u);
  EXPECT_EQ(panel.warnings()[0].t, t);
}

TEST(CheckerDetail, KeepsAtMostTheLimitAndCountsTheRest) {
  sim::PanelConfig config;
  config.rst_level = true;
  config.cs_level = true;
  config.max_warnings = 3;
  Panel panel{config};
  Bus bus{panel};
  for (int i = 0; i < 5; ++i) bus.framed(true, static_cast<std::uint8_t>(i));
  ASSERT_EQ(panel.warnings().size(), 3u);
  EXPECT_NE(panel.warnings()[2].text.find("0x02"), std::string::npos) << panel.warnings()[2].text;
  EXPECT_EQ(panel.warnings_suppressed(), 2u);
}

TEST(CheckerDetail, FinishTwiceReportsAnOpenStreamOnce) {
  Panel panel{0x0000};
  Bus bus{panel};
  paneltest::PanelLog log{panel};
  bus.power_up();
  bus.window(0, 0, 9, 0);
  bus.pixels(solid(3));
  panel.finish(bus.now());
  panel.finish(bus.now());
  // Pixel format (power-on 0x66) and the short stream.
  EXPECT_EQ(panel.warnings().size(), 2u);
  EXPECT_EQ(log.streams.size(), 1u);
  EXPECT_EQ(panel.window_writes(), 1u);
}

}  // namespace
