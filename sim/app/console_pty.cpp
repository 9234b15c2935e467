#include "console_pty.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lcdsim {

std::unique_ptr<ConsolePty> ConsolePty::open(std::string *error) {
  auto fail = [error](const char *what) {
    if (error != nullptr) {
      *error = std::string("lcdsim: --console-pty: ") + what + ": " + std::strerror(errno);
    }
    return nullptr;
  };
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return fail("cannot open a pseudo-terminal");
  if (grantpt(master) != 0 || unlockpt(master) != 0) {
    ::close(master);
    return fail("cannot unlock the pseudo-terminal");
  }
  const char *name = ptsname(master);
  if (name == nullptr) {
    ::close(master);
    return fail("cannot name the pseudo-terminal");
  }
  std::string path = name;
  const int slave = ::open(path.c_str(), O_RDWR | O_NOCTTY);
  if (slave < 0) {
    ::close(master);
    return fail("cannot open the pseudo-terminal's far end");
  }
  termios raw{};
  if (tcgetattr(slave, &raw) == 0) {
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
  }
  const int flags = fcntl(master, F_GETFL);
  if (flags >= 0) fcntl(master, F_SETFL, flags | O_NONBLOCK);
  return std::unique_ptr<ConsolePty>(new ConsolePty(master, slave, std::move(path)));
}

ConsolePty::~ConsolePty() {
  ::close(slave_);
  ::close(master_);
}

void ConsolePty::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    dropped_ += bytes.size();  // full (nobody reads) or gone: the run goes on regardless
    return;
  }
}

std::string ConsolePty::read_available() {
  std::string typed;
  char buf[256];
  for (;;) {
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      typed.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return typed;  // nothing more now (EAGAIN), or nobody attached (EIO)
  }
}

TeeToPty::int_type TeeToPty::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  out_.put(ch);
  pty_.write(std::string_view(&ch, 1));
  return c;
}

std::streamsize TeeToPty::xsputn(const char *s, std::streamsize n) {
  out_.write(s, n);
  pty_.write(std::string_view(s, static_cast<std::size_t>(n)));
  return n;
}

int TeeToPty::sync() {
  out_.flush();
  return out_ ? 0 : -1;
}

}  // namespace lcdsim
