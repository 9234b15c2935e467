#include "out_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "atomic_file.h"
#include "png_encode.h"
#include "quote.h"

namespace lcdsim {

namespace {

bool starts_ends(std::string_view name, std::string_view head, std::string_view tail) {
  return name.size() >= head.size() + tail.size() && name.substr(0, head.size()) == head &&
         name.substr(name.size() - tail.size()) == tail;
}

// A report larger than this is not read for its listing: lcdsim's own stay far below it (the
// console in them is kept short), and the pattern still finds what a run always writes.
constexpr std::size_t kMaxReportBytes = std::size_t{64} << 20;

// Just enough JSON to find two lists in a report: "frames" (names) and "snapshots" (objects
// with a "file"). Anything else is stepped over; a malformed report yields what was found
// before the fault.
class ReportReader {
 public:
  explicit ReportReader(std::string_view text) : text_(text) {}

  std::vector<std::string> names() {
    std::vector<std::string> found;
    if (!peek('{')) return found;
    object(0, [&](const std::string &key) {
      if (key == "frames") return array(0, [&] { return string_into(found); });
      if (key == "snapshots") {
        return array(0, [&] {
          if (!peek('{')) return value(1);
          return object(1, [&](const std::string &field) {
            return field == "file" ? string_into(found) : value(2);
          });
        });
      }
      return value(1);
    });
    return found;
  }

 private:
  // Reports nest two levels; a deeper one is not lcdsim's.
  static constexpr int kMaxDepth = 16;

