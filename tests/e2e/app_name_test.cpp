// Each app built with lcd_board_add_firmware says who it is, in --version and in report.json:
// the executable's name (HOST_NAME, else NAME) and VERSION (else the project's), the demo as
// lcdsim itself. The name is the build's, not the file's: a renamed copy says the same.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <string>

#include "report_field.h"
#include "temp_dir.h"

namespace {

using testsupport::read_text;
using testsupport::report_field;
using testsupport::TempDir;

struct Ran {
  int status = -1;
  std::string out, err;
};

Ran run(const std::string &program, const std::string &args, const TempDir &dir) {
  const std::string command = "'" + program + "' " + args + " >'" + (dir / "stdout") + "' 2>'" +
                              (dir / "stderr") + "' </dev/null";
  const int raw = std::system(command.c_str());
  return Ran{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(dir / "stdout"),
             read_text(dir / "stderr")};
}

const std::string kVersion = PROJECT_VERSION_TEXT;

struct AppCase {
  const char *name;
  const char *path;
  std::string version;  // what --version prints
  std::string app;      // report.json's app, as written
};

void PrintTo(const AppCase &c, std::ostream *os) {
  *os << c.name;
}

class AppNameTest : public ::testing::TestWithParam<AppCase> {};

TEST_P(AppNameTest, VersionAndReportNameTheApp) {
  const AppCase &c = GetParam();
  const TempDir dir;
  const Ran version = run(c.path, "--version", dir);
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, c.version);

  // Under another file name --help follows the file, as a command's usage does; the app stays.
  const std::string renamed = dir / "renamed";
  ASSERT_EQ(symlink(c.path, renamed.c_str()), 0);
  EXPECT_EQ(run(renamed, "--version", dir).out, c.version);
  EXPECT_EQ(run(renamed, "--help", dir).out.rfind("Usage: renamed [options]\n", 0), 0u);

  const Ran report_run = run(renamed, "--until 0.05 --out '" + (dir / "out") + "'", dir);
  ASSERT_EQ(report_run.status, 0) << report_run.err;
  const std::string report = read_text(dir / "out/report.json");
  EXPECT_EQ(report_field(report, "app"), c.app) << report;
  EXPECT_EQ(report_field(report, "firmware"), "renamed") << report;
}

const AppCase kApps[] = {
    {"DemoIsLcdsim", LCDSIM_PATH, "lcdsim " + kVersion + "\n",
     R"({"name": "lcdsim", "version": ")" + kVersion + R"("})"},
    {"SnakeOfTheProjectsVersion", SNAKE_PATH, "snake " + kVersion + " (lcdsim " + kVersion + ")\n",
     R"({"name": "snake", "version": ")" + kVersion + R"("})"},
    {"HostNameAndVersionGiven", NAMED_ECHO_PATH,
     "echo-2 2.0 \"rc\" \\1 (lcdsim " + kVersion + ")\n",
     R"({"name": "echo-2", "version": "2.0 \"rc\" \\1"})"},
};

INSTANTIATE_TEST_SUITE_P(Apps, AppNameTest, ::testing::ValuesIn(kApps),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
