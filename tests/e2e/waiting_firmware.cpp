// lcdsim running small firmware that waits as a new user writes it: WAITING_FIRMWARE=poll waits
// for key A by reading its pin, =spin spins on a variable with no SDK call at all.

#include <cstdlib>
#include <cstring>

#include "hardware/gpio.h"
#include "lcdsim_main.h"
#include "pico/stdlib.h"
#include "sim_libc.h"

namespace {

constexpr uint kKeyA = 21;

int poll_for_key_a() {
  stdio_init_all();
  gpio_init(kKeyA);
  gpio_pull_up(kKeyA);
  sim_puts("waiting for A");
  while (gpio_get(kKeyA) == 1) {
  }
  sim_puts("A pressed");
  return 0;
}

int spin() {
  stdio_init_all();
  sim_puts("spinning");
  volatile int spin = 1;
  while (spin) {
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  const char *which = std::getenv("WAITING_FIRMWARE");
  const bool spins = which != nullptr && std::strcmp(which, "spin") == 0;
  return lcdsim_main(argc, argv, spins ? spin : poll_for_key_a);
}
