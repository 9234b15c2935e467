// What lcdsim clears from --out before a run: its own earlier outputs and nothing else.
#include "out_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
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
    {"expect-11.2.diff.png", true},
    {"expect-11.2.png", false},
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
  // A folder and a FIFO with output names are not files lcdsim wrote: they stay. A link with
  // such a name is an entry like a file: it goes, and what it points to stays.
  std::filesystem::create_directory(dir / "frame-002.png");
  write_text(dir / "frame-002.png/inside.txt", "kept");
  ASSERT_EQ(::mkfifo((dir / "snap-fifo.png").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("notes.txt", (dir / "final-link.png").c_str()), 0);
  ASSERT_EQ(::symlink("/nowhere/at/all", (dir / "frame-dangling.png").c_str()), 0);
  kept.insert(kept.end(), {"frame-002.png", "snap-fifo.png"});
  std::sort(kept.begin(), kept.end());

  EXPECT_EQ(remove_earlier_outputs(dir.path()), "");
  EXPECT_EQ(dir.names(), kept);
  EXPECT_EQ(testsupport::read_text(dir / "notes.txt"), "earlier");
  EXPECT_EQ(testsupport::read_text(dir / "frame-002.png/inside.txt"), "kept");
}

// The files an input option names stay, whether the option names the entry, a link to it, or a
// link in the folder names a file outside.
TEST(RemoveEarlierOutputsTest, KeepsTheFilesInputsName) {
  TempDir dir;
  TempDir other;
  write_text(dir / "final.png", "reference");
  write_text(dir / "frame-001.png", "reached through a link");
  ASSERT_EQ(::symlink((dir / "frame-001.png").c_str(), (other / "ref.png").c_str()), 0);
  write_text(other / "script.txt", "1 press A");
  ASSERT_EQ(::symlink((other / "script.txt").c_str(), (dir / "snap-script.png").c_str()), 0);
  write_text(dir / "frame-002.png", "earlier");

  EXPECT_EQ(remove_earlier_outputs(dir.path(), {dir / "final.png", other / "ref.png",
                                                dir / "snap-script.png", dir / "missing.png"}),
            "");
  EXPECT_EQ(dir.names(),
            (std::vector<std::string>{"final.png", "frame-001.png", "snap-script.png"}));
  EXPECT_EQ(testsupport::read_text(dir / "final.png"), "reference");
  EXPECT_EQ(testsupport::read_text(other / "script.txt"), "1 press A");
}

// A script's snapshots are named by the script: the earlier report's listing says which files
// the earlier run wrote, and those go too, if they are plain entries of the folder.
TEST(RemoveEarlierOutputsTest, RemovesWhatTheEarlierReportLists) {
  TempDir dir;
  TempDir other;
  for (const char *name : {"a.png", "b c.png", "frame-7.png", "mine.txt", "kept.png"}) {
    write_text(dir / name, "earlier");
  }
  write_text(other / "outside.png", "not in the folder");
  std::filesystem::create_directory(dir / "sub");
  write_text(dir / "sub/deep.png", "in a subfolder");
  ASSERT_EQ(::symlink((other / "outside.png").c_str(), (dir / "linked.png").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo.png").c_str(), 0600), 0);
  write_text(dir / "report.json",
             "{\n  \"end\": \"until\",\n  \"frames\": [\"frame-7.png\"],\n"
             "  \"snapshots\": [\n    {\"file\": \"a.png\", \"t_s\": 1},\n"
             "    {\"t_s\": 2, \"file\": \"b\\u0020c.png\"},\n"
             "    {\"file\": \"linked.png\", \"t_s\": 3},\n"
             "    {\"file\": \"fifo.png\", \"t_s\": 3},\n"
             "    {\"file\": \"sub\", \"t_s\": 3},\n"
             "    {\"file\": \"sub/deep.png\", \"t_s\": 4},\n"
             "    {\"file\": \"../" +
                 std::filesystem::path(other.path()).filename().string() +
                 "/outside.png\", \"t_s\": 5},\n"
                 "    {\"file\": \"gone.png\", \"t_s\": 6}\n  ],\n  \"failures\": []\n}\n");

  EXPECT_EQ(remove_earlier_outputs(dir.path(), {dir / "kept.png"}), "");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"fifo.png", "kept.png", "mine.txt", "sub"}));
  EXPECT_EQ(testsupport::read_text(dir / "sub/deep.png"), "in a subfolder");
  EXPECT_EQ(testsupport::read_text(other / "outside.png"), "not in the folder");
}

struct ListingCase {
  const char *name;
  const char *report;
  std::vector<std::string> listed;
};

void PrintTo(const ListingCase &c, std::ostream *os) {
  *os << c.name;
}

class ListedOutputsTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ListedOutputsTest, FindsFramesAndSnapshotFiles) {
  EXPECT_EQ(listed_outputs(GetParam().report), GetParam().listed);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, ListedOutputsTest,
    ::testing::Values(
        ListingCase{"Empty", "", {}},
        ListingCase{"NoLists", R"({"end": "until", "exit_status": 0})", {}},
        ListingCase{"FramesThenSnapshots",
                    R"({"frames": ["frame-001.png", "frame-002.png"],
                        "snapshots": [{"file": "a.png", "t_s": 1.5}]})",
                    {"frame-001.png", "frame-002.png", "a.png"}},
        ListingCase{"OtherKeysSteppedOver",
                    R"({"console": "\"frames\": [\"x.png\"]", "backlight": [[0.1, 0]],
                        "warnings": [{"t_s": 1, "text": "file"}], "panic": "",
                        "snapshots": [{"t_s": 2, "file": "b.png"}]})",
                    {"b.png"}},
        ListingCase{"Escapes",
                    R"({"frames": ["a\"b.png", "\u00e9t\u00E9.png", "c\\d.png"]})",
                    {"a\"b.png", "\xc3\xa9t\xc3\xa9.png", "c\\d.png"}},
        ListingCase{"NotPlainEntries",
                    R"({"frames": ["", ".", "..", "a/b.png", "/etc/passwd", "ok.png"],
                        "snapshots": [{"file": "x\u0000y.png"}]})",
                    {"ok.png"}},
        ListingCase{"CutShortKeepsWhatCameBefore", R"({"frames": ["one.png", "two)", {"one.png"}},
        ListingCase{"NotAnObject", R"(["frame-001.png"])", {}},
        ListingCase{
            "SnapshotNotAnObject", R"({"snapshots": ["a.png", {"file": "b.png"}]})", {"b.png"}},
        ListingCase{"BadEscapeStops", R"({"frames": ["a.png", "b\q.png", "c.png"]})", {"a.png"}},
        ListingCase{"DeepNestingStops",
                    R"({"x": [[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]], "frames": ["a.png"]})",
                    {}}),
    [](const auto &info) { return std::string(info.param.name); });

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

namespace lcdsim {
namespace {

// Every output's name is looked at before the run: one that is a folder, or too long for its
// file system with its temporary beside it, would otherwise fail only when the run writes it.
struct OutputNameCase {
  const char *name;
  std::vector<std::string> folders;                        // made in the test's folder first
  std::vector<std::string> entries;                        // written into out/
  std::vector<std::pair<std::string, std::string>> named;  // (option, path in the folder)
  std::string error;  // after "lcdsim: cannot write $DIR/", or "" for none
};

void PrintTo(const OutputNameCase &c, std::ostream *os) {
  *os << c.name;
}

class OutputNameTest : public ::testing::TestWithParam<OutputNameCase> {};

TEST_P(OutputNameTest, FoundBeforeTheRun) {
  const OutputNameCase &c = GetParam();
  TempDir dir;
  std::filesystem::create_directory(dir / "out");
  std::filesystem::create_directory(dir / "elsewhere");
  std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "folder-link");
  for (const std::string &f : c.folders) std::filesystem::create_directories(dir / f);
  RunOutputs outputs;
  outputs.dir = dir / "out";
  outputs.entries = c.entries;
  // DEEP: a path of PATH_MAX - 10 bytes, folders of one letter.
  std::string deep = dir / "";
  while (deep.size() < PATH_MAX - 11) deep += "d/";
  deep.resize(PATH_MAX - 11);
  deep += "t";
  const auto in_dir = [&](std::string path) {
    return path.rfind("DEEP", 0) == 0 ? deep + path.substr(4) : dir / path;
  };
  for (const auto &[option, path] : c.named) outputs.named.emplace_back(option, in_dir(path));
  EXPECT_EQ(check_output_names(outputs),
            c.error.empty() ? "" : "lcdsim: cannot write " + in_dir(c.error));
}

const std::string kTooLong = ": File name too long";
const std::string kFolder = ": Is a directory";

const OutputNameCase kOutputNames[] = {
    {"NothingInTheWay", {}, {"final.png", "report.json", "a.png"}, {{"--trace", "t.vcd"}}, ""},
    {"FolderAsAnEntry",
     {"out/final.png"},
     {"final.png", "report.json"},
     {},
     "out/final.png" + kFolder},
    {"FolderAsAFrame", {"out/frame-004.png"}, {"final.png"}, {}, "out/frame-004.png" + kFolder},
    {"FolderAsAnExpectationsDiff",
     {"out/expect-1.5.diff.png"},
     {},
     {},
     "out/expect-1.5.diff.png" + kFolder},
    // Names the run never writes may be folders.
    {"FolderOfAnotherName", {"out/frame-x.png", "out/final-lit.png"}, {"final.png"}, {}, ""},
    {"FolderAsTheTrace", {"t.vcd"}, {}, {{"--trace", "t.vcd"}}, "t.vcd" + kFolder},
    {"FolderAsTheBusLog", {"bus.txt"}, {}, {{"--bus-log", "bus.txt"}}, "bus.txt" + kFolder},
    // A link there is replaced, never followed.
    {"LinkToAFolder", {}, {}, {{"--trace", "folder-link"}}, ""},
    {"LongestName", {}, {std::string(251, 's') + ".png"}, {{"--trace", std::string(255, 't')}}, ""},
    {"EntryNameTooLong",
     {},
     {std::string(252, 's') + ".png"},
     {},
     "out/" + std::string(252, 's') + ".png" + kTooLong},
    {"NamedTooLong",
     {},
     {},
     {{"--bus-log", std::string(256, 'b')}},
     std::string(256, 'b') + kTooLong},
    // A path that fits, but not with its temporary beside it: the limit is the whole path's.
    {"PathTooLongWithItsTemporary", {}, {}, {{"--trace", "DEEP"}}, "DEEP" + kTooLong},
};

INSTANTIATE_TEST_SUITE_P(Outputs, OutputNameTest, ::testing::ValuesIn(kOutputNames),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lcdsim
