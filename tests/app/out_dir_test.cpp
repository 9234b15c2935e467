// What lcdsim clears from --out before a run: its own earlier outputs and nothing else.
#include "out_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace lcdsim {
namespace {

using testsupport::TempDir;
using testsupport::write_text;

struct NameCase {
  const char *name;
  bool removed;
};

const NameCase kNames[] = {
    {"frame-001.png", true},
    {"frame-1234.png", true},
    {"frame-.png", true},
    {"snap-001.png", true},
    {"snap-key-A.png", true},
    {"final.png", true},
    {"final-backlit.png", true},
    {"report.json", true},
    {"frame-001.png.bak", false},
    {"frame-001.PNG", false},
    {"myframe-001.png", false},
    {"frame001.png", false},
    {"snapshot.png", false},
    {"finale.jpg", false},
    {"report.json.old", false},
    {"Report.json", false},
    {"t.vcd", false},
    {"notes.txt", false},
    {".frame-001.png.tmp-1-0", false},
};

TEST(RunOutputTest, NamesLcdsimWritesAndNoOthers) {
  for (const NameCase &c : kNames) EXPECT_EQ(is_run_output(c.name), c.removed) << c.name;
}

TEST(RemoveEarlierOutputsTest, RemovesOnlyEarlierOutputFiles) {
  TempDir dir;
  std::vector<std::string> kept;
  for (const NameCase &c : kNames) {
    write_text(dir / c.name, "earlier");
    if (!c.removed) kept.push_back(c.name);
  }
  // A folder and a link with output names are not files lcdsim wrote: they stay.
  std::filesystem::create_directory(dir / "frame-002.png");
  write_text(dir / "frame-002.png/inside.txt", "kept");
  ASSERT_EQ(::symlink("notes.txt", (dir / "final-link.png").c_str()), 0);
  kept.insert(kept.end(), {"frame-002.png", "final-link.png"});
  std::sort(kept.begin(), kept.end());

  EXPECT_EQ(remove_earlier_outputs(dir.path()), "");
  EXPECT_EQ(dir.names(), kept);
  EXPECT_EQ(testsupport::read_text(dir / "notes.txt"), "earlier");
  EXPECT_EQ(testsupport::read_text(dir / "frame-002.png/inside.txt"), "kept");
}

TEST(RemoveEarlierOutputsTest, EmptyFolderIsFine) {
  TempDir dir;
  EXPECT_EQ(remove_earlier_outputs(dir.path()), "");
}

TEST(RemoveEarlierOutputsTest, UnreadableFolderIsOneLine) {
  TempDir dir;
  const std::string error = remove_earlier_outputs(dir / "missing");
  EXPECT_EQ(error,
            "lcdsim: cannot list folder " + (dir / "missing") + ": No such file or directory");
}

}  // namespace
}  // namespace lcdsim
