// lcdsim's command line over any firmware: the options read, one session run, its exit code.

#include "lcdsim_main.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "help.h"
#include "options.h"
#include "quote.h"
#include "run_outcome.h"
#include "session.h"

namespace {

int fail(const std::string &message) {
  std::cerr << lcdsim::escaped(message) << '\n';  // one line, whatever a path holds
  return lcdsim::kExitUsage;
}

int run_session(int argc, char **argv, int (*firmware)(), const lcdsim::AppInfo &app) {
  lcdsim::ParseResult parsed = lcdsim::parse_options(argc, argv);
  if (!parsed.options) return fail(parsed.error);
  // The program's own name, not where it lies: the same run gives the same report anywhere.
  std::string program = "lcdsim";
  if (argc > 0 && argv[0] && *argv[0]) program = std::filesystem::path(argv[0]).filename().string();
  if (parsed.options->help) {
    std::cout << lcdsim::usage(program);
    return 0;
  }
  if (parsed.options->version) {
    std::cout << lcdsim::version_text(app) << '\n';
    return 0;
  }
  for (const std::string &warning : parsed.warnings) std::cerr << warning << '\n';
  lcdsim::SessionIo io;
  io.firmware = program;
  io.signals_to_exit = true;
  io.app = app;
  std::string error;
  const std::unique_ptr<lcdsim::Session> session =
      lcdsim::Session::open(std::move(*parsed.options), io, &error);
  if (!session) return fail(error);
  return lcdsim::exit_code(session->run(firmware));
}

}  // namespace

int lcdsim_main(int argc, char **argv, int (*firmware)(), const lcdsim::AppInfo &app) {
  try {
    return run_session(argc, argv, firmware, app);
  } catch (const std::bad_alloc &) {
    // Outside the run (or while writing after it): whatever was being written is dropped whole.
    return fail("lcdsim: out of host memory");
  }
}

void lcdsim_answer_early(int argc, char **argv, const lcdsim::AppInfo &app) {
  if (argc < 2 || argv == nullptr || argv[1] == nullptr) return;
  // Options are read up to the first --help or --version: given first, nothing else is read.
  const std::string_view first = argv[1];
  if (first != "--help" && first != "-h" && first != "--version") return;
  int status = 0;
  {
    const std::ios_base::Init streams;
    status = lcdsim_main(argc, argv, nullptr, app);
    std::cout.flush();
  }
  std::exit(status);
}
