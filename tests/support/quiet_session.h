// An lcdsim session for a test or a benchmark that watches the board itself: no outputs, and
// the firmware's console and lcdsim's notes kept here rather than printed.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "app/session.h"

namespace testsupport {

struct QuietSession {
  explicit QuietSession(const lcdsim::Options &options) {
    lcdsim::SessionIo io;
    io.console = &console;
    io.notes = &notes;
    session = lcdsim::Session::open(options, io, &error);
  }
  QuietSession(const QuietSession &) = delete;
  QuietSession &operator=(const QuietSession &) = delete;

  // Before the session, which writes to them until it goes.
  std::ostringstream console;
  std::ostringstream notes;
  std::string error;  // why the session did not open
  std::unique_ptr<lcdsim::Session> session;
};

}  // namespace testsupport
