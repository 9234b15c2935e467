// lcdsim's command line over any firmware: the whole run, from the options to the exit code.
#pragma once

#include "app_info.h"

// Runs firmware (the firmware's main, renamed) on the simulated board as lcdsim's command line
// argv asks, writes the outputs and returns the process's exit code. app is who this lcdsim is,
// for --version, the window's title and report.json.
int lcdsim_main(int argc, char **argv, int (*firmware)(),
                const lcdsim::AppInfo &app = lcdsim::lcdsim_app());
