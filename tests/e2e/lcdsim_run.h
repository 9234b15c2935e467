// Running lcdsim from the end-to-end tests: its exit status and output.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace e2e {

using testsupport::TempDir;

struct Outcome {
  int status = -1;
  std::string out, err;
};

// env: how to change lcdsim's environment, as env(1) takes it ("-u DISPLAY"), or nothing.
inline Outcome lcdsim(const std::string &args, const TempDir &dir, const std::string &env = "") {
  const std::string out = dir / "stdout", err = dir / "stderr";
  const std::string command = (env.empty() ? "" : "env " + env + " ") + LCDSIM_PATH + " " + args +
                              " >'" + out + "' 2>'" + err + "' </dev/null";
  const int raw = std::system(command.c_str());
  Outcome r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = testsupport::read_text(out);
  r.err = testsupport::read_text(err);
  return r;
}

}  // namespace e2e
