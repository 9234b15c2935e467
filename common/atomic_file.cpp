#include "atomic_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

namespace hostio {

namespace {

std::string describe(int err) {
  return std::strerror(err);
}

// Of a target's name, its temporary keeps this much: with the dot, ".tmp-", the process id and a
// counter it stays within the 255 bytes a file system's names may have.
constexpr std::size_t kTempNameKeeps = 200;

// The temporaries that exist now, for remove_temporaries_now(), which a signal handler calls:
// fixed slots, each published by a lock-free state (0 free, 1 being filled, 2 holds a path).
constexpr int kTempSlots = 64;
struct TempSlot {
  std::atomic<int> state{0};
  char path[4096];
};
TempSlot g_temps[kTempSlots];
static_assert(std::atomic<int>::is_always_lock_free, "signal handlers read the slots");

int remember_temp(const std::string &path) {
  if (path.size() >= sizeof g_temps[0].path) return -1;
  for (int i = 0; i < kTempSlots; ++i) {
    int expected = 0;
    if (g_temps[i].state.compare_exchange_strong(expected, 1)) {
      std::memcpy(g_temps[i].path, path.c_str(), path.size() + 1);
      g_temps[i].state.store(2);
      return i;
    }
  }
  return -1;  // more than kTempSlots at once: that one is only removed the ordinary way
}

void forget_temp(int slot) {
  if (slot >= 0) g_temps[slot].state.store(0);
}

// Temporaries being made now, on any thread, and whether remove_temporaries_now() has begun:
// from then on none is made, and the handler waits for those under way to reach their slots.
std::atomic<int> g_making{0};
std::atomic<bool> g_closing{false};

// A name no other writer uses at the same time: the process id and a counter, retried on a clash.
// Created with the usual permissions (0666 less the umask), as any output file. The name is in
// a slot (*slot; -1 if none was free) before the file exists, so that a signal handler that ends
// the program at any moment finds it.
int create_unique(const std::string &stem, std::string &name, int &err, int *slot) {
  static unsigned counter = 0;
  struct Making {
    Making() { g_making.fetch_add(1); }
    ~Making() { g_making.fetch_sub(1); }
  } making;
  if (g_closing.load()) {
    err = EINTR;  // the program is ending at once
    name.clear();
    return -1;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = stem + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    *slot = remember_temp(name);
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    const int why = errno;
    forget_temp(*slot);
    *slot = -1;
    errno = why;
    if (errno != EEXIST) break;
  }
  err = errno;
  name.clear();
  return -1;
}

}  // namespace

void remove_temporaries_now() noexcept {
  g_closing.store(true);
  // A temporary being made on another thread is in its slot in microseconds; the wait is
  // bounded, for a handler that interrupted the thread making one.
  for (int i = 0; i < 1000 && g_making.load() != 0; ++i) {
    timespec pause{0, 10'000};
    ::nanosleep(&pause, nullptr);
  }
  for (TempSlot &slot : g_temps) {
    if (slot.state.load() == 2) ::unlink(slot.path);
  }
}

AtomicFile::AtomicFile(std::string path, Sync sync, Target target, Interrupt interrupt)
    : path_(std::move(path)), sync_(sync), interrupt_(std::move(interrupt)) {
  std::size_t slash = path_.rfind('/');
  std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  if (path_.empty()) {
    error_ = "cannot write a file with an empty name";
    reason_ = describe(ENOENT);
    return;
  }
  if (base.empty() || base == "." || base == "..") {
    fail(EISDIR);
    return;
  }
  // A device, FIFO or terminal the user named is written in place: renaming over it would
  // replace the node itself (as root, /dev/null) with a regular file.
  struct stat node {};
  if (target == Target::named && ::stat(path_.c_str(), &node) == 0 && !S_ISREG(node.st_mode) &&
      !S_ISDIR(node.st_mode)) {
    direct_ = true;
    open_in_place(S_ISFIFO(node.st_mode));
    return;
  }
  // A folder is refused here, before any data is written, as the rename would refuse it.
  if (target == Target::entry && ::lstat(path_.c_str(), &node) == 0 && S_ISDIR(node.st_mode)) {
    fail(EISDIR);
    return;
  }
  // In the target's own folder, so that the rename stays on one file system; named after the
  // target, shortened so that a name that fits its folder has a temporary that fits too.
  int err = 0;
  fd_ = create_unique(folder + "." + base.substr(0, kTempNameKeeps) + ".tmp-", temp_, err,
                      &temp_slot_);
  if (fd_ < 0) {
    fail(err);
    return;
  }
}

AtomicFile::~AtomicFile() {
  if (!committed_) discard();
}

void AtomicFile::fail(int err) {
  if (error_.empty()) {
    reason_ = describe(err);
    error_ = "cannot write " + path_ + ": " + reason_;
  }
  discard();
}

// Without blocking: a FIFO nobody reads, or whose reader has not come, must not hold the
// program up past its interrupt.
void AtomicFile::open_in_place(bool fifo) {
  constexpr auto kLookEvery = std::chrono::milliseconds(20);
  for (;;) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ >= 0) return;
    if (errno == EINTR) continue;
    if (!fifo || errno != ENXIO) break;  // ENXIO: a FIFO no reader has open yet
    if (interrupt_ && interrupt_()) {
      give_up("no reader opened it");
      return;
    }
    std::this_thread::sleep_for(kLookEvery);
  }
  fail(errno);
}

