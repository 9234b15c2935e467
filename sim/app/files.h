// Output files that are never seen half-written: each is written under a temporary name in its
// own folder and renamed over the target once complete.
#pragma once

#include <string>
#include <string_view>

namespace lcdsim {

// A file being written: the data goes to a temporary next to path until commit() renames it
// over path. Dropped without commit (or after an error) the temporary is removed and path is
// left as it was. Errors are one line: "lcdsim: cannot write PATH: reason".
class AtomicFile {
 public:
  // Creates the temporary; error() says if that failed.
  explicit AtomicFile(std::string path);
  ~AtomicFile();
  AtomicFile(const AtomicFile &) = delete;
  AtomicFile &operator=(const AtomicFile &) = delete;

  // Appends data; false (and error() set) if this or an earlier write failed.
  bool write(std::string_view data);
  // Closes the temporary and renames it to path. Returns "" or the error; the first call does
  // the work, later calls return the same result.
  std::string commit();
  // "" while all went well.
  const std::string &error() const { return error_; }
  const std::string &path() const { return path_; }

 private:
  void fail(int err);
  void discard();

  std::string path_;
  std::string temp_;
  std::string error_;
  int fd_ = -1;
  bool committed_ = false;
};

// Writes data to path in one go, atomically as above. Returns "" or
// "lcdsim: cannot write PATH: reason"; on error path is untouched and no temporary is left.
std::string write_file_atomic(const std::string &path, std::string_view data);

// Creates dir and any missing parents, then proves it writable by creating and removing a probe
// file. Returns "" or a one-line error starting "lcdsim: " that names the folder and the reason.
std::string ensure_directory(const std::string &dir);

}  // namespace lcdsim
