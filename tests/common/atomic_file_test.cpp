#include "atomic_file.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sched.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace hostio {
namespace {

using testsupport::read_text;
using testsupport::TempDir;
using testsupport::write_text;
namespace fs = std::filesystem;

const std::string kOld = "old content: must survive a failed write";

// The folder holds a finished report.json and a plain file; writes that fail must leave both as
// they were and leave no temporary behind.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_text(dir_ / "report.json", kOld);
    write_text(dir_ / "file.txt", "plain");
    before_ = dir_.names();
  }
  void expect_folder_unchanged() {
    EXPECT_EQ(dir_.names(), before_);
    EXPECT_EQ(read_text(dir_ / "report.json"), kOld);
    EXPECT_EQ(read_text(dir_ / "file.txt"), "plain");
  }
  TempDir dir_;
  std::vector<std::string> before_;
};

TEST_F(FilesTest, WriteCreatesTheFileAndLeavesNoTemporary) {
  std::string data = "frame\n";
  data += std::string(1, '\0') + std::string(100000, '\xab');  // binary, larger than one write
  EXPECT_EQ(write_file_atomic(dir_ / "frame-001.png", data), "");
  EXPECT_EQ(read_text(dir_ / "frame-001.png"), data);
  std::vector<std::string> want = before_;
  want.push_back("frame-001.png");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(dir_.names(), want);
}

// A name as long as a file system allows has a temporary that fits too: its name is shortened.
TEST_F(FilesTest, LongestNameIsWritten) {
  const std::string name(255, 'n');
  AtomicFile file(dir_ / name);
  EXPECT_EQ(file.error(), "");
  EXPECT_TRUE(file.write("long"));
  EXPECT_EQ(file.commit(), "");
  EXPECT_EQ(read_text(dir_ / name), "long");
  std::vector<std::string> want = before_;
  want.push_back(name);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(dir_.names(), want);
}

TEST_F(FilesTest, WriteReplacesAnExistingFile) {
  EXPECT_EQ(write_file_atomic(dir_ / "report.json", "{}\n"), "");
  EXPECT_EQ(read_text(dir_ / "report.json"), "{}\n");
  EXPECT_EQ(dir_.names(), before_);
}

TEST_F(FilesTest, EmptyDataGivesAnEmptyFile) {
  EXPECT_EQ(write_file_atomic(dir_ / "report.json", ""), "");
  EXPECT_TRUE(fs::exists(dir_ / "report.json"));
  EXPECT_EQ(read_text(dir_ / "report.json"), "");
}

TEST_F(FilesTest, RelativePathWritesInTheWorkingFolder) {
  fs::path previous = fs::current_path();
  fs::current_path(dir_.path());
  std::string error = write_file_atomic("final.png", "png");
  fs::current_path(previous);
  EXPECT_EQ(error, "");
  EXPECT_EQ(read_text(dir_ / "final.png"), "png");
}

struct FailCase {
  const char *name;
  std::string path;  // under the test folder
  const char *reason;
};

void PrintTo(const FailCase &c, std::ostream *os) {
  *os << c.name;
}

class FailingWriteTest : public FilesTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FailingWriteTest, ReportsPathAndReasonAndTouchesNothing) {
  const FailCase &c = GetParam();
  const std::string path = dir_ / c.path;
  const std::string error = write_file_atomic(path, "new data");
  EXPECT_EQ(error, "cannot write " + path + ": " + c.reason);
  expect_folder_unchanged();
}

const FailCase kFailures[] = {
    {"UnderARegularFile", "file.txt/x", "Not a directory"},
    {"DeepUnderARegularFile", "file.txt/a/b.png", "Not a directory"},
    {"MissingFolder", "no-such-folder/report.json", "No such file or directory"},
    {"TargetIsThisFolder", ".", "Is a directory"},
    {"TrailingSlash", "report.json/", "Is a directory"},
};

// Callers that word their own messages get the cause alone, the same for every way of failing.
TEST_P(FailingWriteTest, AtomicFileGivesTheReasonAlone) {
  const FailCase &c = GetParam();
  AtomicFile file(dir_ / c.path);
  file.write("new data");
  EXPECT_NE(file.commit(), "");
  EXPECT_EQ(file.reason(), c.reason);
  expect_folder_unchanged();
}

