// The demo's bring-up on the simulated board: its console and the white panel at its end.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "board/board.h"
#include "panel/panel.h"

#include "app/firmware_main.h"

namespace {

constexpr sim::Time kSecond = 1000000000;

TEST(BringUp, WritesItsBannersAndLeavesThePanelWhiteAtLevel2500) {
  std::string dropped;
  sim::BoardConfig config;
  config.on_dropped_text = [&dropped](std::string_view bytes) { dropped += bytes; };
  sim::Board board(config);
  sim::Panel panel(0x0000);
  board.add_observer(&panel);

  // The first whole-panel transfer is the bring-up's clear.
  std::optional<std::string> console_at_clear;
  bool all_white = false;
  std::uint16_t level_at_clear = 0;
  panel.on_full_frame([&](const sim::Panel &p) {
    if (console_at_clear) return;
    console_at_clear = board.console().text();
    level_at_clear = board.pwm().slice(3).level(1);
    all_white = true;
    for (unsigned y = 0; y < 240; y++) {
      for (unsigned x = 0; x < 240; x++) all_white = all_white && p.glass(x, y) == 0xFFFF;
    }
  });

  board.set_deadline(kSecond);
  const sim::RunResult result = sim::run(board, firmware_main);
  EXPECT_EQ(result.end, sim::RunResult::End::Deadline);

  ASSERT_TRUE(console_at_clear.has_value()) << "no whole-panel transfer in the first second";
  EXPECT_EQ(*console_at_clear, "DEV_Module_Init OK \r\n1.3inch LCD demo (RP2350)...\r\n");
  EXPECT_TRUE(all_white);
  EXPECT_EQ(level_at_clear, 2500);
  // The first banner was written before the console started: dropped, and said so.
  EXPECT_EQ(dropped, "LCD_1in3_test Demo\r\n") << "the banner before the console starts";
  EXPECT_EQ(board.console().text().find("LCD_1in3_test Demo"), std::string::npos);
  EXPECT_TRUE(panel.warnings().empty()) << panel.warnings().front().text;
}

}  // namespace