bool AtomicFile::wait_writable() {
  constexpr int kLookEveryMs = 50;
  for (;;) {
    if (interrupt_ && interrupt_()) {
      give_up("nothing read it");
      return false;
    }
    pollfd p{fd_, POLLOUT, 0};
    const int n = ::poll(&p, 1, kLookEveryMs);
    if (n > 0 || (n < 0 && errno != EINTR)) return true;  // the write then says what it is
  }
}

void AtomicFile::give_up(const char *why) {
  interrupted_ = true;
  error_ = "stopped writing " + path_ + ": " + why;
  reason_ = why;
  discard();
}

void AtomicFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  forget_temp(temp_slot_);
  temp_slot_ = -1;
}

bool AtomicFile::write(std::string_view data) {
  if (!error_.empty() || finished_) return false;
  while (!data.empty()) {
    ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (direct_ && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (wait_writable()) continue;
        return false;
      }
      fail(errno);
      return false;
    }
    if (n == 0) {
      fail(EIO);
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string AtomicFile::finish() {
  if (finished_ || !error_.empty()) return error_;
  finished_ = true;
  // The data must be on the disk before the rename makes it the file's content.
  if (sync_ == Sync::data && ::fsync(fd_) != 0) {
    fail(errno);
    return error_;
  }
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail(errno);
  return error_;
}

std::string AtomicFile::commit() {
  if (committed_ || !error_.empty()) return error_;
  if (!finish().empty()) return error_;
  committed_ = true;
  if (direct_) return error_;
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    fail(errno);
    return error_;
  }
  temp_.clear();
  forget_temp(temp_slot_);
  temp_slot_ = -1;
  return error_;
}

std::string write_file_atomic(const std::string &path, std::string_view data, Sync sync,
                              Target target) {
  AtomicFile file(path, sync, target);
  file.write(data);
  return file.commit();
}

std::string write_files_atomic(const std::vector<std::pair<std::string, std::string>> &files,
                               Sync sync) {
  // Dropping the vector removes whatever temporaries are still there.
  std::vector<std::unique_ptr<AtomicFile>> temps;
  for (const auto &[path, data] : files) {
    temps.push_back(std::make_unique<AtomicFile>(path, sync));
    AtomicFile &file = *temps.back();
    file.write(data);
    if (!file.finish().empty()) return file.error();
  }
  for (const auto &file : temps) {
    if (!file->commit().empty()) return file->error();
  }
  return "";
}

std::string ensure_directory(const std::string &dir) {
  if (dir.empty()) return "cannot create an output folder with an empty name";
  // Each prefix ending before a '/', then the whole path; "a//b" and a trailing '/' are fine.
  for (std::size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    std::string prefix = dir.substr(0, end);
    if (!prefix.empty() && prefix.back() != '/') {
      if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
        return "cannot create folder " + prefix + ": " + describe(errno);
      }
    }
    if (end == std::string::npos) break;
  }
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) return "cannot use folder " + dir + ": " + describe(errno);
  if (!S_ISDIR(info.st_mode)) return "cannot use folder " + dir + ": " + describe(ENOTDIR);
  // Permission bits do not bind root, and a read-only mount shows only on writing: try it.
  std::string probe;
  int err = 0;
  std::string folder = dir.back() == '/' ? dir : dir + "/";
  int slot = -1;
  int fd = create_unique(folder + ".probe-", probe, err, &slot);
  if (fd < 0) return "cannot write in folder " + dir + ": " + describe(err);
  ::close(fd);
  ::unlink(probe.c_str());
  forget_temp(slot);
  return "";
}

}  // namespace hostio