  void blank() {
    while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_]) != nullptr) ++at_;
  }
  bool peek(char c) {
    blank();
    return at_ < text_.size() && text_[at_] == c;
  }
  bool take(char c) {
    if (!peek(c)) return false;
    ++at_;
    return true;
  }

  template <typename Member>
  bool object(int depth, Member member) {
    if (depth > kMaxDepth || !take('{')) return false;
    if (take('}')) return true;
    do {
      std::optional<std::string> key = string();
      if (!key || !take(':') || !member(*key)) return false;
    } while (take(','));
    return take('}');
  }
  template <typename Element>
  bool array(int depth, Element element) {
    if (depth > kMaxDepth || !take('[')) return false;
    if (take(']')) return true;
    do {
      if (!element()) return false;
    } while (take(','));
    return take(']');
  }
  bool value(int depth) {
    if (peek('{')) return object(depth + 1, [&](const std::string &) { return value(depth + 1); });
    if (peek('[')) return array(depth + 1, [&] { return value(depth + 1); });
    if (peek('"')) return string().has_value();
    // A number, true, false or null: its characters up to the next delimiter.
    const std::size_t start = at_;
    while (at_ < text_.size() && std::strchr(",]} \t\r\n", text_[at_]) == nullptr) ++at_;
    return at_ > start;
  }
  bool string_into(std::vector<std::string> &found) {
    std::optional<std::string> s = string();
    if (s) found.push_back(std::move(*s));
    return s.has_value();
  }
  std::optional<std::string> string() {
    if (!take('"')) return std::nullopt;
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) break;
      const char e = text_[at_++];
      static constexpr char kEscapes[] = "\"\\/bfnrt";
      static constexpr char kMeanings[] = "\"\\/\b\f\n\r\t";
      const char *plain = std::strchr(kEscapes, e);
      if (plain != nullptr && e != '\0') {
        out += kMeanings[plain - kEscapes];
      } else if (e == 'u' && at_ + 4 <= text_.size()) {
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
          const char h = text_[at_++];
          const int lower = h | 0x20;
          const int digit = h >= '0' && h <= '9'           ? h - '0'
                            : lower >= 'a' && lower <= 'f' ? lower - 'a' + 10
                                                           : -1;
          if (digit < 0) return std::nullopt;
          code = code * 16 + static_cast<unsigned>(digit);
        }
        // As UTF-8; a surrogate half stands for itself, which no file of lcdsim's is named.
        if (code < 0x80) {
          out += static_cast<char>(code);
        } else if (code < 0x800) {
          out += static_cast<char>(0xC0 | code >> 6);
          out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
          out += static_cast<char>(0xE0 | code >> 12);
          out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
          out += static_cast<char>(0x80 | (code & 0x3F));
        }
      } else {
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

bool plain_entry(const std::string &name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

// The earlier run's report in dir, if there is a regular file of a sensible size.
std::string read_report(const std::string &dir) {
  const std::string path = hostio::path_in(dir, "report.json");
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::size_t>(info.st_size) > kMaxReportBytes) {
    return "";
  }
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool made_of(std::string_view text, std::string_view chars) {
  return !text.empty() && text.find_first_not_of(chars) == std::string_view::npos;
}

// frame-NNN.png and expect-T.diff.png: outputs whose numbers and times come with the run.
bool is_numbered_output(std::string_view name) {
  if (starts_ends(name, "frame-", ".png")) {
    return made_of(name.substr(6, name.size() - 10), "0123456789");
  }
  if (starts_ends(name, "expect-", ".diff.png")) {
    return made_of(name.substr(7, name.size() - 16), "0123456789.");
  }
  return false;
}

// What the temporary an output is written under first adds to its path, at most (see
// hostio::AtomicFile).
constexpr std::size_t kTemporaryRoom = 32;

// Why path cannot be written as an output: "" or "cannot write PATH: reason".
std::string output_path_problem(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const std::size_t name = slash == std::string::npos ? path.size() : path.size() - slash - 1;
  long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (name_max <= 0) name_max = NAME_MAX;
  long path_max = ::pathconf(folder.c_str(), _PC_PATH_MAX);
  if (path_max <= 0) path_max = PATH_MAX;
  if (name > static_cast<std::size_t>(name_max) ||
      path.size() + kTemporaryRoom >= static_cast<std::size_t>(path_max)) {
    return "cannot write " + path + ": " + std::strerror(ENAMETOOLONG);
  }
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return "cannot write " + path + ": " + std::strerror(EISDIR);
  }
  return "";
}

// The entries of dir with numbered outputs' names.
std::vector<std::string> numbered_outputs(const std::string &dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (is_numbered_output(name)) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

std::string check_output_names(const RunOutputs &outputs) {
  std::vector<std::string> paths;
  for (const auto &named : outputs.named) paths.push_back(named.second);
  if (!outputs.dir.empty()) {
    for (const std::string &name : outputs.entries)
      paths.push_back(hostio::path_in(outputs.dir, name));
    for (const std::string &name : numbered_outputs(outputs.dir)) {
      paths.push_back(hostio::path_in(outputs.dir, name));
    }
  }
  for (const std::string &path : paths) {
    if (const std::string problem = output_path_problem(path); !problem.empty()) {
      return "lcdsim: " + problem;
    }
  }
  return "";
}

std::optional<FileId> regular_file_id(const std::string &path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

std::vector<std::pair<FileId, std::string>> output_files(const RunOutputs &outputs) {
  std::vector<std::pair<FileId, std::string>> files;
  const auto add = [&files](const std::string &path, const std::string &said) {
    // The entry itself: a file there is replaced (a link too, never what it leads to).
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) files.push_back({{info.st_dev, info.st_ino}, said});
  };
  for (const auto &[option, path] : outputs.named) add(path, option + " " + path);
  if (!outputs.dir.empty()) {
    for (const std::string &name : outputs.entries) {
      add(hostio::path_in(outputs.dir, name), hostio::path_in(outputs.dir, name));
    }
    for (const std::string &name : numbered_outputs(outputs.dir)) {
      add(hostio::path_in(outputs.dir, name), hostio::path_in(outputs.dir, name));
    }
  }
  return files;
}

bool is_run_output(std::string_view name) {
  return name == "report.json" || starts_ends(name, "frame-", ".png") ||
         starts_ends(name, "snap-", ".png") || starts_ends(name, "final", ".png") ||
         starts_ends(name, "expect-", ".diff.png");
}

std::vector<std::string> listed_outputs(std::string_view report) {
  std::vector<std::string> names = ReportReader(report).names();
  std::vector<std::string> plain;
  for (std::string &n : names) {
    if (plain_entry(n)) plain.push_back(std::move(n));
  }
  return plain;
}

std::string remove_earlier_outputs(const std::string &dir, const std::vector<std::string> &keep) {
  // An input is kept whether it is the entry itself or what a link it names leads to.
  std::vector<FileId> kept;
  for (const std::string &path : keep) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) kept.push_back({info.st_dev, info.st_ino});
    if (::stat(path.c_str(), &info) == 0) kept.push_back({info.st_dev, info.st_ino});
  }
  const auto remove = [&](const std::string &name) -> std::string {
    const std::string path = hostio::path_in(dir, name);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return "";  // gone already, or never there
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) return "";
    for (const FileId &k : kept) {
      if (k == FileId{info.st_dev, info.st_ino}) return "";
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      return "lcdsim: cannot remove " + escaped(path) + ": " + std::strerror(errno);
    }
    return "";
  };

  // The earlier report goes last, after what it lists: a run stopped half-way through the
  // clearing leaves the listing for the next one.
  for (const std::string &name : listed_outputs(read_report(dir))) {
    if (std::string error = remove(name); !error.empty()) return error;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> matching;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (is_run_output(name) && name != "report.json") matching.push_back(std::move(name));
  }
  if (ec) return "lcdsim: cannot list folder " + escaped(dir) + ": " + ec.message();
  matching.push_back("report.json");
  for (const std::string &name : matching) {
    if (std::string error = remove(name); !error.empty()) return error;
  }
  return "";
}

std::string write_output(const std::string &dir, const std::string &name, std::string_view data) {
  return hostio::write_file_atomic(hostio::path_in(dir, name), data, hostio::Sync::none,
                                   hostio::Target::entry);
}

std::string write_output_png(const std::string &dir, const std::string &name,
                             const hostio::RgbImage &picture) {
  return hostio::write_png(hostio::path_in(dir, name), picture, hostio::kFastPng,
                           hostio::Sync::none, hostio::Target::entry);
}

std::string write_output_png(const std::string &dir, const std::string &name,
                             const hostio::RgbImage &picture, std::vector<std::uint8_t> *png) {
  const std::string path = hostio::path_in(dir, name);
  if (const std::string error = hostio::encode_png(picture, png, hostio::kFastPng);
      !error.empty()) {
    return "cannot write " + path + ": " + error;
  }
  return hostio::write_file_atomic(
      path, std::string_view(reinterpret_cast<const char *>(png->data()), png->size()),
      hostio::Sync::none, hostio::Target::entry);
}

}  // namespace lcdsim
