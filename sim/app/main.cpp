// lcdsim running the firmware it is linked with.

#include "firmware_main.h"
#include "lcdsim_main.h"

int main(int argc, char **argv) {
  return lcdsim_main(argc, argv, firmware_main);
}
