// lcdsim --record as a user runs it: the demo's GIF against the glass at every one of its
// looks, and a GIF that is whole, or not there, however the run ends.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "gif_file.h"
#include "gif_palette.h"
#include "lcdsim_run.h"
#include "png_picture.h"
#include "report_field.h"
#include "running.h"
#include "temp_dir.h"

namespace {

using testsupport::read_text;
using testsupport::TempDir;
namespace fs = std::filesystem;

std::size_t colour_count(const hostio::RgbImage &picture) {
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i < picture.rgb.size(); i += 3) {
    colours.insert(std::uint32_t{picture.rgb[i]} << 16 | std::uint32_t{picture.rgb[i + 1]} << 8 |
                   picture.rgb[i + 2]);
  }
  return colours.size();
}

double mean_difference(const hostio::RgbImage &a, const hostio::RgbImage &b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int{a.rgb[i]} - int{b.rgb[i]});
  return sum / static_cast<double>(a.rgb.size());
}

// The whole demo, with a snapshot at every one of the recorder's looks (each 20 ms): the GIF has
// a frame for every change between two looks and no other, its delays add up to the run, each
// frame holds its look's pixels (exact for a flat picture, the median cut of its rectangle for
// a photograph), and its last frame is final.png.
TEST(LcdsimRecord, DemoGifIsTheGlassAtEveryLook) {
  TempDir dir;
  constexpr int kLooks = 601;  // 0 to 12 s
  std::string times;
  std::vector<std::string> names;
  for (int k = 0; k < kLooks; ++k) {
    char t[16];
    std::snprintf(t, sizeof t, "%d.%02d", k / 50, k % 50 * 2);
    std::string text = t;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    times += (k == 0 ? "" : ",") + text;
    names.push_back("snap-" + text + ".png");
  }
  const e2e::Outcome r = e2e::lcdsim("--until 12 --record " + (dir / "demo.gif") + " --out " +
                                         (dir / "out") + " --snapshot-at " + times,
                                     dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const testsupport::DecodedGif gif = testsupport::read_gif(dir / "demo.gif");
  ASSERT_EQ(gif.error, "");
  EXPECT_EQ(gif.version, "GIF89a");
  EXPECT_TRUE(gif.loops_for_ever);
  ASSERT_EQ(gif.width, 240);
  ASSERT_EQ(gif.height, 240);
  EXPECT_EQ(gif.total_cs(), 1200u);

  std::size_t changes = 0;
  hostio::RgbImage before;
  for (int k = 0; k < kLooks; ++k) {
    const hostio::RgbImage look = testsupport::read_png(dir / ("out/" + names[k]));
    ASSERT_EQ(look.width, 240u) << names[k];
    const testsupport::GifFrame *frame = gif.at(2 * static_cast<std::uint64_t>(k));
    ASSERT_NE(frame, nullptr);
    if (k == 0 || look.rgb != before.rgb) {
      ++changes;
      // A new frame starts at this look, holding the rectangle that changed.
      EXPECT_EQ(frame->start_cs, 2u * k) << "no frame for the change at " << names[k];
      const hostio::RgbImage part =
          testsupport::crop(look, frame->left, frame->top, frame->width, frame->height);
      EXPECT_EQ(frame->rect.rgb, lcdsim::quantized(part).rgb) << names[k];
    }
    if (colour_count(look) <= 256) {
      EXPECT_EQ(frame->shown.rgb, look.rgb) << names[k] << ": a flat picture, shown exactly";
    } else {
      EXPECT_LT(mean_difference(frame->shown, look), 4.0) << names[k];
    }
    before = look;
  }
  EXPECT_EQ(gif.frames.size(), changes);
  EXPECT_EQ(gif.frames.back().shown.rgb, testsupport::read_png(dir / "out/final.png").rgb);
}

// However the run ends, the GIF is whole, its delays adding up to the time the run reached,
// or, when lcdsim had to stop at once, not there; never a temporary.
struct EndingCase {
  const char *name;
  const char *command;  // $GIF and $OUT stand for the GIF and --out; the run's exit status
  int status;
  const char *end;  // report.json's end; "" when lcdsim stops at once (no GIF, or a whole one)
};

void PrintTo(const EndingCase &c, std::ostream *os) {
  *os << c.name;
}

class LcdsimRecordEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(LcdsimRecordEnding, LeavesAWholeGifOrNone) {
  const EndingCase &c = GetParam();
  TempDir dir;
  const std::string gif_path = dir / "run.gif", out = dir / "out";
  const std::string command = "LCDSIM='" + std::string(LCDSIM_PATH) + "' FAILING='" +
                              LCDSIM_FAILING_ALLOC_PATH + "' GIF='" + gif_path + "' OUT='" + out +
                              "' sh -c '" + c.command + "' >'" + (dir / "stdout") + "' 2>'" +
                              (dir / "stderr") + "' </dev/null";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), c.status) << read_text(dir / "stderr");
  for (const auto &entry : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
        << "temporary left: " << entry.path();
  }
  if (*c.end == '\0') {
    // The second signal may come while the first one's ending is still writing, or after that
    // ending has finished the GIF: either no GIF or a whole one, never an unfinished one.
    if (fs::exists(gif_path)) {
      const testsupport::DecodedGif gif = testsupport::read_gif(gif_path);
      EXPECT_EQ(gif.error, "") << "an unfinished GIF was left";
      EXPECT_FALSE(gif.frames.empty()) << "an unfinished GIF was left";
    }
    return;
  }
  const std::string report = read_text(out + "/report.json");
  EXPECT_EQ(testsupport::report_field(report, "end"), c.end) << report;
  const testsupport::DecodedGif gif = testsupport::read_gif(gif_path);
  ASSERT_EQ(gif.error, "");
  ASSERT_FALSE(gif.frames.empty());
  const double reached = std::stod(testsupport::report_field(report, "sim_time_s"));
  EXPECT_EQ(gif.total_cs(), static_cast<std::uint64_t>(std::llround(reached * 100)));
  // The glass at the end, exactly when it is flat (a run may end in the middle of a photograph).
  const hostio::RgbImage final_picture = testsupport::read_png(out + "/final.png");
  if (colour_count(final_picture) <= 256) {
    EXPECT_EQ(gif.frames.back().shown.rgb, final_picture.rgb);
  } else {
    EXPECT_LT(mean_difference(gif.frames.back().shown, final_picture), 4.0);
  }
}

