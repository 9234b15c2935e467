// Output files that are never seen half-written: each is written under a temporary name in its
// own folder and renamed over the target once complete. A target the user named that exists and
// is not a regular file (/dev/null, /dev/stdout, a FIFO, a terminal) is written directly instead;
// a name the program chose itself in its output folder is only ever replaced.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hostio {

// Whether the data is forced to the disk before the rename. Without it a crash of the machine
// (not of the program) may leave an empty file under the final name on some file systems.
enum class Sync { none, data };

// Who chose the target's name, which decides what becomes of something other than a regular file
// already there.
enum class Target {
  // The user (--trace FILE): a device, FIFO or terminal there, or reached through a symbolic
  // link, is written in place, since renaming over it would replace the node itself.
  named,
  // The program, for an entry of a folder it fills (--out DIR): whatever is there (a link, a
  // FIFO, a device) is an entry like any other, replaced by the rename and never opened, so a
  // link planted in the folder cannot send the data anywhere else.
  entry,
};

// A file being written: the data goes to a temporary next to path until commit() renames it
// over path. Dropped without commit (or after an error) the temporary is removed and path is
// left as it was. Errors are one line: "cannot write PATH: reason" (callers add their program's
// name in front).
class AtomicFile {
 public:
  // Asked while a device, FIFO or terminal written in place takes nothing (nobody reads it, or
  // a FIFO has no reader yet): true gives up the file (interrupted()). Thread-safe; may be empty:
  // then such a write waits as long as it takes.
  using Interrupt = std::function<bool()>;

  // Creates the temporary (or opens a non-regular named target); error() says if that failed.
  explicit AtomicFile(std::string path, Sync sync = Sync::none, Target target = Target::named,
                      Interrupt interrupt = {});
  ~AtomicFile();
  AtomicFile(const AtomicFile &) = delete;
  AtomicFile &operator=(const AtomicFile &) = delete;

  // Appends data; false (and error() set) if this or an earlier write failed.
  bool write(std::string_view data);
  // Closes the temporary (syncing it first if asked), so that only the rename is left. Returns
  // "" or the error; later calls return the same result.
  std::string finish();
  // finish(), then renames the temporary to path. Returns "" or the error; the first call does
  // the work, later calls return the same result.
  std::string commit();
  // "" while all went well.
  const std::string &error() const { return error_; }
  // The cause alone ("No such file or directory"), for callers that word the message themselves.
  const std::string &reason() const { return reason_; }
  // Whether the interrupt gave the file up, a write or the open of a FIFO waiting on a reader:
  // then error() says so, and what was written stays written.
  bool interrupted() const { return interrupted_; }
  const std::string &path() const { return path_; }

 private:
  void fail(int err);
  void discard();
  void open_in_place(bool fifo);
  // Waits until the target in place takes bytes again, or the interrupt gives it up (false).
  bool wait_writable();
  void give_up(const char *why);

  std::string path_;
  std::string temp_;
  std::string error_;
  std::string reason_;
  int fd_ = -1;
  Sync sync_;
  int temp_slot_ = -1;   // where remove_temporaries_now() finds temp_
  bool direct_ = false;  // writing into an existing device, FIFO or terminal, without blocking
  bool interrupted_ = false;
  Interrupt interrupt_;
  bool finished_ = false;
  bool committed_ = false;
};

// Writes data to path in one go, atomically as above. Returns "" or "cannot write PATH: reason";
// on error path is untouched and no temporary is left.
std::string write_file_atomic(const std::string &path, std::string_view data,
                              Sync sync = Sync::none, Target target = Target::named);

// Writes each (path, data) so that the targets are replaced only once every one of them has been
// written in full: all go to temporaries first, then all are renamed. Returns "" or the error of
// the first path that failed; no temporary is left behind. Only a failed rename (rare: the
// temporaries are already in place) can leave the earlier targets replaced and the later not.
std::string write_files_atomic(const std::vector<std::pair<std::string, std::string>> &files,
                               Sync sync = Sync::none);

// Removes the temporary file of every AtomicFile alive now, leaving their targets as they were,
// waiting (up to 10 ms) for one another thread is making; none is made afterwards.
// Async-signal-safe: for a handler that ends the program at once (lcdsim's second Ctrl-C).
void remove_temporaries_now() noexcept;

// Creates dir and any missing parents, then proves it writable by creating and removing a probe
// file. Returns "" or a one-line error that names the folder and the reason.
std::string ensure_directory(const std::string &dir);

// The file `name` in folder `dir`: dir/name, with no doubled '/', or name alone when dir is "".
inline std::string path_in(const std::string &dir, const std::string &name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace hostio
