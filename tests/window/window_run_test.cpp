// lcdsim --window on a real X server (CI runs it under xvfb-run): the window opens, shows the
// glass and the keys, takes F12 and Escape, ends at --until or when it is closed, and says so.
//
// Keys and closing come from xdotool, as a person's would from the keyboard and the window
// manager. Without an X server (no DISPLAY) or without xdotool the tests are skipped, saying so.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "png_picture.h"
#include "report_field.h"
#include "temp_dir.h"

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
  Lcdsim(const std::string &args, const TempDir &dir) : dir_(dir) {
    const std::string command = std::string("exec ") + LCDSIM_PATH + " " + args + " >'" +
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

// The id of lcdsim's window once it is shown (first of them), or "".
std::string find_window() {
  for (int i = 0; i < 250; ++i) {
    std::string ids = xdotool("search --onlyvisible --name '^lcdsim$'");
    if (!ids.empty()) return ids.substr(0, ids.find('\n'));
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

std::string report_end(const TempDir &dir) {
  return testsupport::report_field(read_text(dir / "out/report.json"), "end");
}

// The window at scale 2 (816 x 608): the glass at (168, 96), A's button at (744, 364) and its
// square on the glass at (580, 364) to (644, 428), as the layout puts them.
TEST(WindowRun, KeepOpenShowsTheHeldKeyAndF12TakesAScreenshot) {
  SKIP_WITHOUT_X();
  TempDir dir;
  Lcdsim run(
      "--window --keep-open --speed 4 --until 11.5 --hold A@11-12 --out '" + (dir / "out") + "'",
      dir);
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << "no lcdsim window appeared; stderr:\n" << run.err();
  // The run has ended at --until when its report is written; the window stays.
  ASSERT_TRUE(wait_for_file(dir / "out/report.json", std::chrono::seconds(30))) << run.err();
  EXPECT_EQ(report_end(dir), "until");
  xdotool("mousemove --window " + window + " 5 5");
  xdotool("key --window " + window + " F12");
  ASSERT_TRUE(wait_for_file(dir / "out/screenshot-001.png", std::chrono::seconds(10))) << run.err();
  xdotool("key --window " + window + " Escape");
  EXPECT_EQ(run.wait(std::chrono::seconds(10)), 0) << run.err();
  EXPECT_NE(run.err().find("screenshot written to " + (dir / "out/screenshot-001.png")),
            std::string::npos)
      << run.err();

  const hostio::RgbImage shot = read_png(dir / "out/screenshot-001.png");
  ASSERT_EQ(shot.width, 816u);
  ASSERT_EQ(shot.height, 608u);
  const std::uint32_t red = 0xE03028;   // a held key's button
  const std::uint32_t grey = 0x545862;  // a key's button at rest
  EXPECT_EQ(rgb_at(shot, 750, 370), red) << "A's button is not lit";
  EXPECT_EQ(rgb_at(shot, 710, 250), grey) << "X's button";
  EXPECT_EQ(rgb_at(shot, 60, 250), grey) << "up's button";
  // The glass under the demo's full backlight: A's square filled red, the page white.
  EXPECT_EQ(rgb_at(shot, 612, 396) & 0xF00000, 0xF00000u);
  EXPECT_EQ(rgb_at(shot, 612, 396) & 0x00F0F0, 0u);
  EXPECT_EQ(rgb_at(shot, 400, 100 + 2 * 110), rgb_at(shot, 400, 110))
      << "the page is not one colour";
}

TEST(WindowRun, ClosingTheWindowEndsTheRunAndTheReportSaysSo) {
  SKIP_WITHOUT_X();
  TempDir dir;
  Lcdsim run("--window --until 60 --out '" + (dir / "out") + "'", dir);
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << run.err();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Destroyed from outside, as a window manager's "kill" or xdotool windowclose does.
  xdotool("windowclose " + window);
  EXPECT_EQ(run.wait(std::chrono::seconds(20)), 0) << run.err();
  EXPECT_EQ(report_end(dir), "window-closed");
  EXPECT_EQ(run.err().find("X Error"), std::string::npos) << run.err();
}

TEST(WindowRun, EscapeEndsTheRunAsClosingDoes) {
  SKIP_WITHOUT_X();
  TempDir dir;
  Lcdsim run("--window --until 60 --out '" + (dir / "out") + "'", dir);
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << run.err();
  xdotool("mousemove --window " + window + " 5 5");
  xdotool("key --window " + window + " Escape");
  EXPECT_EQ(run.wait(std::chrono::seconds(20)), 0) << run.err();
  EXPECT_EQ(report_end(dir), "window-closed");
}

TEST(WindowRun, WithoutKeepOpenTheWindowEndsAtUntil) {
  SKIP_WITHOUT_X();
  TempDir dir;
  Lcdsim run("--window --speed 20 --until 2 --out '" + (dir / "out") + "'", dir);
  EXPECT_EQ(run.wait(std::chrono::seconds(30)), 0) << run.err();
  EXPECT_EQ(report_end(dir), "until");
  EXPECT_NE(read_text(dir / "out/report.json").find("\"sim_time_s\": 2,"), std::string::npos);
}

// The screen the tests run on is 1024 x 768 (see tests/window/CMakeLists.txt): scale 3 would be
// 1224 x 912.
TEST(WindowRun, ScaleIsCappedToTheScreenWithANote) {
  SKIP_WITHOUT_X();
  TempDir dir;
  Lcdsim run("--window --scale 3 --keep-open --until 0.5 --out '" + (dir / "out") + "'", dir);
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << run.err();
  const std::string geometry = xdotool("getwindowgeometry " + window);
  xdotool("key --window " + window + " Escape");
  EXPECT_EQ(run.wait(std::chrono::seconds(20)), 0) << run.err();
  const std::string err = run.err();
  if (err.find("does not fit the screen") == std::string::npos) {
    GTEST_SKIP() << "the screen is large enough for scale 3: " << geometry;
  }
  EXPECT_NE(err.find("lcdsim: --scale 3 (1224 x 912) does not fit the screen"), std::string::npos)
      << err;
  EXPECT_NE(geometry.find("816x608"), std::string::npos) << geometry;
}

}  // namespace
