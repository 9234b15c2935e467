// --record-keys: the window's key changes as a key script, read back exactly, and a session fed
// the way the window feeds the board replayed from that script to the same outputs.

#include "key_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/firmware_main.h"
#include "board/wiring.h"
#include "key_script.h"
#include "keys.h"
#include "options.h"
#include "session.h"
#include "temp_dir.h"
#include "window_event_times.h"
#include "window_keys.h"
#include "window_layout.h"

namespace lcdsim {
namespace {

using testsupport::TempDir;

constexpr sim::Time kMs = 1'000'000;
constexpr sim::Time kS = 1000 * kMs;

unsigned gpio_of(const char *key) {
  return *find_key(key);
}

struct ScriptCase {
  const char *name;
  std::vector<RecordedKey> events;
  sim::Time end;
  std::vector<RecordedKey> kept;  // what the script gives back
  std::vector<RecordedTyping> typing = {};
  std::vector<RecordedTyping> typed = {};  // what the script gives back
};

void PrintTo(const ScriptCase &c, std::ostream *os) {
  *os << c.name;
}

class RecordedKeyScriptTest : public ::testing::TestWithParam<ScriptCase> {};

// The script reads back to the same events, to the nanosecond, in the same order; those after
// the end, which never reached the board, are left out.
TEST_P(RecordedKeyScriptTest, ReadsBackToTheSameEvents) {
  const ScriptCase &c = GetParam();
  const std::string text = recorded_key_script(c.events, c.typing, c.end, "window-closed");
  std::istringstream in(text);
  const KeyScriptResult read = parse_key_script(in, "keys.txt", c.end);
  ASSERT_TRUE(read.script) << read.error << "\n" << text;
  std::vector<RecordedKey> back;
  for (const KeyEvent &e : read.script->events) {
    back.push_back({e.t, static_cast<std::uint8_t>(e.gpio), e.held});
  }
  ASSERT_EQ(back.size(), c.kept.size()) << text;
  for (std::size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i].t, c.kept[i].t) << "event " << i << "\n" << text;
    EXPECT_EQ(back[i].gpio, c.kept[i].gpio) << "event " << i;
    EXPECT_EQ(back[i].held, c.kept[i].held) << "event " << i;
  }
  EXPECT_EQ(read.script->late_events.count, 0u) << text;
  ASSERT_EQ(read.script->typing.size(), c.typed.size()) << text;
  for (std::size_t i = 0; i < c.typed.size(); ++i) {
    EXPECT_EQ(read.script->typing[i].t, c.typed[i].t) << "line " << i << "\n" << text;
    EXPECT_EQ(read.script->typing[i].bytes, c.typed[i].text) << "line " << i << "\n" << text;
  }
}

const unsigned kA = gpio_of("A"), kX = gpio_of("X"), kUp = gpio_of("up"), kL = gpio_of("L");

const ScriptCase kScriptCases[] = {
    {"NoKeys", {}, 3 * kS, {}},
    // Times no decimal fraction of a second of fewer digits holds.
    {"ToTheNanosecond",
     {{1, static_cast<std::uint8_t>(kA), true},
      {16'666'667, static_cast<std::uint8_t>(kA), false},
      {86'399'999'999'999, static_cast<std::uint8_t>(kL), true}},
     86'400 * kS,
     {{1, static_cast<std::uint8_t>(kA), true},
      {16'666'667, static_cast<std::uint8_t>(kA), false},
      {86'399'999'999'999, static_cast<std::uint8_t>(kL), true}}},
    // Keys of the same instant keep their order.
    {"SameInstant",
     {{2 * kS, static_cast<std::uint8_t>(kUp), true},
      {2 * kS, static_cast<std::uint8_t>(kX), true},
      {2 * kS + 1, static_cast<std::uint8_t>(kUp), false}},
     3 * kS,
     {{2 * kS, static_cast<std::uint8_t>(kUp), true},
      {2 * kS, static_cast<std::uint8_t>(kX), true},
      {2 * kS + 1, static_cast<std::uint8_t>(kUp), false}}},
    // Handed to the board for after the end: never happened.
    {"AfterTheEndLeftOut",
     {{kS, static_cast<std::uint8_t>(kX), true},
      {5 * kS, static_cast<std::uint8_t>(kX), false},
      {5 * kS + 1, static_cast<std::uint8_t>(kA), true}},
     5 * kS,
     {{kS, static_cast<std::uint8_t>(kX), true}, {5 * kS, static_cast<std::uint8_t>(kX), false}}},
    // Typed lines with what a script escapes, among the keys; one after the end left out.
    {"TypedLines",
     {{kS, static_cast<std::uint8_t>(kA), true}, {3 * kS, static_cast<std::uint8_t>(kA), false}},
     4 * kS,
     {{kS, static_cast<std::uint8_t>(kA), true}, {3 * kS, static_cast<std::uint8_t>(kA), false}},
     {{kS, "hello, bob\n"}, {2 * kS + 7, "a #1 \\ b\tc\r\n"}, {5 * kS, "late\n"}},
     {{kS, "hello, bob\n"}, {2 * kS + 7, "a #1 \\ b\tc\r\n"}}},
};

