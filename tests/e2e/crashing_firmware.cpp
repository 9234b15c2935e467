// lcdsim running firmware that crashes as CRASHING_FIRMWARE says: =null writes through a null
// pointer, =overflow recurses until its stack runs out, =dma copies by DMA from an address
// nothing is mapped at, =bus reads a page past the end of a mapped file, =fpe divides by zero,
// =ill runs an illegal instruction, =abort calls abort(), =throw lets an exception leave main,
// =alarm-throw lets one leave an alarm callback and =noexcept-throw throws through a noexcept
// function. Each first prints a line and sleeps a millisecond.

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "hardware/dma.h"
#include "hardware/gpio.h"
#include "lcdsim_main.h"
#include "pico/stdlib.h"
#include "sim_libc.h"

// The faults themselves, kept from the sanitizers, which would report them their own way.
#define CRASHES __attribute__((noinline, no_sanitize("address", "undefined")))

namespace {

volatile int g_zero = 0;

CRASHES void write_through_null() {
  volatile int *volatile p = nullptr;
  *p = 1;
}

// Deeper than any stack: g_zero is never set.
CRASHES int recurse_for_ever(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (g_zero != 0) return frame[0];
  return recurse_for_ever(depth + 1) + frame[0];
}

CRASHES void copy_from_nowhere() {
  static std::uint8_t to[64];
  const int channel = dma_claim_unused_channel(true);
  dma_channel_config c = dma_channel_get_default_config(static_cast<uint>(channel));
  channel_config_set_transfer_data_size(&c, DMA_SIZE_8);
  channel_config_set_write_increment(&c, true);
  dma_channel_configure(static_cast<uint>(channel), &c, to,
                        reinterpret_cast<const void *>(std::uintptr_t{0x5ead00000000}), sizeof to,
                        true);
  dma_channel_wait_for_finish_blocking(static_cast<uint>(channel));
}

CRASHES void read_past_the_file() {
  std::FILE *f = std::tmpfile();
  void *page = f != nullptr ? mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fileno(f), 0) : nullptr;
  if (page == MAP_FAILED || page == nullptr) std::exit(3);
  volatile char c = *static_cast<volatile char *>(page);
  (void)c;
}

CRASHES int divide_by_zero() {
  return 7 / g_zero;
}

CRASHES void illegal_instruction() {
  __builtin_trap();
}

CRASHES void call_abort() {
  std::abort();
}

[[noreturn]] void give_up() {
  throw std::runtime_error("the firmware gave up");
}

int64_t throw_from_alarm(alarm_id_t, void *) {
  give_up();
}

CRASHES void throw_through_noexcept() noexcept {
  if (g_zero == 0) give_up();
}

int crash() {
  stdio_init_all();
  sim_puts("about to crash");
  sleep_ms(1);
  const char *which = std::getenv("CRASHING_FIRMWARE");
  const std::string mode = which != nullptr ? which : "";
  if (mode == "null") write_through_null();
  if (mode == "overflow") return recurse_for_ever(0);
  if (mode == "dma") copy_from_nowhere();
  if (mode == "bus") read_past_the_file();
  if (mode == "fpe") return divide_by_zero();
  if (mode == "ill") illegal_instruction();
  if (mode == "abort") call_abort();
  if (mode == "throw") give_up();
  if (mode == "alarm-throw") {
    add_alarm_in_ms(2, throw_from_alarm, nullptr, true);
    sleep_ms(10);
  }
  if (mode == "noexcept-throw") throw_through_noexcept();
  sim_puts("no crash");
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  return lcdsim_main(argc, argv, crash);
}
