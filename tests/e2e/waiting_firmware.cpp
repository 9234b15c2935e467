// lcdsim running small firmware that waits as a new user writes it: WAITING_FIRMWARE=poll waits
// for key A by reading its pin, =spin spins on a variable with no SDK call at all, =sleep
// sleeps for a day, =noexcept sleeps in a loop declared noexcept and =catch in a loop that
// catches everything around each sleep.

#include <cstdlib>
#include <string>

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

int sleep_a_day() {
  stdio_init_all();
  sim_puts("sleeping");
  sleep_ms(86'400'000);
  return 0;
}

int sleep_in_noexcept_loop() noexcept {
  stdio_init_all();
  sim_puts("sleeping in a noexcept loop");
  for (;;) sleep_ms(10);
}

int sleep_catching_everything() {
  stdio_init_all();
  sim_puts("sleeping in a loop that catches everything");
  for (;;) {
    try {
      sleep_ms(10);
    } catch (...) {
      sim_puts("caught");
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  const char *which = std::getenv("WAITING_FIRMWARE");
  const std::string mode = which != nullptr ? which : "poll";
  return lcdsim_main(argc, argv,
                     mode == "spin"       ? spin
                     : mode == "sleep"    ? sleep_a_day
                     : mode == "noexcept" ? sleep_in_noexcept_loop
                     : mode == "catch"    ? sleep_catching_everything
                                          : poll_for_key_a);
}