INSTANTIATE_TEST_SUITE_P(Scripts, RecordedKeyScriptTest, ::testing::ValuesIn(kScriptCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The recorder's file: under its name only once written, whole; a path that cannot be written is
// known before the run.
TEST(KeyRecorder, WritesTheFileWholeAtTheEnd) {
  TempDir dir;
  const std::string path = dir / "keys.txt";
  {
    KeyRecorder dropped(path);
    dropped.add(kS, kA, true);
  }
  EXPECT_EQ(dir.names(), std::vector<std::string>{}) << "a temporary or a part was left";
  KeyRecorder recorder(path);
  ASSERT_EQ(recorder.error(), "");
  recorder.add(kS, kA, true);
  recorder.add(kS + 250 * kMs, kA, false);
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_EQ(recorder.finish(2 * kS, "until"), "");
  EXPECT_EQ(testsupport::read_text(path),
            "# lcdsim --record-keys: the window's key presses and releases and typed lines; the "
            "run ended at 2 s (until)\n# replay: --keys FILE --until 2\n1 press A\n1.25 release "
            "A\n");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"keys.txt"});
  KeyRecorder nowhere(dir / "no/such/keys.txt");
  EXPECT_NE(nowhere.error().find("lcdsim: cannot write " + (dir / "no/such/keys.txt")),
            std::string::npos)
      << nowhere.error();
}

// ---- a window's keys without a window

constexpr sim::Time kFrameNs = kS / 60;
// As the window reckons it at speed 1: a frame, two paced steps and 10 ms for the display.
constexpr sim::Time kLead = kFrameNs + 2 * sim::Board::kRealtimeStepNs + 10 * kMs;

// A host event: a key of the keyboard (its SDL key code) or the mouse on a board key's button,
// stamped by the host's clock and read by the window at simulated time read_at.
struct HostEvent {
  sim::Time read_at;
  std::uint32_t stamp_ms;
  bool down;
  std::int32_t keycode = 0;      // the keyboard's key, or
  const char *button = nullptr;  // the board key whose button the mouse presses
};

// What the window does with its events once a frame, less the display: the key bindings, the
// button under the mouse, the events' times, each key's keyboard and mouse holds merged, and
// each change handed to the board and to whoever records it.
class WindowKeys {
 public:
  WindowKeys(sim::Board &board, std::vector<HostEvent> events, KeyRecorder &recorder)
      : board_(board),
        events_(std::move(events)),
        recorder_(recorder),
        times_(1.0, kLead),
        layout_(make_layout(2)) {
    frame(kFrameNs);
  }

 private:
  void frame(sim::Time t) {
    board_.call_at(t, [this, t] {
      read_events();
      frame(t + kFrameNs);
    });
  }

  void read_events() {
    const sim::Time now = board_.now();
    for (; next_ < events_.size() && events_[next_].read_at <= now; ++next_) {
      const HostEvent &e = events_[next_];
      const bool holding =
          std::any_of(sources_.begin(), sources_.end(), [](unsigned s) { return s != 0; });
      const sim::Time t = times_.at(e.stamp_ms, now, holding);
      if (e.button != nullptr) {
        const Rect &r = layout_.buttons[key_index(e.button)];
        const std::optional<std::size_t> key = key_at(layout_, r.x + r.w / 2, r.y + r.h / 2);
        ASSERT_TRUE(key) << e.button;
        set_source(*key, 2, e.down, t);
      } else {
        const KeyAction a = action_for_key(e.keycode);
        ASSERT_EQ(a.kind, KeyAction::Kind::Press) << e.keycode;
        set_source(a.key, 1, e.down, t);
      }
    }
  }

  void set_source(std::size_t key, unsigned source, bool down, sim::Time t) {
    const bool was = sources_[key] != 0;
    sources_[key] = down ? sources_[key] | source : sources_[key] & ~source;
    const bool is = sources_[key] != 0;
    if (was == is) return;
    const unsigned gpio = sim::wiring::kKeys[key].gpio;
    board_.schedule_input(t, gpio, is ? sim::Drive::Low : sim::Drive::None);
    recorder_.add(t, gpio, is);
  }

