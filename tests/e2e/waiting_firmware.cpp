// lcdsim running small firmware that waits as a new user writes it: WAITING_FIRMWARE=poll waits
// for key A by reading its pin, =spin spins on a variable with no SDK call at all, =sleep
// sleeps for a day, =noexcept sleeps in a loop declared noexcept, =catch in a loop that
// catches everything around each sleep, =chatter prints a line every millisecond for a day,
// =flood sends 100 MiB on the display bus in one blocking write and =toggle toggles a pin until
// an alarm 10 ms on says it is done, with no other SDK call.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/wiring.h"
#include "hardware/gpio.h"
#include "hardware/spi.h"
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

int chatter() {
  stdio_init_all();
  for (int i = 0; i < 86'400'000; ++i) {
    sim_printf("line %d of the console that nobody reads\n", i);
    sleep_ms(1);
  }
  return 0;
}

int flood() {
  stdio_init_all();
  spi_inst_t *spi = sim::wiring::kLcdSpi == 0 ? spi0 : spi1;
  spi_init(spi, 62'500'000);
  gpio_set_function(sim::wiring::kLcdSck, GPIO_FUNC_SPI);
  gpio_set_function(sim::wiring::kLcdMosi, GPIO_FUNC_SPI);
  // Host memory: the board's heap is far smaller.
  const std::vector<uint8_t> bytes(std::size_t{100} << 20, 0x5a);
  sim_puts("flooding");
  spi_write_blocking(spi, bytes.data(), bytes.size());
  sim_puts("flooded");
  sleep_ms(86'400'000);
  return 0;
}

volatile bool g_done = false;

int64_t done(alarm_id_t, void *) {
  g_done = true;
  return 0;
}

int toggle_until_the_alarm() {
  stdio_init_all();
  gpio_init(25);
  gpio_set_dir(25, GPIO_OUT);
  add_alarm_in_ms(10, done, nullptr, true);
  sim_puts("toggling");
  while (!g_done) gpio_xor_mask(1u << 25);
  sim_puts("done");
  return 0;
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
                     : mode == "chatter"  ? chatter
                     : mode == "flood"    ? flood
                     : mode == "toggle"   ? toggle_until_the_alarm
                                          : poll_for_key_a);
}
