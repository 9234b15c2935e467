// Every SDK call lets time pass: reads and polls their 40 ns, every other call (a write, a
// set-up, a console write, the heap, a wait for no time at all) one register write's 7 ns, so
// that a loop of such calls waiting on an alarm sees it come.

#include <chrono>
#include <vector>

#include "hardware/dma.h"
#include "hardware/irq.h"
#include "hardware/sync.h"
#include "runner/runner.h"
#include "support.h"

namespace boardtest {
namespace {

constexpr unsigned kLed = 25;

void nothing() {}

void output_pin() {
  gpio_init(kLed);
  gpio_set_dir(kLed, GPIO_OUT);
}

void console_started() {
  stdio_init_all();
}

void spi_started() {
  spi_init(spi1, 10'000'000);
}

struct CostCase {
  const char *name;
  void (*setup)();
  void (*call)();
  Time cost;
};

void PrintTo(const CostCase &c, std::ostream *os) {
  *os << c.name;
}

class CallCost : public BoardTest, public ::testing::WithParamInterface<CostCase> {};

TEST_P(CallCost, PassesItsTime) {
  const CostCase &c = GetParam();
  c.setup();
  const Time before = board.now();
  c.call();
  EXPECT_EQ(board.now() - before, c.cost);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CallCost,
    ::testing::ValuesIn(std::vector<CostCase>{
        {"GpioPut", output_pin, [] { gpio_put(kLed, true); }, kWrite},
        {"GpioXorMask", output_pin, [] { gpio_xor_mask(1u << kLed); }, kWrite},
        {"GpioSetAndClearMasks", output_pin,
         [] {
           gpio_set_mask(1u << kLed);
           gpio_clr_mask(1u << kLed);
         },
         2 * kWrite},
        {"GpioPutMasked", output_pin, [] { gpio_put_masked(1u << kLed, 0); }, kWrite},
        {"GpioInitIsOneCall", nothing, [] { gpio_init(kLed); }, kWrite},
        {"GpioPullUp", nothing, [] { gpio_pull_up(kLed); }, kWrite},
        {"GpioSetFunction", nothing, [] { gpio_set_function(10, GPIO_FUNC_SPI); }, kWrite},
        {"PwmLevel", nothing, [] { pwm_set_gpio_level(7, 100); }, kWrite},
        {"IrqEnable", nothing, [] { irq_set_enabled(DMA_IRQ_0, false); }, kWrite},
        {"InterruptsMaskedAndRestored", nothing,
         [] { restore_interrupts(save_and_disable_interrupts()); }, 2 * kWrite},
        {"DmaClaim", nothing, [] { dma_channel_claim(5); }, kWrite},
        {"SpiInit", nothing, [] { spi_init(spi1, 10'000'000); }, kWrite},
        {"EmptySpiWrite", spi_started, [] { spi_write_blocking(spi1, nullptr, 0); }, kWrite},
        {"Printf", console_started, [] { sim_printf("%d\n", 42); }, kWrite},
        {"PrintfBeforeTheConsole", nothing, [] { sim_puts("lost"); }, kWrite},
        {"MallocAndFree", nothing, [] { sim_free(sim_malloc(8)); }, 2 * kWrite},
        {"ZeroSleeps", nothing,
         [] {
           sleep_ms(0);
           sleep_us(0);
           busy_wait_us(0);
         },
         3 * kWrite},
        {"SleepUntilAPassedTime", nothing, [] { sleep_until(from_us_since_boot(0)); }, kWrite},
        // Reads a loop waits on cost a poll, as before.
        {"GpioGetIsAPoll", nothing, [] { gpio_get(kLed); }, sim::Board::kPollCallNs},
        {"SleepIsItsLength", nothing, [] { sleep_us(3); }, 3000},
    }),
    [](const auto &info) { return std::string(info.param.name); });

volatile bool g_done = false;

int64_t finish(alarm_id_t, void *) {
  g_done = true;
  return 0;
}

// Only writes while it waits: time passes by their costs, and the alarm comes at its time.
int toggle_until_the_alarm() {
  output_pin();
  add_alarm_in_ms(10, finish, nullptr, true);
  while (!g_done) gpio_xor_mask(1u << kLed);
  return 0;
}

TEST(CallCostLoop, ALoopOfWritesSeesItsAlarm) {
  g_done = false;
  sim::Board board;
  board.set_deadline(1000 * kMs);
  // Were time to stand still, the run would never end on its own: stopped after 5 s instead.
  sim::RunControl control;
  const auto started = std::chrono::steady_clock::now();
  control.stop_requested = [started] {
    return std::chrono::steady_clock::now() - started > std::chrono::seconds(5);
  };
  const sim::RunResult r = sim::run(board, toggle_until_the_alarm, control);
  EXPECT_EQ(r.end, sim::RunResult::End::Exit);
  // The alarm comes within one write's cost of its time, as it was added after two calls.
  EXPECT_GE(r.at, 10 * kMs);
  EXPECT_LT(r.at, 10 * kMs + 1000);
}

}  // namespace
}  // namespace boardtest
