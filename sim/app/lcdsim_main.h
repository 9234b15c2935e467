// lcdsim's command line over any firmware: the whole run, from the options to the exit code.
#pragma once

#include "app_info.h"

// Runs firmware (the firmware's main, renamed) on the simulated board as lcdsim's command line
// argv asks, writes the outputs and returns the process's exit code. app is who this lcdsim is,
// for --version, the window's title and report.json.
int lcdsim_main(int argc, char **argv, int (*firmware)(),
                const lcdsim::AppInfo &app = lcdsim::lcdsim_app());

// A command line whose first argument is --help, -h or --version is answered as lcdsim_main
// answers it, and the process exits 0; any other returns at once. For a constructor that runs
// before the firmware's own: one of those may call the SDK, which ends a program that has no
// board yet (see sim::Board::active). The standard streams may not be made yet then: this makes
// them.
void lcdsim_answer_early(int argc, char **argv, const lcdsim::AppInfo &app);
