// lcdsim --window on a real X server (CI runs it under xvfb-run): the window opens, shows the
// glass and the keys, takes F12 and Escape, ends at --until or when it is closed, and says so.
//
// Keys and closing come from xdotool, as a person's would from the keyboard and the window
// manager, once lcdsim says (--window-ready) that its window takes them. Without an X server (no
// DISPLAY) or without xdotool the tests are skipped, saying so.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "png_picture.h"
#include "report_field.h"
#include "temp_dir.h"
#include "window_layout.h"

#ifdef LCDSIM_HAVE_X11
#include <X11/Xlib.h>
#endif

extern char **environ;

namespace {

using testsupport::read_png;
using testsupport::read_text;
using testsupport::rgb_at;
using testsupport::TempDir;

bool has_display() {
  const char *d = std::getenv("DISPLAY");
  return d != nullptr && *d != '\0';
}

bool has_xdotool() {
  return std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

#define SKIP_WITHOUT_X()                                                                        \
  do {                                                                                          \
    if (!has_display()) GTEST_SKIP() << "no X server (DISPLAY is not set): run under xvfb-run"; \
    if (!has_xdotool()) GTEST_SKIP() << "xdotool is not installed (Debian: xdotool)";           \
  } while (0)

// lcdsim running in the background, its output in dir.
class Lcdsim {
 public:
  // program: the demo's lcdsim, or an app's (the snake's).
  Lcdsim(const std::string &args, const TempDir &dir, const char *program = LCDSIM_PATH)
      : dir_(dir) {
    const std::string command = std::string("exec ") + program + " " + args + " >'" +
                                (dir / "stdout") + "' 2>'" + (dir / "stderr") + "' </dev/null";
    const char *argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char **>(argv), environ) != 0) {
      pid_ = -1;
    }
  }
  ~Lcdsim() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status, or -1 if it does not end within the time.
  int wait(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int raw = 0;
      if (waitpid(pid_, &raw, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  std::string err() const { return read_text(dir_ / "stderr"); }
  std::string out() const { return read_text(dir_ / "stdout"); }
  void send(int signo) const {
    if (pid_ > 0) kill(pid_, signo);
  }

 private:
  const TempDir &dir_;
  pid_t pid_ = -1;
};

// Runs xdotool with args; its standard output, trimmed.
std::string xdotool(const std::string &args) {
  std::string out;
  FILE *p = popen(("xdotool " + args + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The id of lcdsim's window once it says (--window-ready) that the window takes keys, or "" if
// it does not within 20 s.
std::string wait_ready(const Lcdsim &run) {
  const std::string ready = "lcdsim: window ready for input (X window ";
  for (int i = 0; i < 500; ++i) {
    const std::string err = run.err();
    const std::string::size_type at = err.find(ready);
    const std::string::size_type end = err.find(")\n", at);
    if (at != std::string::npos && end != std::string::npos) {
      return err.substr(at + ready.size(), end - at - ready.size());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  return "";
}

bool wait_for_file(const std::string &path, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  return false;
}

// The window goes on Escape's press, and xdotool then sends the release to a window that is
// gone: the server would keep Escape held (it no longer resets between runs, see KeepServerUp)
// and the next window, seeing it held as it opens, would close at once. The release goes to the
// server itself.
void press_escape(const std::string &window) {
  xdotool("key --window " + window + " Escape");
  xdotool("keyup Escape");
}

std::string report_end(const TempDir &dir) {
  return testsupport::report_field(read_text(dir / "out/report.json"), "end");
}

std::size_t key(std::string_view name) {
  return lcdsim::key_index(name);
}

// A pixel at the middle of r.
struct Point {
  int x, y;
};
Point middle(const lcdsim::Rect &r) {
  return Point{r.x + r.w / 2, r.y + r.h / 2};
}

std::uint32_t rgb_of(const sim::RgbImage &image, Point p) {
  const sim::Rgb888 c = image.at(static_cast<unsigned>(p.x), static_cast<unsigned>(p.y));
  return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

#ifdef LCDSIM_HAVE_X11
// An X server resets when its last client leaves, and a window opened meanwhile cannot connect.
// One connection held from the first case to the last keeps it up between the windows.
class KeepServerUp : public ::testing::Environment {
 public:
  void SetUp() override {
    if (has_display()) display_ = XOpenDisplay(nullptr);
  }
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
    display_ = nullptr;
  }

 private:
  Display *display_ = nullptr;
};
::testing::Environment *const keep_server_up =
    ::testing::AddGlobalTestEnvironment(new KeepServerUp);
#endif

TEST(WindowRun, KeepOpenShowsTheHeldKeyAndF12TakesAScreenshot) {
  SKIP_WITHOUT_X();
  TempDir dir;
  Lcdsim run("--window --window-ready --keep-open --speed 4 --until 11.5 --hold A@11-12 --out '" +
                 (dir / "out") + "'",
             dir);
  const std::string window = wait_ready(run);
  ASSERT_FALSE(window.empty()) << "lcdsim's window did not become ready; stderr:\n" << run.err();
  // The run has ended at --until when its report is written; the window stays, saying so.
  ASSERT_TRUE(wait_for_file(dir / "out/report.json", std::chrono::seconds(30))) << run.err();
  EXPECT_EQ(report_end(dir), "until");
  std::string title;
  for (int i = 0; i < 100 && title.find("run ended") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    title = xdotool("getwindowname " + window);
  }
  // The demo leaves its backlight at level 62500 of 65536.
  EXPECT_EQ(title, "lcdsim - run ended at 11.5 s - backlight 95%");
  xdotool("mousemove --window " + window + " 5 5");
  xdotool("key --window " + window + " F12");
  ASSERT_TRUE(wait_for_file(dir / "out/screenshot-001.png", std::chrono::seconds(10))) << run.err();
  press_escape(window);
  EXPECT_EQ(run.wait(std::chrono::seconds(10)), 0) << run.err();
  EXPECT_NE(run.err().find("screenshot written to " + (dir / "out/screenshot-001.png")),
            std::string::npos)
      << run.err();

  // The buttons as the window draws them with A held, whatever the glass shows.
  const lcdsim::Layout layout = lcdsim::make_layout(2);
  lcdsim::KeySet held{};
  held[key("A")] = true;
  const sim::RgbImage drawn = lcdsim::compose_frame(layout, sim::RgbImage(240, 240), 1.0, held);
  const hostio::RgbImage shot = read_png(dir / "out/screenshot-001.png");
  ASSERT_EQ(shot.width, static_cast<unsigned>(layout.width));
  ASSERT_EQ(shot.height, static_cast<unsigned>(layout.height));
  for (const char *name : {"A", "X", "up"}) {
    const Point p = middle(layout.buttons[key(name)]);
    EXPECT_EQ(rgb_at(shot, p.x, p.y), rgb_of(drawn, p)) << name << "'s button";
  }
  EXPECT_NE(rgb_of(drawn, middle(layout.buttons[key("A")])),
            rgb_of(drawn, middle(layout.buttons[key("X")])))
      << "a held button looks like one at rest";
  // The glass under the demo's backlight: A's square (its middle at (221, 150) on the glass)
  // filled red, the page one colour.
  const lcdsim::Rect &g = layout.glass;
  const int s = static_cast<int>(layout.scale);
  const std::uint32_t square = rgb_at(shot, g.x + 221 * s, g.y + 150 * s);
  EXPECT_EQ(square & 0xF00000, 0xF00000u);
  EXPECT_EQ(square & 0x00F0F0, 0u);
  EXPECT_EQ(rgb_at(shot, g.x + 116 * s, g.y + 112 * s), rgb_at(shot, g.x + 116 * s, g.y + 7 * s))
      << "the page is not one colour";
}

// An app's window goes by the app's name, from the first title to the last.
TEST(WindowRun, AnAppsTitleNamesTheApp) {
  SKIP_WITHOUT_X();
  TempDir dir;
  Lcdsim run(
      "--window --window-ready --keep-open --speed 4 --until 1 --out '" + (dir / "out") + "'", dir,
      SNAKE_PATH);
  const std::string window = wait_ready(run);
  ASSERT_FALSE(window.empty()) << run.err();
  const std::string first = xdotool("getwindowname " + window);
  EXPECT_EQ(first.rfind("snake - ", 0), 0u) << first;
  ASSERT_TRUE(wait_for_file(dir / "out/report.json", std::chrono::seconds(30))) << run.err();
  std::string title;
  for (int i = 0; i < 100 && title.find("run ended") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    title = xdotool("getwindowname " + window);
  }
  EXPECT_EQ(title.rfind("snake - run ended at 1.0 s - backlight ", 0), 0u) << title;
  press_escape(window);
  EXPECT_EQ(run.wait(std::chrono::seconds(10)), 0) << run.err();
}

// The window's title once it has what `wanted` says, or the last one read within 4 s.
template <typename Wanted>
std::string title_once(const std::string &window, Wanted wanted) {
  std::string title;
  for (int i = 0; i < 100; ++i) {
    title = xdotool("getwindowname " + window);
    if (wanted(title)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  return title;
}

bool ends_with(const std::string &s, const std::string &end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// F2 turns the keyboard to the snake's console: '?' and Return reach it as a key script's "type
// ?\n" would, the line being typed shows under the glass, a letter typed presses no board key,
// and Escape turns the keyboard back rather than ending the run.
TEST(WindowRun, F2TypesIntoTheConsoleAndEscapeTurnsBack) {
  SKIP_WITHOUT_X();
  TempDir dir;
  Lcdsim run("--window --window-ready --until 600 --out '" + (dir / "out") + "'", dir, SNAKE_PATH);
  const std::string window = wait_ready(run);
  ASSERT_FALSE(window.empty()) << run.err();
  xdotool("mousemove --window " + window + " 5 5 sleep 0.2 key F2");
  const std::string typing =
      title_once(window, [](const std::string &t) { return ends_with(t, " - typing"); });
  EXPECT_TRUE(ends_with(typing, " - typing")) << typing;

  xdotool("type ?");
  xdotool("key Return");
  // The snake's answer to '?' (a score of its own it prints as it eats is shorter).
  const std::regex status(R"(\r\nsnake: score \d+, length \d+, tick \d+, )");
  std::string out;
  for (int i = 0; i < 250 && !std::regex_search(out, status); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    out = run.out();
  }
  EXPECT_TRUE(std::regex_search(out, status)) << out;

  // 'a' held while typing: a character of the line, and A's button stays at rest.
  xdotool("type 'hi '");
  xdotool("keydown a key F12 keyup a");
  ASSERT_TRUE(wait_for_file(dir / "out/screenshot-001.png", std::chrono::seconds(10))) << run.err();

  press_escape(window);
  const std::string keys =
      title_once(window, [](const std::string &t) { return !ends_with(t, " - typing"); });
  EXPECT_EQ(keys.rfind("snake - ", 0), 0u) << keys;
  EXPECT_FALSE(ends_with(keys, " - typing")) << keys;
  EXPECT_EQ(run.wait(std::chrono::seconds(1)), -1) << "Escape while typing ended the run";
  press_escape(window);
  EXPECT_EQ(run.wait(std::chrono::seconds(20)), 0) << run.err();
  EXPECT_EQ(report_end(dir), "window-closed");

  const lcdsim::Layout layout = lcdsim::make_layout(2);
  const sim::RgbImage drawn =
      lcdsim::compose_frame(layout, sim::RgbImage(240, 240), 1.0, lcdsim::KeySet{}, {true, "hi a"});
  const hostio::RgbImage shot = read_png(dir / "out/screenshot-001.png");
  ASSERT_EQ(shot.width, static_cast<unsigned>(layout.width));
  ASSERT_EQ(shot.height, static_cast<unsigned>(layout.height));
  const Point a = middle(layout.buttons[key("A")]);
  EXPECT_EQ(rgb_at(shot, a.x, a.y), rgb_of(drawn, a)) << "A's button is lit";
  const lcdsim::Rect &c = layout.console;
  unsigned differ = 0;
  for (int y = c.y; y < c.y + c.h; ++y) {
    for (int x = c.x; x < c.x + c.w; ++x) differ += rgb_at(shot, x, y) != rgb_of(drawn, {x, y});
  }
  EXPECT_EQ(differ, 0u) << "the console strip does not show the line \"hi a\" being typed";
}

TEST(WindowRun, ClosingTheWindowEndsTheRunAndTheReportSaysSo) {
  SKIP_WITHOUT_X();
  TempDir dir;
  Lcdsim run("--window --window-ready --until 60 --out '" + (dir / "out") + "'", dir);
  const std::string window = wait_ready(run);
  ASSERT_FALSE(window.empty()) << run.err();
  // Destroyed from outside, as a window manager's "kill" or xdotool windowclose does.
  xdotool("windowclose " + window);
  EXPECT_EQ(run.wait(std::chrono::seconds(20)), 0) << run.err();
  EXPECT_EQ(report_end(dir), "window-closed");
  EXPECT_EQ(run.err().find("X Error"), std::string::npos) << run.err();
}

TEST(WindowRun, EscapeEndsTheRunAsClosingDoes) {
  SKIP_WITHOUT_X();
  TempDir dir;
  Lcdsim run("--window --window-ready --until 60 --out '" + (dir / "out") + "'", dir);
  const std::string window = wait_ready(run);
  ASSERT_FALSE(window.empty()) << run.err();
  xdotool("mousemove --window " + window + " 5 5");
  press_escape(window);
  EXPECT_EQ(run.wait(std::chrono::seconds(20)), 0) << run.err();
  EXPECT_EQ(report_end(dir), "window-closed");
}

// Under --keep-open the outputs are complete: a signal closes the window and lcdsim ends with
// the run's own code (it once kept waiting for the window to be closed by hand).
TEST(WindowRun, ASignalEndsKeepOpenWithTheRunsCode) {
  SKIP_WITHOUT_X();
  TempDir dir;
  Lcdsim run(
      "--window --window-ready --keep-open --speed 20 --until 1 --out '" + (dir / "out") + "'",
      dir);
  ASSERT_FALSE(wait_ready(run).empty()) << run.err();
  ASSERT_TRUE(wait_for_file(dir / "out/report.json", std::chrono::seconds(30))) << run.err();
  run.send(SIGTERM);
  EXPECT_EQ(run.wait(std::chrono::seconds(5)), 0) << run.err();
  EXPECT_EQ(report_end(dir), "until");
  EXPECT_NE(run.err().find("lcdsim: SIGTERM came after the run had ended"), std::string::npos)
      << run.err();
}

TEST(WindowRun, WithoutKeepOpenTheWindowEndsAtUntil) {
  SKIP_WITHOUT_X();
  TempDir dir;
  Lcdsim run("--window --speed 20 --until 2 --out '" + (dir / "out") + "'", dir);
  EXPECT_EQ(run.wait(std::chrono::seconds(30)), 0) << run.err();
  EXPECT_EQ(report_end(dir), "until");
  EXPECT_NE(read_text(dir / "out/report.json").find("\"sim_time_s\": 2,"), std::string::npos);
}

// The screen the tests run on is 1024 x 768 (see tests/window/CMakeLists.txt): too small for
// scale 3.
TEST(WindowRun, ScaleIsCappedToTheScreenWithANote) {
  SKIP_WITHOUT_X();
  TempDir dir;
  Lcdsim run(
      "--window --window-ready --scale 3 --keep-open --until 0.5 --out '" + (dir / "out") + "'",
      dir);
  const std::string window = wait_ready(run);
  ASSERT_FALSE(window.empty()) << run.err();
  const std::string geometry = xdotool("getwindowgeometry " + window);
  press_escape(window);
  EXPECT_EQ(run.wait(std::chrono::seconds(20)), 0) << run.err();
  const std::string err = run.err();
  if (err.find("does not fit the screen") == std::string::npos) {
    GTEST_SKIP() << "the screen is large enough for scale 3: " << geometry;
  }
  const lcdsim::Layout three = lcdsim::make_layout(3), two = lcdsim::make_layout(2);
  EXPECT_NE(err.find("lcdsim: --scale 3 (" + std::to_string(three.width) + " x " +
                     std::to_string(three.height) + ") does not fit the screen"),
            std::string::npos)
      << err;
  EXPECT_NE(geometry.find(std::to_string(two.width) + "x" + std::to_string(two.height)),
            std::string::npos)
      << geometry;
}

// Keys pressed in the window, from the keyboard and the mouse, recorded with --record-keys:
// the script replays without a window to the same frames, final picture and report.
TEST(WindowRun, RecordedKeysReplayToTheSameOutputs) {
  SKIP_WITHOUT_X();
  TempDir dir;
  const std::string script = dir / "keys.txt";
  Lcdsim run("--window --window-ready --speed 2 --until 13 --record-keys '" + script + "' --out '" +
                 (dir / "out") + "'",
             dir);
  const std::string window = wait_ready(run);
  ASSERT_FALSE(window.empty()) << run.err();
  // Into the key test, which starts at 10.3 s: the title gives the simulated time.
  for (int i = 0; i < 500; ++i) {
    const std::string title = xdotool("getwindowname " + window);
    if (title.rfind("lcdsim - ", 0) == 0 && std::atof(title.c_str() + 9) >= 10.6) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  xdotool("mousemove --window " + window + " 5 5");
  xdotool("keydown --window " + window + " a");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  xdotool("keyup --window " + window + " a");
  const Point x = middle(lcdsim::make_layout(2).buttons[key("X")]);
  xdotool("mousemove --window " + window + " " + std::to_string(x.x) + " " + std::to_string(x.y));
  xdotool("mousedown 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  xdotool("mouseup 1");
  xdotool("key --window " + window + " l");
  ASSERT_EQ(run.wait(std::chrono::seconds(60)), 0) << run.err();
  const std::string keys = read_text(script);
  for (const char *line :
       {" press A\n", " release A\n", " press X\n", " release X\n", " press L\n", " release L\n"}) {
    EXPECT_NE(keys.find(line), std::string::npos) << line << " is not in\n" << keys;
  }
  EXPECT_NE(keys.find("# replay: --keys FILE --until 13\n"), std::string::npos) << keys;
  const std::string replay = std::string("exec ") + LCDSIM_PATH + " --until 13 --keys '" + script +
                             "' --out '" + (dir / "replay") + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(replay.c_str()), 0);
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(dir / "out")) {
    names.push_back(entry.path().filename().string());
  }
  ASSERT_GT(names.size(), 2u);
  for (const std::string &name : names) {
    EXPECT_EQ(read_text(dir / ("replay/" + name)), read_text(dir / ("out/" + name)))
        << name << " differs";
  }
}

}  // namespace
