#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace fontgen {

bool write_file_atomic(const std::string &path, const void *data, size_t size, std::string *error) {
  std::string temp_name = path + ".tmp-XXXXXX";
  std::vector<char> temp(temp_name.begin(), temp_name.end());
  temp.push_back('\0');
  auto fail = [&](int code) {
    *error = "cannot write '" + path + "': " + std::strerror(code);
    return false;
  };

  const int fd = mkstemp(temp.data());
  if (fd < 0) return fail(errno);
  // mkstemp makes the file private; the result should get the usual permissions instead.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);

  const char *bytes = static_cast<const char *>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int code = n < 0 ? errno : EIO;
      close(fd);
      unlink(temp.data());
      return fail(code);
    }
    done += static_cast<size_t>(n);
  }
  // The data must be on disk before the rename makes it the file's content.
  const int sync_error = fsync(fd) != 0 ? errno : 0;
  const int close_error = close(fd) != 0 ? errno : 0;
  if (sync_error != 0 || close_error != 0) {
    unlink(temp.data());
    return fail(sync_error != 0 ? sync_error : close_error);
  }
  if (std::rename(temp.data(), path.c_str()) != 0) {
    const int code = errno;
    unlink(temp.data());
    return fail(code);
  }
  return true;
}

}  // namespace fontgen
