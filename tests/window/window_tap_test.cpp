// Keys tapped on lcdsim's window reach the board as a press and, as long after it as the key was
// held, a release: the window reads its events once a frame, and a tap shorter than that must
// not arrive as one step. The window is opened on a display (CI: xvfb-run) over a board paced
// to real time, and xdotool presses the key as a person would.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "board/wiring.h"
#include "pacing.h"
#include "panel/panel.h"
#include "window.h"

namespace {

bool has_display() {
  const char *d = std::getenv("DISPLAY");
  return d != nullptr && *d != '\0';
}

bool has_xdotool() {
  return std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

constexpr sim::Time kMs = 1'000'000;

// Every change of one pin's level, with its time.
class PinLog final : public sim::BoardObserver {
 public:
  explicit PinLog(unsigned pin) : pin_(pin) {}
  sim::Interests interests() const override {
    sim::Interests i;
    i.pins = sim::Interests::pin(pin_);
    return i;
  }
  void on_pin_level(sim::Time t, unsigned pin, bool level) override {
    if (pin == pin_) changes.push_back({t, level});
  }
  struct Change {
    sim::Time t;
    bool level;
  };
  std::vector<Change> changes;

 private:
  unsigned pin_;
};

struct TapCase {
  const char *name;
  double speed;         // --speed
  const char *xdotool;  // what xdotool does, after moving the pointer into the window
  std::size_t taps;     // how many times it presses the key
  sim::Time min_held;   // simulated time
  sim::Time max_held;
};

void PrintTo(const TapCase &c, std::ostream *os) {
  *os << c.name;
}

class WindowTapTest : public ::testing::TestWithParam<TapCase> {};

TEST_P(WindowTapTest, ReachesTheBoardAsAPressAndALaterRelease) {
  if (!has_display()) GTEST_SKIP() << "no X server (DISPLAY is not set): run under xvfb-run";
  if (!has_xdotool()) GTEST_SKIP() << "xdotool is not installed (Debian: xdotool)";
  const TapCase &c = GetParam();
  std::unique_ptr<lcdsim::ScaledWallClock> wall;
  if (c.speed != 1) wall = std::make_unique<lcdsim::ScaledWallClock>(c.speed);
  sim::BoardConfig config;
  config.realtime = true;
  config.wall_clock = wall.get();
  sim::Board board(config);
  sim::Panel panel;
  board.add_observer(&panel);
  const unsigned pin = sim::wiring::kKeys[lcdsim::key_index("A")].gpio;
  // As the firmware sets its keys up: an input pulled up, low while the key is held.
  board.gpio_init(pin);
  board.gpio_set_pulls(pin, true, false);
  PinLog log(pin);
  board.add_observer(&log);

  std::ostringstream notes;
  lcdsim::WindowConfig window_config;
  window_config.notes = &notes;
  window_config.speed = c.speed;
  window_config.ready_note = true;
  std::string error;
  std::unique_ptr<lcdsim::PanelWindow> window =
      lcdsim::PanelWindow::open(board, panel, window_config, &error);
  ASSERT_NE(window, nullptr) << error;
  const std::string note = notes.str();
  const std::string::size_type at = note.find("(X window ");
  ASSERT_NE(at, std::string::npos) << note;
  const std::string id = note.substr(at + 10, note.find(')', at) - at - 10);

  std::atomic<bool> done{false};
  std::thread person([&] {
    const std::string command =
        "xdotool mousemove --window " + id + " 5 5 sleep 0.2 " + c.xdotool + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    done = true;
  });
  // The board runs paced to real time while the key is pressed, and on for long enough that an
  // event read last reaches it.
  const sim::Time limit = board.now() + static_cast<sim::Time>(20'000 * c.speed) * kMs;
  while (!done && board.now() < limit) board.sleep_ms(5);
  const sim::Time after = board.now() + static_cast<sim::Time>(500 * c.speed) * kMs;
  while (board.now() < after) board.sleep_ms(5);
  person.join();
  window.reset();

  ASSERT_EQ(log.changes.size(), 2 * c.taps) << "not a press and a release for each tap";
  for (std::size_t i = 0; i < c.taps; ++i) {
    SCOPED_TRACE("tap " + std::to_string(i + 1));
    const PinLog::Change &press = log.changes[2 * i];
    const PinLog::Change &release = log.changes[2 * i + 1];
    EXPECT_FALSE(press.level);
    EXPECT_TRUE(release.level);
    const sim::Time held = release.t - press.t;
    EXPECT_GE(held, c.min_held) << held / 1e6 << " ms";
    EXPECT_LE(held, c.max_held) << held / 1e6 << " ms";
  }
}

// xdotool key holds a key for half its --delay (12 ms by default) and waits as long before the
// next; keydown also waits 12 ms after the press. A held time is at least what xdotool waits
// (the display server's stamps are whole milliseconds), scaled by the speed. It can come out
// longer by up to the window's lead (about 50 ms) when a busy host reads the release late, never
// shorter. Taps far shorter than a frame, one after another, would be lost read once a frame.
const TapCase kTaps[] = {
    {"KeyTap", 1.0, "key a", 1, 5 * kMs, 70 * kMs},
    {"FiveTapsShorterThanAFrame", 1.0, "key --delay 4 a a a a a", 5, 1 * kMs, 60 * kMs},
    {"HeldATenth", 1.0, "keydown a sleep 0.1 keyup a", 1, 100 * kMs, 180 * kMs},
    {"HeldATenthAtDoubleSpeed", 2.0, "keydown a sleep 0.1 keyup a", 1, 200 * kMs, 360 * kMs},
    {"HeldATenthAtHalfSpeed", 0.5, "keydown a sleep 0.1 keyup a", 1, 50 * kMs, 90 * kMs},
};

INSTANTIATE_TEST_SUITE_P(Window, WindowTapTest, ::testing::ValuesIn(kTaps),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
