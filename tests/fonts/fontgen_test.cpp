// The font generator: it reproduces the committed tables byte for byte, and on bad input it
// stops with one clear line and leaves no partial file behind.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

#ifdef FONTGEN_EXE
const char *const kFontgen = FONTGEN_EXE;
const char *const kFace = FONTGEN_FONT;
#else
const char *const kFontgen = nullptr;
const char *const kFace = nullptr;
#endif

struct ToolRun {
  int exit_code;       // -1 if the tool did not exit normally
  std::string errors;  // what it wrote to stderr
};

std::string shell_quote(const std::string &text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

ToolRun run_fontgen(const std::vector<std::string> &args) {
  std::string command = shell_quote(kFontgen);
  for (const std::string &arg : args) command += " " + shell_quote(arg);
  command += " 2>&1 >/dev/null";
  ToolRun run{-1, ""};
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.errors.append(buffer, n);
  const int status = pclose(pipe);
  if (status != -1 && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string committed(const std::string &file_name) {
  return read_file(fs::path(FONTS_SOURCE_DIR) / file_name);
}

// Every file and folder under `root` with its content ("<dir>" for folders).
std::map<std::string, std::string> snapshot(const fs::path &root) {
  std::map<std::string, std::string> entries;
  for (const auto &entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    entries[name] = entry.is_directory() ? "<dir>" : read_file(entry.path());
  }
  return entries;
}

// Names the first line where two texts part, for a readable failure.
std::string first_difference(const std::string &expected, const std::string &actual) {
  std::istringstream a(expected);
  std::istringstream b(actual);
  std::string line_a;
  std::string line_b;
  for (int line = 1;; ++line) {
    const bool more_a = static_cast<bool>(std::getline(a, line_a));
    const bool more_b = static_cast<bool>(std::getline(b, line_b));
    if (!more_a && !more_b) return "same lines, different line ends";
    if (!more_a || !more_b || line_a != line_b) {
      return "line " + std::to_string(line) + ": committed \"" + (more_a ? line_a : "<end>") +
             "\", regenerated \"" + (more_b ? line_b : "<end>") + "\"";
    }
  }
}

class Fontgen : public testing::Test {
 protected:
  void SetUp() override {
    if (kFontgen == nullptr) GTEST_SKIP() << "fontgen was not built (FreeType not found)";
    std::string name = testing::TempDir() + "fontgen-test-XXXXXX";
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  static bool have_face() { return kFace != nullptr && fs::exists(kFace); }

  fs::path dir_;
};

TEST_F(Fontgen, RegeneratedSourcesMatchTheCommittedOnes) {
  if (!have_face()) GTEST_SKIP() << "no font file at " << (kFace ? kFace : "(none)");
  // A stale table in the way must be replaced, not appended to or kept.
  write_file(dir_ / "font16.cpp", "stale");

  const ToolRun run = run_fontgen({"--font", kFace, "--out-dir", dir_.string(), "--specimen",
                                   (dir_ / "specimen.png").string()});
  ASSERT_EQ(run.exit_code, 0) << run.errors;

  for (const char *file : {"font16.cpp", "font20.cpp"}) {
    const std::string expected = committed(file);
    const std::string actual = read_file(dir_ / file);
    ASSERT_FALSE(expected.empty()) << "no committed " << file;
    EXPECT_TRUE(actual == expected) << file << " differs from lib/Fonts/" << file << " at "
                                    << first_difference(expected, actual);
  }
  EXPECT_EQ(read_file(dir_ / "specimen.png").substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

  std::vector<std::string> names;
  for (const auto &[name, content] : snapshot(dir_)) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"font16.cpp", "font20.cpp", "specimen.png"}))
      << "temporary files left behind";
}

struct FailureCase {
  const char *name;
  // "@face" stands for the font file, "@dir" for the test's own folder.
  std::vector<std::string> args;
  void (*prepare)(const fs::path &dir);
  const char *message;  // expected in the error output, same substitutions
  bool one_line;        // the whole output is that one line
  bool needs_face;
  std::vector<std::string> complete;  // files the run writes in full before it fails
};

void PrintTo(const FailureCase &c, std::ostream *os) {
  *os << c.name;
}

void make_out_dir(const fs::path &dir) {
  fs::create_directory(dir / "out");
}

const FailureCase kFailures[] = {
    {"MissingFontFile",
     {"--font", "@dir/none.ttf", "--out-dir", "@dir"},
     nullptr,
     "fontgen: cannot read font file '@dir/none.ttf': No such file or directory",
     true,
     false,
     {}},
    {"FileThatIsNotAFont",
     {"--font", "@dir/bad.ttf", "--out-dir", "@dir"},
     [](const fs::path &dir) { write_file(dir / "bad.ttf", "not a font at all\n"); },
     "fontgen: '@dir/bad.ttf' is not a font FreeType can read",
     true,
     false,
     {}},
    {"OutDirMissing",
     {"--font", "@face", "--out-dir", "@dir/missing"},
     nullptr,
     "fontgen: cannot write '@dir/missing/font16.cpp': No such file or directory",
     true,
     true,
     {}},
    {"OutDirIsAFile",
     {"--font", "@face", "--out-dir", "@dir/plain"},
     [](const fs::path &dir) { write_file(dir / "plain", "keep me"); },
     "fontgen: cannot write '@dir/plain/font16.cpp': Not a directory",
     true,
     true,
     {}},
    {"TargetIsAFolderLeavesNoTemporaryFile",
     {"--font", "@face", "--out-dir", "@dir/out"},
     [](const fs::path &dir) {
       fs::create_directories(dir / "out/font16.cpp");
       write_file(dir / "out/font16.cpp/keep", "keep me");
     },
     "fontgen: cannot write '@dir/out/font16.cpp'",
     true,
     true,
     {}},
    {"SecondTargetUnwritableKeepsTheFirstWhole",
     {"--font", "@face", "--out-dir", "@dir/out"},
     [](const fs::path &dir) {
       fs::create_directories(dir / "out/font20.cpp");
       write_file(dir / "out/font20.cpp/keep", "keep me");
     },
     "fontgen: cannot write '@dir/out/font20.cpp'",
     true,
     true,
     {"out/font16.cpp"}},
    {"SpecimenUnwritable",
     {"--font", "@face", "--out-dir", "@dir/out", "--specimen", "@dir/none/specimen.png"},
     make_out_dir,
     "fontgen: cannot write '@dir/none/specimen.png': No such file or directory",
     true,
     true,
     {"out/font16.cpp", "out/font20.cpp"}},
    {"UnknownArgument",
     {"--font", "@face", "--out-dir", "@dir", "--size", "3"},
     nullptr,
     "fontgen: unknown argument '--size'",
     false,
     false,
     {}},
    {"OutDirNotGiven",
     {"--font", "@face"},
     nullptr,
     "fontgen: --out-dir is required",
     false,
     false,
     {}},
    {"FontNotGiven",
     {"--out-dir", "@dir"},
     nullptr,
     "fontgen: --font is required",
     false,
     false,
     {}},
    {"OptionWithoutValue",
     {"--out-dir", "@dir", "--font"},
     nullptr,
     "fontgen: --font needs a value",
     false,
     false,
     {}},
};

class FontgenFailure : public Fontgen, public testing::WithParamInterface<FailureCase> {
 protected:
  std::string expand(std::string text) const {
    for (size_t at; (at = text.find("@dir")) != std::string::npos;) {
      text.replace(at, 4, dir_.string());
    }
    for (size_t at; (at = text.find("@face")) != std::string::npos;) {
      text.replace(at, 5, kFace != nullptr ? kFace : "");
    }
    return text;
  }
};

TEST_P(FontgenFailure, StopsWithExitTwoAndWritesNothingPartial) {
  const FailureCase &c = GetParam();
  if (c.needs_face && !have_face()) GTEST_SKIP() << "no font file";
  if (c.prepare != nullptr) c.prepare(dir_);
  std::map<std::string, std::string> expected = snapshot(dir_);
  for (const std::string &file : c.complete) {
    expected[file] = committed(fs::path(file).filename().string());
  }

  std::vector<std::string> args;
  for (const std::string &arg : c.args) args.push_back(expand(arg));
  const ToolRun run = run_fontgen(args);

  EXPECT_EQ(run.exit_code, 2) << run.errors;
  const std::string message = expand(c.message);
  EXPECT_NE(run.errors.find(message), std::string::npos) << "expected \"" << message << "\" in:\n"
                                                         << run.errors;
  if (c.one_line) {
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
  }
  EXPECT_EQ(snapshot(dir_), expected) << "files other than the complete ones changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, FontgenFailure, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<FailureCase> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