INSTANTIATE_TEST_SUITE_P(Files, FailingWriteTest, ::testing::ValuesIn(kFailures),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FilesTest, SyncedWriteReplacesTheFile) {
  const std::string data(70000, '\x5a');
  EXPECT_EQ(write_file_atomic(dir_ / "report.json", data, Sync::data), "");
  EXPECT_EQ(read_text(dir_ / "report.json"), data);
  EXPECT_EQ(dir_.names(), before_);
}

// A temporary is private until renamed; the result must be an ordinary file all the same.
TEST_F(FilesTest, WrittenFileHasTheUsualPermissions) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  for (Sync sync : {Sync::none, Sync::data}) {
    const std::string path = dir_ / "out.cpp";
    ASSERT_EQ(write_file_atomic(path, "x", sync), "");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  }
}

TEST_F(FilesTest, FinishedFileRefusesWritesAndStillCommits) {
  AtomicFile file(dir_ / "report.json");
  EXPECT_TRUE(file.write("new"));
  EXPECT_EQ(file.finish(), "");
  EXPECT_FALSE(file.write("late"));
  EXPECT_EQ(read_text(dir_ / "report.json"), kOld);
  EXPECT_EQ(file.commit(), "");
  EXPECT_EQ(read_text(dir_ / "report.json"), "new");
  EXPECT_EQ(dir_.names(), before_);
}

struct GroupCase {
  const char *name;
  std::vector<std::pair<std::string, std::string>> files;  // paths under the test folder
  std::string failing;                                     // "" if all must succeed
  const char *reason;
  // The folder's names and the contents of report.json afterwards.
  std::vector<std::string> names;
  std::string report;
};

void PrintTo(const GroupCase &c, std::ostream *os) {
  *os << c.name;
}

class GroupWriteTest : public FilesTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(GroupWriteTest, ReplacesAllOrReportsTheFirstFailure) {
  const GroupCase &c = GetParam();
  fs::create_directory(dir_ / "folder");
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto &[path, data] : c.files) files.emplace_back(dir_ / path, data);
  const std::string error = write_files_atomic(files);
  if (c.failing.empty()) {
    EXPECT_EQ(error, "");
    for (const auto &[path, data] : files) EXPECT_EQ(read_text(path), data) << path;
  } else {
    EXPECT_EQ(error, "cannot write " + (dir_ / c.failing) + ": " + c.reason);
  }
  EXPECT_EQ(dir_.names(), c.names);
  EXPECT_EQ(read_text(dir_ / "report.json"), c.report);
  EXPECT_EQ(read_text(dir_ / "file.txt"), "plain");
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
}

const GroupCase kGroups[] = {
    {"BothWritten",
     {{"report.json", "{}"}, {"new.h", "int x;"}},
     "",
     "",
     {"file.txt", "folder", "new.h", "report.json"},
     "{}"},
    {"NothingToWrite", {}, "", "", {"file.txt", "folder", "report.json"}, kOld},
    {"SecondUnwritableKeepsTheFirstTarget",
     {{"report.json", "{}"}, {"missing/new.h", "int x;"}},
     "missing/new.h",
     "No such file or directory",
     {"file.txt", "folder", "report.json"},
     kOld},
    {"FirstUnwritableWritesNothing",
     {{"file.txt/a.cpp", "a"}, {"new.h", "int x;"}},
     "file.txt/a.cpp",
     "Not a directory",
     {"file.txt", "folder", "report.json"},
     kOld},
    // The rename over a folder fails only once the earlier target has been replaced.
    {"RenameOverAFolderLeavesNoTemporary",
     {{"report.json", "{}"}, {"folder", "x"}},
     "folder",
     "Is a directory",
     {"file.txt", "folder", "report.json"},
     "{}"},
};

INSTANTIATE_TEST_SUITE_P(Files, GroupWriteTest, ::testing::ValuesIn(kGroups),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FilesTest, EmptyPathIsRefused) {
  EXPECT_EQ(write_file_atomic("", "x"), "cannot write a file with an empty name");
  expect_folder_unchanged();
}

// Rename cannot put a file over a folder: the temporary must go, the folder and its contents stay.
TEST_F(FilesTest, TargetThatIsAFolderIsLeftAsItWas) {
  fs::create_directory(dir_ / "out");
  write_text(dir_ / "out/keep", "sentinel");
  before_ = dir_.names();
  const std::string error = write_file_atomic(dir_ / "out", "new data");
  EXPECT_NE(error.find("cannot write " + (dir_ / "out") + ": "), std::string::npos) << error;
  expect_folder_unchanged();
  EXPECT_EQ(read_text(dir_ / "out/keep"), "sentinel");
}

