// A program started in the background, for the tests that signal it while it runs: its
// standard output and error go to files in a test's folder, and a test that ends before it
// waited for the program kills it.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "temp_dir.h"

namespace testsupport {

class Running {
 public:
  // env: (name, value) pairs set for the program alone.
  Running(const std::string &program, const std::vector<std::string> &args, const TempDir &dir,
          const std::vector<std::pair<std::string, std::string>> &env = {})
      : dir_(dir) {
    pid_ = ::fork();
    if (pid_ == 0) {
      for (const auto &[name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
      std::vector<std::string> all{program};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char *> argv;
      for (std::string &a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      if (std::freopen((dir / "stdout").c_str(), "w", stdout) == nullptr) ::_exit(126);
      if (std::freopen((dir / "stderr").c_str(), "w", stderr) == nullptr) ::_exit(126);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Running() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Running(const Running &) = delete;
  Running &operator=(const Running &) = delete;

  // Wait (up to a minute of real time) until path exists, or until the program has printed
  // text on its standard output.
  bool wait_for(const std::string &path) {
    return wait_until([&] { return std::filesystem::exists(path); });
  }
  bool wait_for_output(const std::string &text) {
    return wait_until([&] { return out().find(text) != std::string::npos; });
  }
  void send(int signo) { ::kill(pid_, signo); }
  // The exit status, or 1000 + the signal that killed the program.
  int wait() {
    int raw = 0;
    if (::waitpid(pid_, &raw, 0) != pid_) return -1;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + WTERMSIG(raw);
    return status_;
  }
  std::string out() const { return read_text(dir_ / "stdout"); }
  std::string err() const { return read_text(dir_ / "stderr"); }

 private:
  template <typename Ready>
  static bool wait_until(Ready ready) {
    for (int i = 0; i < 6000; ++i) {
      if (ready()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  const TempDir &dir_;
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace testsupport