const EndingCase kEndings[] = {
    {"Until", "exec \"$LCDSIM\" --until 1.5 --record \"$GIF\" --out \"$OUT\"", 0, "until"},
    // The demo's frame buffer does not fit: a panic, or its own exit.
    {"Panic", "exec \"$LCDSIM\" --heap 1K --record \"$GIF\" --out \"$OUT\"", 1, "panic"},
    {"Exit", "exec \"$LCDSIM\" --heap 1K --malloc-returns-null --record \"$GIF\" --out \"$OUT\"", 1,
     "exit"},
    {"FailText", "exec \"$LCDSIM\" --fail-text drawing --record \"$GIF\" --out \"$OUT\"", 1,
     "fail-text"},
    // Another output fails: the run stops there and the GIF is still completed.
    {"AnotherOutputFails",
     "exec \"$LCDSIM\" --until 86400 --bus-log /dev/full --record \"$GIF\" --out \"$OUT\"", 2,
     "write-failed"},
    {"Signal",
     "\"$LCDSIM\" --until 86400 --record \"$GIF\" --out \"$OUT\" & p=$!; "
     "while [ ! -e \"$OUT/frame-002.png\" ]; do sleep 0.01; done; kill -TERM $p; wait $p",
     143, "signal"},
    // A second signal stops lcdsim at once: an unfinished GIF goes.
    {"SecondSignal",
     "\"$LCDSIM\" --until 86400 --record \"$GIF\" --out \"$OUT\" & p=$!; "
     "while [ ! -e \"$OUT/frame-002.png\" ]; do sleep 0.01; done; kill -INT $p; kill -TERM $p; "
     "wait $p",
     143, ""},
    // The host's memory runs out during the run: the outputs are written.
    {"HostMemoryDuringTheRun",
     "LCDSIM_FAIL_ALLOCATION_AT=3.5 exec \"$FAILING\" --until 6 --record \"$GIF\" --out \"$OUT\"",
     2, "out-of-host-memory"},
};

INSTANTIATE_TEST_SUITE_P(Endings, LcdsimRecordEnding, ::testing::ValuesIn(kEndings),
                         [](const auto &info) { return std::string(info.param.name); });

// A GIF that cannot be written stops the run at the first block that fails, in one line, as the
// other outputs written during the run do; one that cannot be made stops it before it starts.
TEST(LcdsimRecord, UnwritableGifIsOneLineAndExitTwo) {
  TempDir dir;
  const e2e::Outcome full =
      e2e::lcdsim("--until 86400 --record /dev/full --out " + (dir / "out"), dir);
  EXPECT_EQ(full.status, 2) << full.err;
  const std::string line = "lcdsim: cannot write /dev/full: No space left on device";
  EXPECT_NE(full.err.find(line + "\n"), std::string::npos) << full.err;
  const std::string report = read_text(dir / "out/report.json");
  EXPECT_EQ(testsupport::report_field(report, "end"), "write-failed") << report;
  EXPECT_EQ(testsupport::report_field(report, "output_error"), line);
  EXPECT_LT(std::stod(testsupport::report_field(report, "sim_time_s")), 60);

  const e2e::Outcome missing = e2e::lcdsim("--until 1 --record " + (dir / "no/such.gif"), dir);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err,
            "lcdsim: cannot write " + (dir / "no/such.gif") + ": No such file or directory\n");
  EXPECT_EQ(missing.out, "") << "the firmware ran";
}

}  // namespace
