// lcdsim in scripted runs as CI uses it: checks on the console and the picture, snapshots at
// chosen times, scenario files, the bus log, the console on a pseudo-terminal, a late trace.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lcdsim_run.h"
#include "png_encode.h"
#include "png_picture.h"
#include "report_field.h"
#include "temp_dir.h"

extern char **environ;

namespace {

using e2e::lcdsim;
using e2e::Outcome;
using testsupport::read_png;
using testsupport::read_text;
using testsupport::report_field;
using testsupport::rgb_at;
using testsupport::TempDir;
using testsupport::write_text;

// Lines of text, without their ends.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A's square on the glass, which the key test fills red while A is held.
constexpr unsigned kSquareAX = 222, kSquareAY = 150;
constexpr std::uint32_t kRed = 0xFF0000, kWhite = 0xFFFFFF;

struct CheckCase {
  const char *name;
  std::string args;
  int status;
  const char *end;
  const char *err;  // in standard error; "" when it must hold no failure line
};

void PrintTo(const CheckCase &c, std::ostream *os) {
  *os << c.name;
}

class Checks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Checks, PassOrFailWithOneLineAndTheReportSaysWhich) {
  const CheckCase &c = GetParam();
  TempDir dir;
  write_text(dir / "late.keys", "5 expect never\n");
  std::string args = c.args;
  for (std::size_t at; (at = args.find("DIR")) != std::string::npos;)
    args.replace(at, 3, dir.path());
  const Outcome r = lcdsim(args + " --out '" + (dir / "out") + "'", dir);
  EXPECT_EQ(r.status, c.status) << r.err;
  const std::string report = read_text(dir / "out/report.json");
  EXPECT_EQ(report_field(report, "end"), c.end) << report;
  if (*c.err == '\0') {
    EXPECT_EQ(r.err.find("failed"), std::string::npos) << r.err;
    EXPECT_EQ(report_field(report, "failures"), "[]");
    return;
  }
  // Exactly one line names the failed check; the report lists it apart from any panic.
  std::vector<std::string> failing;
  for (const std::string &line : lines_of(r.err)) {
    if (line.find(c.err) != std::string::npos) failing.push_back(line);
  }
  ASSERT_EQ(failing.size(), 1u) << r.err;
  EXPECT_EQ(failing[0].rfind("lcdsim: ", 0), 0u);
  EXPECT_NE(report_field(report, "failures").find(c.err), std::string::npos) << report;
  EXPECT_EQ(report_field(report, "panic"), "");
}

const CheckCase kChecks[] = {
    {"ExpectTextSeen", "--until 1 --expect-text 'demo (RP2350)' --expect-text drawing", 0, "until",
     ""},
    {"ExpectTextMissing", "--until 1 --expect-text drawing --expect-text 'key test'", 1, "until",
     "--expect-text failed: the console does not show 'key test'"},
    {"FailTextNeverSeen", "--until 1 --fail-text 'Out of memory'", 0, "until", ""},
    // The key test prints A's GPIO while it is held: the run stops at the first line.
    {"FailTextStopsTheRun", "--until 12 --hold A@11-11.5 --fail-text 'gpio =21'", 1, "fail-text",
     "--fail-text: the console showed 'gpio =21' at 11"},
    {"ExpectBeforeTheRunEnds", "--until 1 --keys DIR/late.keys", 1, "until",
     "late.keys:1: expect failed: the run ended at 1 s, before 5 s"},
};

INSTANTIATE_TEST_SUITE_P(Lcdsim, Checks, ::testing::ValuesIn(kChecks),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Lcdsim, PanicIsReportedApartFromFailedChecks) {
  TempDir dir;
  const Outcome r =
      lcdsim("--until 2 --heap 65536 --expect-text nothing --out '" + (dir / "out") + "'", dir);
  EXPECT_EQ(r.status, 1);
  const std::string report = read_text(dir / "out/report.json");
  EXPECT_EQ(report_field(report, "end"), "panic");
  EXPECT_EQ(report_field(report, "panic"), "Out of memory");
  EXPECT_NE(r.err.find("lcdsim: the firmware stopped: Out of memory"), std::string::npos);
  EXPECT_NE(report_field(report, "failures").find("'nothing'"), std::string::npos) << report;
}