TEST_F(FilesTest, AtomicFileDroppedWithoutCommitLeavesTheOldFile) {
  {
    AtomicFile file(dir_ / "report.json");
    EXPECT_EQ(file.error(), "");
    EXPECT_TRUE(file.write("half of a new report"));
    // Until the commit the old file is what readers see.
    EXPECT_EQ(read_text(dir_ / "report.json"), kOld);
  }
  expect_folder_unchanged();
}

TEST_F(FilesTest, AtomicFileCommitsInPiecesOnce) {
  AtomicFile file(dir_ / "trace.vcd");
  EXPECT_TRUE(file.write("$timescale 1 ns $end\n"));
  EXPECT_TRUE(file.write("#0\n"));
  EXPECT_FALSE(fs::exists(dir_ / "trace.vcd"));
  EXPECT_EQ(file.commit(), "");
  EXPECT_EQ(read_text(dir_ / "trace.vcd"), "$timescale 1 ns $end\n#0\n");
  EXPECT_EQ(file.commit(), "");
  EXPECT_FALSE(file.write("late"));
  EXPECT_EQ(read_text(dir_ / "trace.vcd"), "$timescale 1 ns $end\n#0\n");
}

TEST_F(FilesTest, AtomicFileThatCannotStartRefusesWrites) {
  AtomicFile file(dir_ / "file.txt/trace.vcd");
  EXPECT_EQ(file.error(), "cannot write " + (dir_ / "file.txt/trace.vcd") + ": Not a directory");
  EXPECT_FALSE(file.write("x"));
  EXPECT_EQ(file.commit(), file.error());
  expect_folder_unchanged();
}

