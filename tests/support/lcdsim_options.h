// Every option of lcdsim, as its help lists them: one list for the tests of the help text and
// of the program's --help, so that a new option is added to both at once.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The start of each option's help line.
inline std::vector<std::string> lcdsim_option_lines() {
  std::vector<std::string> lines;
  for (const char *option :
       {"--until",       "--hold",       "--keys",        "--out",     "--snapshot-at",
        "--expect-text", "--fail-text",  "--expect-png",  "--bus-log", "--console-pty",
        "--trace",       "--trace-from", "--trace-until", "--heap",    "--malloc-returns-null",
        "--realtime",    "--speed",      "--progress",    "--window",  "--keep-open",
        "--scale",       "--verbose"}) {
    lines.push_back("\n  " + std::string(option) + " ");
  }
  lines.push_back("\n  -h, --help ");
  return lines;
}

}  // namespace testsupport
