// lcdsim's command line over any firmware: the whole run, from the options to the exit code.
#pragma once

// Runs firmware (the firmware's main, renamed) on the simulated board as lcdsim's command line
// argv asks, writes the outputs and returns the process's exit code.
int lcdsim_main(int argc, char **argv, int (*firmware)());
