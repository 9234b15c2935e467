// lcdsim end to end: run the program, read what it printed and wrote.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lcdsim_run.h"
#include "lcdsim_options.h"
#include "png_picture.h"
#include "report_field.h"
#include "temp_dir.h"

namespace {

using e2e::lcdsim;
using e2e::Outcome;
using testsupport::read_png;
using testsupport::rgb_at;
using testsupport::TempDir;

constexpr const char *kConsoleAtOneSecond =
    "DEV_Module_Init OK \r\n1.3inch LCD demo (RP2350)...\r\ndrawing...\r\n";

TEST(Lcdsim, VerboseTellsTheTextDroppedBeforeTheConsoleStarted) {
  TempDir dir;
  const Outcome r = lcdsim("--until 0.2 --verbose", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "lcdsim: console not started: dropped \"LCD_1in3_test Demo\\r\\n\"\n");
}

TEST(Lcdsim, FirstSecondPrintsTheBannersAndWritesFramesAndReport) {
  TempDir dir;
  const Outcome r = lcdsim("--until 1 --out '" + dir.path() + "/out'", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kConsoleAtOneSecond);
  // The banner printed before the console starts is lost, as on the board: every run does
  // that, so it is in the report and not on standard error.
  EXPECT_EQ(r.err, "");

  const std::string report = testsupport::read_text(dir / "out/report.json");
  ASSERT_GE(report.size(), 3u);
  EXPECT_EQ(report.substr(report.size() - 3), "\n}\n") << "one newline after the object";
  for (const char *key :
       {"\"sim_time_s\"", "\"console\"", "\"bus_bytes\"", "\"full_frames\": 2",
        "\"window_writes\": 0", "\"spi_hz\": 9375000", "\"warnings\": []", "[0.100000168, 2500]"}) {
    EXPECT_NE(report.find(key), std::string::npos) << key << " missing from\n" << report;
  }
  EXPECT_NE(report.find(R"("console": "DEV_Module_Init OK \r\n1.3inch LCD demo (RP2350)...\r\n)"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find(R"("console_dropped": "LCD_1in3_test Demo\r\n",)"), std::string::npos)
      << report;

  // The bring-up's clear is the first whole-panel transfer: all white.
  const hostio::RgbImage white = read_png(dir / "out/frame-001.png");
  ASSERT_EQ(white.width, 240u);
  ASSERT_EQ(white.height, 240u);
  for (unsigned y = 0; y < 240; y++) {
    for (unsigned x = 0; x < 240; x++) ASSERT_EQ(rgb_at(white, x, y), 0xFFFFFFu) << x << "," << y;
  }
  // At one second the page is on the glass: its filled blue rectangle, upright.
  const hostio::RgbImage final_png = read_png(dir / "out/final.png");
  ASSERT_EQ(final_png.width, 240u);
  EXPECT_EQ(rgb_at(final_png, 60, 20), 0x0000FFu);
  EXPECT_EQ(rgb_at(final_png, 200, 200), 0xFFFFFFu);
}

TEST(Lcdsim, KeyScriptHoldsAKeyAndTheConsoleReportsIt) {
  TempDir dir;
  std::ofstream(dir / "keys.txt") << "# hold A for half a second\n11 press A\n11.5 release A\n";
  const Outcome r = lcdsim("--until 12 --keys '" + (dir / "keys.txt") + "'", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.rfind(kConsoleAtOneSecond, 0), 0u) << r.out;
  const std::string keys = r.out.substr(std::string(kConsoleAtOneSecond).size());
  ASSERT_FALSE(keys.empty());
  std::istringstream lines(keys);
  for (std::string line; std::getline(lines, line);) EXPECT_EQ(line, "gpio =21\r");
}

// The backlight levels report.json lists from t_s on.
std::vector<unsigned> backlight_from(const std::string &report, double t_s) {
  std::vector<unsigned> levels;
  std::istringstream in(testsupport::report_field(report, "backlight"));
  std::string line;
  std::getline(in, line);  // the opening bracket
  for (double t; std::getline(in, line) && std::sscanf(line.c_str(), " [%lf,", &t) == 1;) {
    if (t >= t_s) levels.push_back(std::stoul(line.substr(line.find(',') + 1)));
  }
  return levels;
}

// Each key held on its own in the key test, by the name lcdsim knows it by: the demo names its
// pin on the console, as its own table has it, or (L and R) steps the backlight. A key wired
// to another pin in the simulator than in the firmware shows here.
struct HeldKeyCase {
  const char *name;
  const char *line;  // the demo's console line while it is held; null: none
  int backlight;     // -1: stepped down, +1: stepped up (after R took it down), 0: left alone
};

void PrintTo(const HeldKeyCase &c, std::ostream *os) {
  *os << c.name;
}

class LcdsimHeldKey : public ::testing::TestWithParam<HeldKeyCase> {};

TEST_P(LcdsimHeldKey, ShowsOnTheConsoleOrTheBacklightAsTheDemoHasIt) {
  const HeldKeyCase &c = GetParam();
  TempDir dir;
  // L only shows from below full, so R first takes the backlight down.
  const std::string hold = c.backlight > 0 ? "--hold R@11-11.1 --hold L@11.2-11.3"
                                           : "--hold " + std::string(c.name) + "@11-11.2";
  const Outcome r = lcdsim("--until 11.4 " + hold + " --out '" + (dir / "out") + "'", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.rfind(kConsoleAtOneSecond, 0), 0u) << r.out;
  const std::string keys = r.out.substr(std::string(kConsoleAtOneSecond).size());
  if (c.line == nullptr) {
    EXPECT_EQ(keys, "");
  } else {
    ASSERT_NE(keys, "");
    std::istringstream lines(keys);
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line, c.line + std::string("\r"));
  }

  const std::string report = testsupport::read_text(dir / "out/report.json");
  const std::vector<unsigned> levels = backlight_from(report, 11);
  if (c.backlight == 0) {
    EXPECT_TRUE(levels.empty()) << report;
  } else if (c.backlight < 0) {
    ASSERT_FALSE(levels.empty()) << report;
    EXPECT_LT(levels.back(), 62500u) << report;
  } else {
    const std::vector<unsigned> under_l = backlight_from(report, 11.2);
    ASSERT_GE(under_l.size(), 2u) << report;
    EXPECT_GT(under_l.back(), under_l.front()) << report;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LcdsimHeldKey,
    ::testing::Values(HeldKeyCase{"A", "gpio =21", 0}, HeldKeyCase{"B", "gpio =20", 0},
                      HeldKeyCase{"X", "gpio =5", 0}, HeldKeyCase{"Y", "gpio =9", 0},
                      HeldKeyCase{"up", "gpio =15", 0}, HeldKeyCase{"down", "gpio =6", 0},
                      HeldKeyCase{"left", "gpio =16", 0}, HeldKeyCase{"right", "gpio =13", 0},
                      HeldKeyCase{"select", "gpio =19", 0}, HeldKeyCase{"start", "gpio =26", 0},
                      HeldKeyCase{"L", nullptr, +1}, HeldKeyCase{"R", nullptr, -1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Lcdsim, NoMemoryRunsTheDemosFailurePathOrStopsWithOutOfMemory) {
  TempDir dir;
  // The demo's own failure path ends in exit(1): lcdsim says so and fails.
  const Outcome null =
      lcdsim("--until 2 --heap 65536 --malloc-returns-null --out '" + (dir / "o") + "'", dir);
  EXPECT_EQ(null.status, 1) << null.err;
  EXPECT_NE(null.err.find("lcdsim: the firmware exited with status 1\n"), std::string::npos)
      << null.err;
  EXPECT_EQ(null.out,
            "DEV_Module_Init OK \r\n1.3inch LCD demo (RP2350)...\r\n"
            "Failed to apply for black memory...\r\n");
  const std::string report = testsupport::read_text(dir / "o/report.json");
  EXPECT_NE(report.find("\"end\": \"exit\""), std::string::npos) << report;
  EXPECT_NE(report.find("\"exit_status\": 1"), std::string::npos) << report;

  const Outcome panic = lcdsim("--until 2 --heap 65536", dir);
  EXPECT_EQ(panic.status, 1);
  EXPECT_NE(panic.err.find("Out of memory"), std::string::npos) << panic.err;
  EXPECT_EQ(panic.out, "DEV_Module_Init OK \r\n1.3inch LCD demo (RP2350)...\r\n");
}

struct BadCase {
  const char *name;
  std::string args;
  const char *says;  // part of the one-line message
};

void PrintTo(const BadCase &c, std::ostream *os) {
  *os << c.name;
}

class LcdsimRefuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(LcdsimRefuses, WithOneLineAndExitCodeTwo) {
  TempDir dir;
  testsupport::write_text(dir / "file", "x");
  std::ofstream(dir / "bad-keys.txt") << "1 press A\n2 prss A\n";
  std::string args = GetParam().args;
  for (std::size_t at; (at = args.find("DIR")) != std::string::npos;) {
    args.replace(at, 3, dir.path());
  }
  const Outcome r = lcdsim(args, dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.empty()) << r.out;
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "more than one line:\n" << r.err;
  EXPECT_EQ(r.err.rfind("lcdsim: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Options, LcdsimRefuses,
    ::testing::Values(BadCase{"UnknownOption", "--frobnicate", "--frobnicate"},
                      BadCase{"MissingValue", "--until", "--until"},
                      BadCase{"NegativeTime", "--until -1", "-1"},
                      BadCase{"UnknownKey", "--hold Q@1-2", "Q"},
                      BadCase{"ReleaseBeforePress", "--hold A@2-1", "A@2-1"},
                      BadCase{"UnreadableScript", "--keys DIR/none.txt", "none.txt"},
                      BadCase{"MalformedScriptLine", "--keys DIR/bad-keys.txt", ":2:"},
                      BadCase{"OutUnderAFile", "--until 0.1 --out DIR/file/out", "file/out"},
                      BadCase{"TraceUnderAFile", "--until 0.1 --trace DIR/file/t.vcd",
                              "file/t.vcd"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Lcdsim, WindowWithoutADisplayIsRefusedBeforeTheRun) {
  TempDir dir;
  const Outcome r = lcdsim("--window --until 1", dir, "-u DISPLAY");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_EQ(r.err.rfind("lcdsim: ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "more than one line:\n" << r.err;
}

TEST(Lcdsim, HelpDescribesEveryOption) {
  TempDir dir;
  const Outcome r = lcdsim("--help", dir);
  EXPECT_EQ(r.status, 0);
  for (const std::string &line : testsupport::lcdsim_option_lines()) {
    EXPECT_NE(r.out.find(line), std::string::npos) << "no help line starts" << line;
  }
  EXPECT_NE(r.out.find("\n  SCK MOSI CS DC RST BL\n"), std::string::npos) << "the trace's wires";
}

// A minimal value-change-dump reader and SPI mode-0 decoder: what logic-analyser software does
// with the trace.
struct DecodedByte {
  bool dc;
  std::uint8_t value;
};

std::vector<DecodedByte> decode_spi(const std::string &vcd) {
  std::istringstream in(vcd);
  std::map<std::string, std::string> names;  // id -> wire name
  std::string token;
  while (in >> token && token != "$enddefinitions") {
    if (token == "$var") {
      std::string type, width, id, name;
      in >> type >> width >> id >> name;
      names[id] = name;
    }
  }
  std::map<std::string, int> level{{"SCK", 0}, {"MOSI", 0}, {"CS", 1}, {"DC", 0}};
  std::vector<DecodedByte> bytes;
  unsigned bits = 0, shift = 0;
  bool byte_dc = false;
  while (in >> token) {
    if (token[0] == '#' || token[0] == '$') continue;
    const int v = token[0] == '1' ? 1 : 0;
    const auto it = names.find(token.substr(1));
    if (it == names.end()) continue;
    const std::string &wire = it->second;
    const int before = level.count(wire) ? level[wire] : 0;
    level[wire] = v;
    if (wire == "CS" && v == 1) bits = shift = 0;  // a period ends: a partial byte is dropped
    if (wire == "SCK" && before == 0 && v == 1 && level["CS"] == 0) {
      if (bits == 0) byte_dc = level["DC"];
      shift = shift << 1 | level["MOSI"];
      if (++bits == 8) {
        bytes.push_back({byte_dc, static_cast<std::uint8_t>(shift)});
        bits = shift = 0;
      }
    }
  }
  return bytes;
}

TEST(Lcdsim, TraceOfTheFirstSecondDecodesToTheInitialisationAndTheClear) {
  TempDir dir;
  const Outcome r = lcdsim("--until 1 --trace '" + (dir / "t.vcd") + "' --trace-until 1", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string vcd = testsupport::read_text(dir / "t.vcd");
  ASSERT_NE(vcd.find("$timescale 1 ns $end"), std::string::npos) << vcd.substr(0, 400);
  for (const char *wire :
       {" SCK ", " MOSI ", " CS ", " DC ", " RST ", " BL ", " KEY_A ", " KEY_select ", " KEY_R "}) {
    EXPECT_NE(vcd.find(wire), std::string::npos) << wire;
  }

  const std::vector<DecodedByte> bytes = decode_spi(vcd);
  ASSERT_GE(bytes.size(), 65u + 11u + 115200u + 1u);
  // Init: address mode first, then sleep-out; commands with data/command low.
  EXPECT_FALSE(bytes[0].dc);
  EXPECT_EQ(bytes[0].value, 0x36);
  EXPECT_TRUE(bytes[1].dc);
  EXPECT_EQ(bytes[1].value, 0x70);
  EXPECT_FALSE(bytes[2].dc);
  EXPECT_EQ(bytes[2].value, 0x11);
  EXPECT_EQ(bytes[62].value, 0x21);
  EXPECT_EQ(bytes[63].value, 0x29);
  EXPECT_EQ(bytes[64].value, 0x2C);
  EXPECT_FALSE(bytes[64].dc);
  // The clear's window, then white.
  const std::uint8_t window[] = {0x2A, 0, 0, 0, 0xEF, 0x2B, 0, 0, 0, 0xEF, 0x2C};
  for (unsigned i = 0; i < 11; i++) {
    EXPECT_EQ(bytes[65 + i].value, window[i]) << "window byte " << i;
    EXPECT_EQ(bytes[65 + i].dc, i != 0 && i != 5 && i != 10) << "window byte " << i;
  }
  const std::size_t clear_end = 76 + 115200;
  for (std::size_t i = 76; i < clear_end; i++) {
    ASSERT_EQ(bytes[i].value, 0xFF) << "pixel byte " << i - 76;
    ASSERT_TRUE(bytes[i].dc) << "pixel byte " << i - 76;
  }
  // Then the test page opens its window.
  EXPECT_EQ(bytes[clear_end].value, 0x2A);
  EXPECT_FALSE(bytes[clear_end].dc);
}

}  // namespace