  sim::Board &board_;
  std::vector<HostEvent> events_;
  std::size_t next_ = 0;
  KeyRecorder &recorder_;
  EventTimes times_;
  Layout layout_;
  std::array<unsigned, kKeyCount> sources_{};
};

std::unique_ptr<Session> open_session(const std::vector<std::string> &args,
                                      std::ostringstream &console, std::ostringstream &notes) {
  std::vector<const char *> argv{"lcdsim"};
  for (const std::string &a : args) argv.push_back(a.c_str());
  ParseResult parsed = parse_options(static_cast<int>(argv.size()), argv.data());
  EXPECT_TRUE(parsed.options) << parsed.error;
  if (!parsed.options) return nullptr;
  SessionIo io;
  io.console = &console;
  io.notes = &notes;
  io.firmware = "lcdsim";
  std::string error;
  std::unique_ptr<Session> session = Session::open(std::move(*parsed.options), io, &error);
  EXPECT_TRUE(session) << error;
  return session;
}

// A window session's keys (held and tapped, from the keyboard and the mouse, one key from both
// at once, one still held at the end and one too late to reach the board), recorded, replay
// from the script to the same frames, final picture and report, byte for byte.
TEST(KeyRecorder, ReplaysAWindowSessionToTheSameOutputs) {
  TempDir dir;
  const std::string script = dir / "keys.txt";
  const std::vector<HostEvent> events = {
      {10'500 * kMs, 1000, true, 'a'},
      {10'620 * kMs, 1120, false, 'a'},
      // A 12 ms tap, read in one go.
      {10'800 * kMs, 1300, true, 'x'},
      {10'800 * kMs, 1312, false, 'x'},
      {11'000 * kMs, 1500, true, hostkey::kLeft},
      {11'050 * kMs, 1550, true, 0, "B"},
      {11'400 * kMs, 1900, false, hostkey::kLeft},
      {11'450 * kMs, 1950, false, 0, "B"},
      // L steps the backlight while held.
      {11'600 * kMs, 2100, true, 'L'},
      {11'900 * kMs, 2400, false, 'L'},
      // Y from the keyboard and the mouse: held from the first press to the last release.
      {12'300 * kMs, 2800, true, 'y'},
      {12'350 * kMs, 2850, true, 0, "Y"},
      {12'400 * kMs, 2900, false, 'y'},
      {12'450 * kMs, 2950, false, 0, "Y"},
      // R held to the end; B pressed too late for the board.
      {12'200 * kMs, 2700, true, 'r'},
      {12'580 * kMs, 3080, true, 'b'},
  };
  std::vector<HostEvent> in_order = events;
  std::stable_sort(in_order.begin(), in_order.end(),
                   [](const HostEvent &a, const HostEvent &b) { return a.read_at < b.read_at; });
  {
    std::ostringstream console, notes;
    const std::unique_ptr<Session> session =
        open_session({"--until", "12.6", "--out", dir / "window"}, console, notes);
    ASSERT_TRUE(session);
    KeyRecorder recorder(script);
    WindowKeys keys(session->board(), in_order, recorder);
    session->run(firmware_main);
    ASSERT_EQ(recorder.finish(session->board().now(), "until"), "");
    EXPECT_NE(console.str().find("gpio =21"), std::string::npos) << "A did not reach the board";
    EXPECT_NE(console.str().find("gpio =5"), std::string::npos) << "the tap of X did not";
    // Seven keys pressed, six released: Y once though held twice, B's press after the end.
    EXPECT_EQ(recorder.events().size(), 14u) << "a press or release of each change";
  }
  const std::string text = testsupport::read_text(script);
  EXPECT_EQ(text.find("press B\n", text.rfind("release B")), std::string::npos)
      << "the press after the end is kept:\n"
      << text;
  {
    std::ostringstream console, notes;
    const std::unique_ptr<Session> session = open_session(
        {"--until", "12.6", "--keys", script, "--out", dir / "replay"}, console, notes);
    ASSERT_TRUE(session);
    session->run(firmware_main);
    EXPECT_EQ(notes.str(), "") << "the script is taken without a warning";
  }
  const auto names_in = [](const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> names = names_in(dir / "window");
  EXPECT_EQ(names_in(dir / "replay"), names);
  ASSERT_GT(names.size(), 2u) << "frames, final.png and report.json";
  for (const std::string &name : names) {
    EXPECT_EQ(testsupport::read_text(dir / "replay/" + name),
              testsupport::read_text(dir / "window/" + name))
        << name << " differs";
  }
}

}  // namespace
}  // namespace lcdsim
