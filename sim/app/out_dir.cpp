#include "out_dir.h"

#include <filesystem>
#include <system_error>

#include "quote.h"

namespace lcdsim {

namespace {

bool starts_ends(std::string_view name, std::string_view head, std::string_view tail) {
  return name.size() >= head.size() + tail.size() && name.substr(0, head.size()) == head &&
         name.substr(name.size() - tail.size()) == tail;
}

}  // namespace

bool is_run_output(std::string_view name) {
  return name == "report.json" || starts_ends(name, "frame-", ".png") ||
         starts_ends(name, "snap-", ".png") || starts_ends(name, "final", ".png");
}

std::string remove_earlier_outputs(const std::string &dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!is_run_output(name)) continue;
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec) || it->is_symlink(type_ec)) continue;
    std::error_code remove_ec;
    if (!fs::remove(it->path(), remove_ec) && remove_ec) {
      return "lcdsim: cannot remove " + escaped(it->path().string()) + ": " + remove_ec.message();
    }
  }
  if (ec) return "lcdsim: cannot list folder " + escaped(dir) + ": " + ec.message();
  return "";
}

}  // namespace lcdsim