TEST(Lcdsim, ExpectPngPassesOnTheSamePictureAndMarksTheDifferences) {
  TempDir dir;
  ASSERT_EQ(lcdsim("--until 1 --out '" + (dir / "ref") + "'", dir).status, 0);
  const std::string ref = dir / "ref/final.png";

  const Outcome same = lcdsim("--until 1 --expect-png '" + ref + "'", dir);
  EXPECT_EQ(same.status, 0) << same.err;

  // Into the key test the page is different: every differing pixel is marked and counted.
  const Outcome other =
      lcdsim("--until 12 --expect-png '" + ref + "' --out '" + (dir / "out") + "'", dir);
  EXPECT_EQ(other.status, 1);
  const hostio::RgbImage final_png = read_png(dir / "out/final.png");
  const hostio::RgbImage reference = read_png(ref);
  const hostio::RgbImage diff = read_png(dir / "out/final.diff.png");
  ASSERT_EQ(diff.width, 240u);
  ASSERT_EQ(final_png.width, 240u);
  unsigned differing = 0, marked_right = 0;
  for (unsigned y = 0; y < 240; ++y) {
    for (unsigned x = 0; x < 240; ++x) {
      const bool differs = rgb_at(final_png, x, y) != rgb_at(reference, x, y);
      differing += differs;
      marked_right += differs == (rgb_at(diff, x, y) == 0xFF00FF);
    }
  }
  EXPECT_GT(differing, 0u);
  EXPECT_EQ(marked_right, 240u * 240u);
  const std::string line = "lcdsim: --expect-png failed: " + std::to_string(differing) +
                           " of 57600 pixels differ from " + ref + " (see final.diff.png)";
  EXPECT_NE(other.err.find(line), std::string::npos) << other.err;
}

TEST(Lcdsim, ExpectPngRefusesAReferenceItCannotUse) {
  TempDir dir;
  write_text(dir / "not.png", "text");
  const Outcome bad = lcdsim("--until 1 --expect-png '" + (dir / "not.png") + "'", dir);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "lcdsim: --expect-png: " + (dir / "not.png") + " is not a PNG file\n");
  EXPECT_TRUE(bad.out.empty()) << "the run started";

  // A picture, but not the glass's size.
  ASSERT_EQ(hostio::write_png(dir / "small.png", hostio::RgbImage(2, 3)), "");
  const Outcome small = lcdsim("--until 1 --expect-png '" + (dir / "small.png") + "'", dir);
  EXPECT_EQ(small.status, 2);
  EXPECT_EQ(small.err, "lcdsim: --expect-png: " + (dir / "small.png") +
                           " is 2 x 3, not the glass's 240 x 240\n");
}

// A script's expect-png checks the glass at its own time, against a reference from an earlier
// run: the page at 1 s differs from the cleared glass at 0.5 s and from the key test.
struct PictureCheckCase {
  const char *name;
  std::string script;  // REF is the reference picture
  int status;
  const char *err;   // in standard error; "" when nothing failed
  const char *diff;  // the diff picture written into --out; "" for none
};

void PrintTo(const PictureCheckCase &c, std::ostream *os) {
  *os << c.name;
}

class ScriptPictureChecks : public ::testing::TestWithParam<PictureCheckCase> {};