TEST_F(FilesTest, EnsureDirectoryCreatesParentsAndLeavesNoProbe) {
  const std::string out = dir_ / "runs/2024/out";
  EXPECT_EQ(ensure_directory(out), "");
  EXPECT_TRUE(fs::is_directory(out));
  EXPECT_TRUE(fs::is_empty(out));
  // Already there (also written with a trailing slash and a doubled one): fine, still empty.
  EXPECT_EQ(ensure_directory(out), "");
  EXPECT_EQ(ensure_directory(out + "/"), "");
  EXPECT_EQ(ensure_directory(dir_ / "runs//2024/out"), "");
  EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(FilesTest, EnsureDirectoryRelativePath) {
  fs::path previous = fs::current_path();
  fs::current_path(dir_.path());
  std::string error = ensure_directory("a/b");
  fs::current_path(previous);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(fs::is_directory(dir_ / "a/b"));
}

TEST_F(FilesTest, EnsureDirectoryRefusals) {
  struct Case {
    std::string dir;
    std::string error;
  } cases[] = {
      {dir_ / "file.txt", "cannot use folder " + (dir_ / "file.txt") + ": Not a directory"},
      {dir_ / "file.txt/out",
       "cannot create folder " + (dir_ / "file.txt/out") + ": Not a directory"},
      {dir_ / "file.txt/a/b",
       "cannot create folder " + (dir_ / "file.txt/a") + ": Not a directory"},
      {"", "cannot create an output folder with an empty name"},
  };
  for (const Case &c : cases) EXPECT_EQ(ensure_directory(c.dir), c.error) << c.dir;
  expect_folder_unchanged();
}

// Renaming over a device node, FIFO or terminal would replace the node itself (as root, the
// real /dev/null) with a regular file: such targets, when the user names them, are written in
// place, also through a link (--trace /dev/stdout is a link to the standard output's node).
struct NamedFifoCase {
  const char *name;
  bool through_link;
};

void PrintTo(const NamedFifoCase &c, std::ostream *os) {
  *os << c.name;
}

class NamedFifoTest : public FilesTest, public ::testing::WithParamInterface<NamedFifoCase> {};

TEST_P(NamedFifoTest, IsWrittenInPlaceNotReplaced) {
  const std::string fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string target = GetParam().through_link ? dir_ / "trace.vcd" : fifo;
  if (GetParam().through_link) {
    ASSERT_EQ(::symlink("pipe", target.c_str()), 0);
  }
  before_ = dir_.names();
  // The reader is open first, so the writer's open does not wait for one.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(write_file_atomic(target, "through the pipe\n"), "");
  char got[64] = {};
  const ssize_t n = ::read(reader, got, sizeof got);
  ::close(reader);
  EXPECT_EQ(std::string(got, n > 0 ? static_cast<std::size_t>(n) : 0), "through the pipe\n");
  struct stat info {};
  ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  ASSERT_EQ(::lstat(target.c_str(), &info), 0);
  EXPECT_EQ(S_ISLNK(info.st_mode), GetParam().through_link);
  expect_folder_unchanged();  // no temporary beside it
}

INSTANTIATE_TEST_SUITE_P(Targets, NamedFifoTest,
                         ::testing::Values(NamedFifoCase{"FifoItself", false},
                                           NamedFifoCase{"LinkToAFifo", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A FIFO written in place never holds the writer past its interrupt, whether nobody reads what
// is written or no reader has opened it yet; with a reader, however slow, every byte arrives.
struct StuckFifoCase {
  const char *name;
  bool reader_open;  // a reader holds it open but never reads
  std::size_t bytes;
  const char *why;
};

void PrintTo(const StuckFifoCase &c, std::ostream *os) {
  *os << c.name;
}

class StuckFifoTest : public FilesTest, public ::testing::WithParamInterface<StuckFifoCase> {};

TEST_P(StuckFifoTest, IsGivenUpAtTheInterrupt) {
  const StuckFifoCase &c = GetParam();
  const std::string fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  before_ = dir_.names();
  const int reader = c.reader_open ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
  int asked = 0;
  const auto started = std::chrono::steady_clock::now();
  {
    AtomicFile file(fifo, Sync::none, Target::named, [&asked] { return ++asked > 3; });
    EXPECT_FALSE(file.write(std::string(c.bytes, 'x')));
    EXPECT_TRUE(file.interrupted());
    EXPECT_EQ(file.error(), "stopped writing " + fifo + ": " + c.why);
    EXPECT_EQ(file.commit(), file.error());
  }
  // Three looks of at most 50 ms each, then the interrupt.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  if (reader >= 0) ::close(reader);
  expect_folder_unchanged();
}

INSTANTIATE_TEST_SUITE_P(
    Targets, StuckFifoTest,
    ::testing::Values(StuckFifoCase{"NobodyReads", true, 1 << 20, "nothing read it"},
                      StuckFifoCase{"NoReaderYet", false, 10, "no reader opened it"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FilesTest, FifoReadSlowlyGetsEveryByte) {
  const std::string fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string data(1 << 20, 'y');
  // The reader comes late and reads in small pieces: the writer waits for it each time.
  std::future<std::string> got = std::async(std::launch::async, [&fifo] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int fd = ::open(fifo.c_str(), O_RDONLY);
    std::string text;
    char piece[4096];
    for (ssize_t n; (n = ::read(fd, piece, sizeof piece)) > 0;) {
      text.append(piece, static_cast<std::size_t>(n));
      if (text.size() % (256 * 1024) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    ::close(fd);
    return text;
  });
  {
    AtomicFile file(fifo, Sync::none, Target::named, [] { return false; });
    EXPECT_TRUE(file.write(data));
    EXPECT_EQ(file.commit(), "");
    EXPECT_FALSE(file.interrupted());
  }
  EXPECT_EQ(got.get(), data);
}

TEST_F(FilesTest, DeviceNodeTargetIsWrittenInPlaceNotReplaced) {
  // A private node with /dev/null's numbers, so a regression cannot break the machine's own.
  const std::string node = dir_ / "null";
  if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
    GTEST_SKIP() << "cannot create a device node here (" << std::strerror(errno)
                 << "); needs root or CAP_MKNOD";
  }
  before_ = dir_.names();
  EXPECT_EQ(write_file_atomic(node, "discarded"), "");
  AtomicFile file(node);
  EXPECT_TRUE(file.write("in pieces"));
  EXPECT_EQ(file.commit(), "");
  struct stat info {};
  ASSERT_EQ(::stat(node.c_str(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_EQ(info.st_rdev, ::makedev(1, 3));
  expect_folder_unchanged();
}

// What already has the name of a file the program writes into its own folder. Outside the
// folder sit a file and a FIFO with no reader, which such a name might be made to lead to.
struct EntryCase {
  const char *name;
  enum class Kind { none, file, link_to_file, link_to_fifo, dangling_link, fifo, link_to_null };
  Kind kind;
};

void PrintTo(const EntryCase &c, std::ostream *os) {
  *os << c.name;
}

class EntryTargetTest : public ::testing::TestWithParam<EntryCase> {
 protected:
  TempDir outside_;
  TempDir folder_;
};

// Whatever is there is an entry like any other: replaced by a regular file with the data, never
// opened, so the data never reaches what a link points to and a FIFO cannot hold the write.
TEST_P(EntryTargetTest, IsReplacedNeverWrittenThrough) {
  using Kind = EntryCase::Kind;
  const EntryCase &c = GetParam();
  const std::string file = outside_ / "precious.txt";
  const std::string fifo = outside_ / "fifo";
  write_text(file, kOld);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string path = folder_ / "report.json";
  switch (c.kind) {
    case Kind::none:
      break;
    case Kind::file:
      write_text(path, kOld);
      break;
    case Kind::link_to_file:
      ASSERT_EQ(::symlink(file.c_str(), path.c_str()), 0);
      break;
    case Kind::link_to_fifo:
      ASSERT_EQ(::symlink(fifo.c_str(), path.c_str()), 0);
      break;
    case Kind::dangling_link:
      ASSERT_EQ(::symlink((outside_ / "missing").c_str(), path.c_str()), 0);
      break;
    case Kind::fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
    case Kind::link_to_null:
      ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0);
      break;
  }
  // On another thread: opening a FIFO with no reader would wait for ever. Past the time limit
  // a reader is opened to let the write go on, and the test fails.
  auto write = std::async(std::launch::async, [&path] {
    return write_file_atomic(path, "new report\n", Sync::none, Target::entry);
  });
  if (write.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "the write opened a FIFO and waited for a reader";
    for (const std::string &f : {fifo, path}) ::close(::open(f.c_str(), O_RDONLY | O_NONBLOCK));
  }
  EXPECT_EQ(write.get(), "");
  struct stat info {};
  ASSERT_EQ(::lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(read_text(path), "new report\n");
  EXPECT_EQ(folder_.names(), std::vector<std::string>{"report.json"});  // no temporary left
  EXPECT_EQ(read_text(file), kOld);
  ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(outside_.names(), (std::vector<std::string>{"fifo", "precious.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, EntryTargetTest,
    ::testing::Values(EntryCase{"Nothing", EntryCase::Kind::none},
                      EntryCase{"RegularFile", EntryCase::Kind::file},
                      EntryCase{"LinkToAFileOutside", EntryCase::Kind::link_to_file},
                      EntryCase{"LinkToAFifoWithNoReader", EntryCase::Kind::link_to_fifo},
                      EntryCase{"DanglingLink", EntryCase::Kind::dangling_link},
                      EntryCase{"FifoInTheFolder", EntryCase::Kind::fifo},
                      EntryCase{"LinkToDevNull", EntryCase::Kind::link_to_null}),
    [](const auto &info) { return std::string(info.param.name); });

// The program's own entry is refused up front when it is a folder, as the rename would refuse it.
TEST_F(FilesTest, EntryThatIsAFolderIsRefused) {
  ASSERT_TRUE(fs::create_directory(dir_ / "final.png"));
  before_ = dir_.names();
  EXPECT_EQ(write_file_atomic(dir_ / "final.png", "png", Sync::none, Target::entry),
            "cannot write " + (dir_ / "final.png") + ": Is a directory");
  expect_folder_unchanged();
}

TEST_F(FilesTest, FullDeviceGivesOneLineWithPathAndReason) {
  EXPECT_EQ(write_file_atomic("/dev/full", "x"), "cannot write /dev/full: No space left on device");
}

// A full file system: the write fails, the old file stays, and no temporary is left. Needs a
// small tmpfs, mounted in a private mount namespace in a child process.
TEST_F(FilesTest, FullFileSystemLeavesTheOldFileAndNoTemporary) {
  const std::string small = dir_ / "small";
  fs::create_directory(small);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
      ::_exit(77);
    }
    write_text(small + "/report.json", kOld);
    const std::string error = write_file_atomic(small + "/report.json", std::string(1 << 20, 'x'));
    const bool ok = error == "cannot write " + small + "/report.json: No space left on device" &&
                    read_text(small + "/report.json") == kOld &&
                    std::distance(fs::directory_iterator(small), fs::directory_iterator{}) == 1;
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs a private mount namespace and "
                    "CAP_SYS_ADMIN); the full-disk case is covered by /dev/full only";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0) << "wrong message, old file lost or a temporary left";
}

// Where lcdsim puts its output files: inside the folder, however the folder is spelt.
TEST(PathIn, JoinsWithOneSlash) {
  EXPECT_EQ(path_in("out", "final.png"), "out/final.png");
  EXPECT_EQ(path_in("out/", "final.png"), "out/final.png");
  EXPECT_EQ(path_in("/", "final.png"), "/final.png");
  EXPECT_EQ(path_in("", "final.png"), "final.png");
}

}  // namespace
}  // namespace hostio
