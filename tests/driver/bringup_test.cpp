// The demo's bring-up on the simulated board: its console and the white panel at its end.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "board/board.h"
#include "panel/panel.h"

#include "app/firmware_main.h"
#include "app/session.h"
#include "quiet_session.h"

namespace {

TEST(BringUp, WritesItsBannersAndLeavesThePanelWhiteAtLevel2500) {
  lcdsim::Options options;
  options.until_s = 1;
  options.verbose = true;  // the dropped banner told
  testsupport::QuietSession quiet(options);
  ASSERT_TRUE(quiet.session) << quiet.error;
  lcdsim::Session *session = quiet.session.get();
  const sim::Board &board = session->board();

  // The first whole-panel transfer is the bring-up's clear.
  std::optional<std::string> console_at_clear;
  bool all_white = false;
  std::uint16_t level_at_clear = 0;
  session->on_full_frame([&](const sim::Panel &p) {
    if (console_at_clear) return;
    console_at_clear = board.console().text();
    level_at_clear = board.pwm().slice(3).level(1);
    all_white = true;
    for (unsigned y = 0; y < 240; y++) {
      for (unsigned x = 0; x < 240; x++) all_white = all_white && p.glass(x, y) == 0xFFFF;
    }
  });

  const lcdsim::Outcome outcome = session->run(firmware_main);
  EXPECT_EQ(outcome.end, lcdsim::EndReason::Until);

  ASSERT_TRUE(console_at_clear.has_value()) << "no whole-panel transfer in the first second";
  EXPECT_EQ(*console_at_clear, "DEV_Module_Init OK \r\n1.3inch LCD demo (RP2350)...\r\n");
  EXPECT_EQ(quiet.console.str(), board.console().text())
      << "the console reaches its stream as printed";
  EXPECT_TRUE(all_white);
  EXPECT_EQ(level_at_clear, 2500);
  // The first banner was written before the console started: dropped, and said so.
  EXPECT_EQ(board.console().dropped_bytes(), std::string("LCD_1in3_test Demo\r\n").size());
  EXPECT_NE(quiet.notes.str().find("dropped \"LCD_1in3_test Demo\\r\\n\""), std::string::npos)
      << quiet.notes.str();
  EXPECT_EQ(board.console().text().find("LCD_1in3_test Demo"), std::string::npos);
  EXPECT_TRUE(session->panel().warnings().empty()) << session->panel().warnings().front().text;
}

}  // namespace
