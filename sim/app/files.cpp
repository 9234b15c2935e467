#include "files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lcdsim {

namespace {

std::string reason(int err) {
  return std::strerror(err);
}

// A name no other writer uses at the same time: the process id and a counter, retried on a clash.
int create_unique(const std::string &stem, std::string &name, int &err) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = stem + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  err = errno;
  name.clear();
  return -1;
}

}  // namespace

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
  std::size_t slash = path_.rfind('/');
  std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  if (path_.empty()) {
    error_ = "lcdsim: cannot write a file with an empty name";
    return;
  }
  if (base.empty() || base == "." || base == "..") {
    fail(EISDIR);
    return;
  }
  // In the target's own folder, so that the rename stays on one file system.
  int err = 0;
  fd_ = create_unique(folder + "." + base + ".tmp-", temp_, err);
  if (fd_ < 0) fail(err);
}

AtomicFile::~AtomicFile() {
  if (!committed_) discard();
}

void AtomicFile::fail(int err) {
  if (error_.empty()) error_ = "lcdsim: cannot write " + path_ + ": " + reason(err);
  discard();
}

void AtomicFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool AtomicFile::write(std::string_view data) {
  if (!error_.empty() || committed_) return false;
  while (!data.empty()) {
    ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string AtomicFile::commit() {
  if (committed_ || !error_.empty()) return error_;
  committed_ = true;
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    fail(errno);
    return error_;
  }
  if (::rename(temp_.c_str(), path_.c_str()) != 0) {
    fail(errno);
    return error_;
  }
  temp_.clear();
  return error_;
}

std::string write_file_atomic(const std::string &path, std::string_view data) {
  AtomicFile file(path);
  file.write(data);
  return file.commit();
}

std::string ensure_directory(const std::string &dir) {
  if (dir.empty()) return "lcdsim: cannot create an output folder with an empty name";
  // Each prefix ending before a '/', then the whole path; "a//b" and a trailing '/' are fine.
  for (std::size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    std::string prefix = dir.substr(0, end);
    if (!prefix.empty() && prefix.back() != '/') {
      if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
        return "lcdsim: cannot create folder " + prefix + ": " + reason(errno);
      }
    }
    if (end == std::string::npos) break;
  }
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0)
    return "lcdsim: cannot use folder " + dir + ": " + reason(errno);
  if (!S_ISDIR(info.st_mode)) return "lcdsim: cannot use folder " + dir + ": " + reason(ENOTDIR);
  // Permission bits do not bind root, and a read-only mount shows only on writing: try it.
  std::string probe;
  int err = 0;
  std::string folder = dir.back() == '/' ? dir : dir + "/";
  int fd = create_unique(folder + ".lcdsim-probe-", probe, err);
  if (fd < 0) return "lcdsim: cannot write in folder " + dir + ": " + reason(err);
  ::close(fd);
  ::unlink(probe.c_str());
  return "";
}

}  // namespace lcdsim
