// The panel model's warnings on lcdsim's standard error or as a failed check, and runs that
// write no frame pictures.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace {

using testsupport::read_text;
using testsupport::TempDir;

constexpr const char *kFastClockWarning =
    "pixel bytes written with a 75.000 MHz clock, faster than the controller's 62.5 MHz write "
    "limit: taken as sent";

struct Outcome {
  int status;
  std::string err;
};

Outcome run(const TempDir &dir, const std::string &args) {
  const std::string cmd = std::string(FAST_CLEAR_PATH) + " --until 1 " + args + " > " +
                          (dir / "stdout") + " 2> " + (dir / "stderr");
  const int rc = std::system(cmd.c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read_text(dir / "stderr")};
}

std::size_t frame_files(const std::string &dir) {
  std::size_t n = 0;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind("frame-", 0) == 0) ++n;
  }
  return n;
}

TEST(Warnings, SaidOnceWithTheirCountWhenTheyFailNothing) {
  const TempDir dir;
  const Outcome r = run(dir, "--out " + (dir / "out"));
  ASSERT_EQ(r.status, 0) << r.err;
  // The two clears, the driver's own and the firmware's, each one stream.
  EXPECT_NE(r.err.find("lcdsim: the panel model warned 2 times; the first, at "), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(std::string(" s: ") + kFastClockWarning + " (all of them in report.json)\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  EXPECT_NE(read_text(dir / "out/report.json").find("\"failures\": []"), std::string::npos);
}

TEST(Warnings, FailTheRunWithFailOnWarning) {
  const TempDir dir;
  const Outcome r = run(dir, "--fail-on-warning --out " + (dir / "out"));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("lcdsim: --fail-on-warning: the panel model warned 2 times"),
            std::string::npos)
      << r.err;
  const std::string report = read_text(dir / "out/report.json");
  EXPECT_NE(report.find("\"failures\": [\n    \"lcdsim: --fail-on-warning: the panel model "
                        "warned 2 times"),
            std::string::npos)
      << report;
}

TEST(Frames, NoneWritesNoFramePicturesButKeepsTheirTimes) {
  const TempDir all_dir, none_dir;
  ASSERT_EQ(run(all_dir, "--out " + (all_dir / "out")).status, 0);
  const Outcome r = run(none_dir, "--frames none --out " + (none_dir / "out"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GT(frame_files(all_dir / "out"), 0u);
  EXPECT_EQ(frame_files(none_dir / "out"), 0u);
  EXPECT_TRUE(std::filesystem::exists(none_dir / "out/final.png"));
  const std::string all = read_text(all_dir / "out/report.json");
  const std::string none = read_text(none_dir / "out/report.json");
  const auto field = [](const std::string &report, const std::string &name) {
    const std::size_t at = report.find("\"" + name + "\": ");
    return at == std::string::npos ? std::string("(missing)")
                                   : report.substr(at, report.find(']', at) + 1 - at);
  };
  EXPECT_EQ(field(none, "frame_times_s"), field(all, "frame_times_s"));
  EXPECT_NE(field(all, "frame_times_s"), "\"frame_times_s\": []");
  EXPECT_EQ(field(none, "frames"), "\"frames\": []");
}

}  // namespace
