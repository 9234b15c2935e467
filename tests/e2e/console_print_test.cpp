// A firmware's console as lcdsim passes it on: its line ends as the SDK's stdio sends them, text
// printed at time 0 seen by a script's wait, and a printf half a gigabyte wide streamed whole.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "report_field.h"
#include "temp_dir.h"

namespace {

using testsupport::read_text;
using testsupport::TempDir;
using testsupport::write_text;

struct Printed {
  int status = -1;
  std::string err;
};

Printed console_print(const TempDir &dir, const std::string &script, const std::string &args = "") {
  write_text(dir / "keys.txt", script);
  const std::string cmd = std::string(CONSOLE_PRINT_PATH) + " --keys " + (dir / "keys.txt") + " " +
                          args + " > " + (dir / "out") + " 2> " + (dir / "err");
  const int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(dir / "err")};
}

// The firmware prints "ready at zero\n" before its first call that moves time: a wait from the
// start sees it, and the lines after it count from time 0.
TEST(ConsolePrint, WaitSeesTextPrintedAtTimeZero) {
  const TempDir dir;
  const Printed r = console_print(dir,
                                  "wait ready at zero 0.05\n"
                                  "0.01 type e\n"
                                  "0.02 expect end\n",
                                  "--until 0.05 --out " + (dir / "o"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_text(dir / "out"), "ready at zero\r\n\r\nend\r\n");
  EXPECT_EQ(testsupport::report_field(read_text(dir / "o/report.json"), "console"),
            "ready at zero\\r\\n\\r\\nend\\r\\n");
}

TEST(ConsolePrint, TranslationTurnedOffForALine) {
  const TempDir dir;
  const Printed r = console_print(dir, "0.01 type r\n0.02 type e\n", "--until 0.05");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_text(dir / "out"), "ready at zero\r\nraw\n\r\nend\r\n");
}

// printf("%*d", 500000000, 1): all of it on standard output, and lcdsim never near the half
// gigabyte in memory (it used to hold the text whole, twice over).
TEST(ConsolePrint, HalfAGigabyteWidePrintfIsStreamedWhole) {
  const TempDir dir;
  write_text(dir / "keys.txt", "0.01 type w\n0.02 type e\n");
  const std::string cmd = "exec " + std::string(CONSOLE_PRINT_PATH) + " --until 0.05 --keys " +
                          (dir / "keys.txt") + " --out " + (dir / "o") + " 2> " + (dir / "err");
  FILE *out = ::popen(cmd.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::uint64_t bytes = 0, spaces = 0;
  std::string head, tail;
  static char block[1 << 16];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, out)) > 0;) {
    if (head.size() < 15) head.append(block, std::min<std::size_t>(n, 15 - head.size()));
    for (std::size_t i = 0; i < n; ++i) spaces += block[i] == ' ';
    tail = n >= 8 ? std::string(block + n - 8, 8) : (tail + std::string(block, n));
    if (tail.size() > 8) tail.erase(0, tail.size() - 8);
    bytes += n;
  }
  const int raw = ::pclose(out);
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0) << read_text(dir / "err");
  EXPECT_EQ(bytes, 15u + 500'000'000u + 7u);
  EXPECT_EQ(head, "ready at zero\r\n");
  EXPECT_EQ(spaces, 2u + 499'999'999u);  // "ready at zero" has two
  EXPECT_EQ(tail, "1\r\nend\r\n");
  const std::string report = read_text(dir / "o/report.json");
  EXPECT_EQ(testsupport::report_field(report, "end"), "until") << report;
  // Peak resident size of lcdsim (the only child waited for): tens of MiB even with the
  // sanitizers, where holding the text whole takes over 500.
  rusage usage{};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 256 * 1024) << "KiB";
}

}  // namespace
