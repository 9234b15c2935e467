// The start of each option's help line, from lcdsim's table of options: the tests of the help
// text and of the program's --help walk the same table the parser reads.
#pragma once

#include <string>
#include <vector>

#include "option_table.h"

namespace testsupport {

inline std::vector<std::string> lcdsim_option_lines() {
  std::vector<std::string> lines;
  for (const lcdsim::OptionSpec &spec : lcdsim::option_table()) {
    std::string line = "\n  ";
    if (!spec.alias.empty()) line += std::string(spec.alias) + ", ";
    lines.push_back(line + std::string(spec.name) + " ");
  }
  return lines;
}

}  // namespace testsupport