TEST_P(ScriptPictureChecks, CheckTheGlassAtTheirTime) {
  const PictureCheckCase &c = GetParam();
  TempDir dir;
  ASSERT_EQ(lcdsim("--until 1 --out '" + (dir / "ref") + "'", dir).status, 0);
  std::string script = c.script;
  for (std::size_t at; (at = script.find("REF")) != std::string::npos;) {
    script.replace(at, 3, dir / "ref/final.png");
  }
  write_text(dir / "checks.keys", script);
  const Outcome r = lcdsim(
      "--until 1.5 --keys '" + (dir / "checks.keys") + "' --out '" + (dir / "out") + "'", dir);
  EXPECT_EQ(r.status, c.status) << r.err;
  if (*c.err == '\0') {
    EXPECT_EQ(r.err.find("failed"), std::string::npos) << r.err;
  } else {
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  if (*c.diff != '\0') {
    const hostio::RgbImage diff = read_png(dir / ("out/" + std::string(c.diff)));
    ASSERT_EQ(diff.width, 240u);
    unsigned marked = 0;
    for (unsigned y = 0; y < 240; ++y) {
      for (unsigned x = 0; x < 240; ++x) marked += rgb_at(diff, x, y) == 0xFF00FF;
    }
    EXPECT_GT(marked, 0u);
    EXPECT_NE(r.err.find(" " + std::to_string(marked) + " of 57600 pixels differ"),
              std::string::npos)
        << "the count is the diff picture's: " << r.err;
  }
}

const PictureCheckCase kPictureChecks[] = {
    {"SameGlass", "1 expect-png REF\n1.5 expect-png REF\n", 0, "", ""},
    {"OtherGlass", "0.5 expect-png REF\n", 1,
     "checks.keys:1: expect-png failed at 0.5 s: ", "expect-0.5.diff.png"},
    {"OtherGlassWithinTheAllowance", "0.5 expect-png REF 57600\n", 0, "", ""},
    {"OtherGlassPastTheAllowance", "0.5 expect-png REF 10\n", 1, "(at most 10 may)",
     "expect-0.5.diff.png"},
    {"AfterTheEnd", "2 expect-png REF\n", 1,
     "checks.keys:1: expect-png failed: the run ended at 1.5 s, before 2 s", ""},
    {"ReferenceMissing", "1 expect-png none.png\n", 2,
     "checks.keys:1: expect-png: cannot open none.png", ""},
};

INSTANTIATE_TEST_SUITE_P(Lcdsim, ScriptPictureChecks, ::testing::ValuesIn(kPictureChecks),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Lcdsim, SnapshotsInsideAHoldShowTheHeldKey) {
  TempDir dir;
  const Outcome r = lcdsim(
      "--until 12 --hold A@11-11.5 --snapshot-at 11.2,11.8 --out '" + (dir / "out") + "'", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const hostio::RgbImage held = read_png(dir / "out/snap-11.2.png");
  const hostio::RgbImage after = read_png(dir / "out/snap-11.8.png");
  ASSERT_EQ(held.width, 240u);
  ASSERT_EQ(after.width, 240u);
  EXPECT_EQ(rgb_at(held, kSquareAX, kSquareAY), kRed);
  EXPECT_EQ(rgb_at(after, kSquareAX, kSquareAY), kWhite);

  const std::string report = read_text(dir / "out/report.json");
  EXPECT_EQ(report_field(report, "snapshots"),
            "[\n    {\"file\": \"snap-11.2.png\", \"t_s\": 11.2},\n"
            "    {\"file\": \"snap-11.8.png\", \"t_s\": 11.8}\n  ]");
  // One time per frame, rising.
  const std::string frames = report_field(report, "frames");
  const std::string times = report_field(report, "frame_times_s");
  const auto count = [](const std::string &list) {
    return std::count(list.begin(), list.end(), '\n');
  };
  EXPECT_EQ(count(frames), count(times)) << frames << "\n" << times;
  EXPECT_GT(count(times), 1);
}

TEST(Lcdsim, ScenarioFileHoldsKeysTakesSnapshotsAndChecksTheConsole) {
  TempDir dir;
  write_text(dir / "scene.txt",
             "# a whole scenario\n"
             "11 press a          # any case\n"
             "11.2 snapshot a-held\n"
             "11.4 expect gpio =21\\r\\n\n"
             "11.5 release A\n"
             "11.8 snapshot released.png\n");
  const Outcome r =
      lcdsim("--until 12 --keys '" + (dir / "scene.txt") + "' --out '" + (dir / "out") + "'", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.find("expect failed") == std::string::npos) << r.err;
  EXPECT_EQ(rgb_at(read_png(dir / "out/a-held.png"), kSquareAX, kSquareAY), kRed);
  EXPECT_EQ(rgb_at(read_png(dir / "out/released.png"), kSquareAX, kSquareAY), kWhite);

  // The same scenario expecting a key that is not pressed fails at its line.
  write_text(dir / "wrong.txt", "11 press A\n11.4 expect gpio =20\n11.5 release A\n");
  const Outcome wrong = lcdsim("--until 12 --keys '" + (dir / "wrong.txt") + "'", dir);
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("wrong.txt:2: expect failed: the console does not show 'gpio =20' by "
                           "11.4 s"),
            std::string::npos)
      << wrong.err;
}

TEST(Lcdsim, StrayEventsAreWarnedOfAndTheRunGoesOn) {
  TempDir dir;
  write_text(dir / "keys.txt", "1 release B\n");
  const Outcome r = lcdsim("--until 2 --hold A@1-3 --keys '" + (dir / "keys.txt") + "'", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("lcdsim: --hold 'A@1-3': release A at 3 s comes after --until 2 s"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("keys.txt:1: release B at 1 s, but B is not held then"), std::string::npos)
      << r.err;
}

// A script of long expectations is refused before the run, in one line naming it and the
// limit, and nothing is made: no folder, no console.
TEST(Lcdsim, ScriptKeepingTooMuchTextIsRefusedBeforeTheRun) {
  TempDir dir;
  std::string script;
  for (int i = 0; i < 2'000; ++i) script += "0.5 expect " + std::string(60'000, 'e') + "\n";
  write_text(dir / "keys.txt", script);
  const Outcome r =
      lcdsim("--keys '" + (dir / "keys.txt") + "' --out '" + (dir / "out") + "'", dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.find("lcdsim: " + (dir / "keys.txt") + ":"), 0u) << r.err;
  EXPECT_NE(r.err.find(": the scripts' lines keep more than 4 MiB of text in all"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

TEST(Lcdsim, HintsForSlips) {
  TempDir dir;
  const Outcome option = lcdsim("--untill 3", dir);
  EXPECT_EQ(option.status, 2);
  EXPECT_EQ(option.err,
            "lcdsim: unknown option '--untill' (did you mean '--until'?) (see --help)\n");
  const Outcome key = lcdsim("--hold selcet@1-2", dir);
  EXPECT_EQ(key.status, 2);
  EXPECT_NE(key.err.find("unknown key 'selcet' (did you mean 'select'?)"), std::string::npos)
      << key.err;
}

// The bring-up as the driver sends it: reset pulse, the controller's set-up in order, the
// backlight, the clear's window and its whole-glass pixel stream.
TEST(Lcdsim, BusLogOfTheBringUpIsTheKnownSequence) {
  TempDir dir;
  const Outcome r = lcdsim("--until 1 --bus-log '" + (dir / "bus.txt") + "'", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = lines_of(read_text(dir / "bus.txt"));
  std::vector<std::string> what;
  for (const std::string &line : lines) {
    ASSERT_GT(line.size(), 16u) << line;
    ASSERT_EQ(line[4], '.') << "time column: " << line;
    std::string text = line.substr(16);
    if (text.rfind("0x", 0) == 0) text = text.substr(0, text.find(' ', 5));  // code and name
    if (text.rfind("  pixels", 0) == 0) text = text.substr(0, text.find(" into"));
    what.push_back(text);
  }
  const std::vector<std::string> expected = {
      "backlight: PWM level 0 of 65536 (0.0 %)",
      "backlight: PWM level 2500 of 65536 (3.8 %)",
      "RST high: reset released",
      "RST low: the controller is held in reset",
      "RST high: reset released",
      "0x36 MADCTL",
      "0x11 SLPOUT",
      "0x3A COLMOD",
      "0xB2 PORCTRL",
      "0xB7 GCTRL",
      "0xBB VCOMS",
      "0xC0 LCMCTRL",
      "0xC2 VDVVRHEN",
      "0xC3 VRHS",
      "0xC4 VDVS",
      "0xC6 FRCTRL2",
      "0xD0 PWCTRL1",
      "0xE0 PVGAMCTRL",
      "0xE1 NVGAMCTRL",
      "0xE4 GATECTRL",
      "0x21 INVON",
      "0x29 DISPON",
      "0x2C RAMWR",
      "0x2A CASET",
      "0x2B RASET",
      "0x2C RAMWR",
      "  pixels: 115200 bytes, 57600 pixels",
  };
  ASSERT_GE(what.size(), expected.size()) << read_text(dir / "bus.txt");
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(what[i], expected[i]) << i;
  const std::string log = read_text(dir / "bus.txt");
  for (const char *detail :
       {"0x3A COLMOD    pixel format 0x05: 16 bits per pixel (RGB565, high byte first)",
        "0x2A CASET     columns 0-239", "0x2B RASET     rows 0-239",
        "0x36 MADCTL    address mode 0x70: columns mirrored (MX), rows and columns exchanged (MV)",
        "into columns 0-239, rows 0-239 (the whole glass), ending at 0.738370641 s",
        "   0.100000182  RST high", "   0.200000189  RST low",
        "   1.000000000  end of the run (until)\n",
        // The test page's frame is still being sent at the deadline.
        "0x2C RAMWR     memory write\n   0.738380297    pixels: 115200 bytes, 57600 pixels into "
        "columns 0-239, rows 0-239 (the whole glass), still open at the end of the run"}) {
    EXPECT_NE(log.find(detail), std::string::npos) << detail << "\n" << log;
  }
}

TEST(Lcdsim, BusLogPlacesTheProtocolWarnings) {
  // The demo is clean; a run cut inside the second frame has no warning either, but the
  // bring-up clear must be followed by the test page's frame.
  TempDir dir;
  ASSERT_EQ(lcdsim("--until 0.75 --bus-log '" + (dir / "bus.txt") + "'", dir).status, 0);
  const std::string log = read_text(dir / "bus.txt");
  EXPECT_EQ(log.find("warning:"), std::string::npos) << log;
  EXPECT_NE(log.find("backlight: PWM level 62500 of 65536 (95.4 %)"), std::string::npos) << log;
}

// A terminal program's view: open the pseudo-terminal named on standard error, raw, and read.
TEST(Lcdsim, ConsolePtyIsReadAsASerialTerminalWould) {
  TempDir dir;
  const std::string command = std::string("exec ") + LCDSIM_PATH +
                              " --console-pty --realtime --until 1.5 >'" + (dir / "stdout") +
                              "' 2>'" + (dir / "stderr") + "'";
  const char *argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char **>(argv), environ), 0);
  std::string path;
  for (int i = 0; i < 250 && path.empty(); ++i) {
    const std::string err = read_text(dir / "stderr");
    const std::string prefix = "lcdsim: console on ";
    const std::size_t at = err.find(prefix);
    if (at != std::string::npos && err.find('\n', at) != std::string::npos) {
      path = err.substr(at + prefix.size(), err.find('\n', at) - at - prefix.size());
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ASSERT_FALSE(path.empty()) << read_text(dir / "stderr");
  const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY);
  ASSERT_GE(fd, 0) << path;
  termios t{};
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  std::string got;
  const std::string want = "DEV_Module_Init OK \r\n1.3inch LCD demo (RP2350)...\r\ndrawing...\r\n";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (got.size() < want.size() && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  int raw = 0;
  waitpid(pid, &raw, 0);
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << read_text(dir / "stderr");
  EXPECT_EQ(got, want);  // byte for byte: no line-end translation on the way
  EXPECT_EQ(read_text(dir / "stdout"), want) << "standard output still carries the console";
}

TEST(Lcdsim, TraceFromStartsTheDumpLate) {
  TempDir dir;
  const Outcome r =
      lcdsim("--until 1 --trace '" + (dir / "t.vcd") + "' --trace-from 0.5 --trace-until 0.6", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string vcd = read_text(dir / "t.vcd");
  const std::size_t first = vcd.find("\n#");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(vcd.compare(first, 12, "\n#500000000\n"), 0) << vcd.substr(first, 40);
  EXPECT_NE(vcd.find("$dumpvars", first), std::string::npos);
  EXPECT_EQ(vcd.substr(vcd.rfind("\n#")), "\n#600000000\n");
  EXPECT_EQ(vcd.find("\n#0\n"), std::string::npos) << "nothing before 0.5 s";
}

// A paced run takes its simulated time over the speed in real time (the unpaced run of the same
// second takes a few hundredths of that), and gives the same outputs as an unpaced one.
TEST(Lcdsim, SpeedPacesTheRunAndChangesNothingElse) {
  TempDir dir;
  constexpr double kSimS = 1, kSpeed = 4;
  const auto start = std::chrono::steady_clock::now();
  const Outcome fast = lcdsim("--until 1 --speed 4 --out '" + (dir / "a") + "'", dir);
  const double wall_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(fast.status, 0) << fast.err;
  // Real time over what pacing asks for: never much under 1, and well over only on a machine
  // far too busy to keep pace.
  const double ratio = wall_s * kSpeed / kSimS;
  EXPECT_GT(ratio, 0.9) << wall_s << " s of real time: the run was not paced";
  EXPECT_LT(ratio, 20) << wall_s << " s of real time";
  const Outcome plain = lcdsim("--until 1 --out '" + (dir / "b") + "'", dir);
  EXPECT_EQ(fast.out, plain.out);
  EXPECT_EQ(read_text(dir / "a/final.png"), read_text(dir / "b/final.png"));
}

}  // namespace
