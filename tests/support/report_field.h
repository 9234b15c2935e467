// Reading one field of lcdsim's report.json as the tests look at it.
#pragma once

#include <cstddef>
#include <string>

namespace testsupport {

// The value of a top-level report field as its JSON text: a string without its quotes, a list
// with its brackets, a number as written; "<missing>" when the report has no such field.
inline std::string report_field(const std::string &report, const std::string &name) {
  const std::size_t at = report.find("\n  \"" + name + "\": ");
  if (at == std::string::npos) return "<missing>";
  std::size_t from = at + name.size() + 7;
  if (report[from] == '"') return report.substr(from + 1, report.find('"', from + 1) - from - 1);
  std::size_t end = report[from] == '[' ? report.find("\n  ]", from) + 4 : report.find(",\n", from);
  if (report.compare(from, 2, "[]") == 0) end = from + 2;
  return report.substr(from, end - from);
}

}  // namespace testsupport
