// What one whole frame costs the panel model: 11 window bytes and 115,200 pixel bytes, in writes
// of one row (480 bytes) as the driver sends them and the board reports them.
#include <benchmark/benchmark.h>

#include <vector>

#include "panel_bus.h"
#include "panel/panel.h"

namespace {

void BM_FullFrameThroughBus(benchmark::State &state) {
  sim::Panel panel{0x0000};
  paneltest::Bus bus{panel};
  paneltest::run_driver_init(bus);
  std::vector<std::uint8_t> frame(115200);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 31);

  sim::Time t = bus.now();
  for (auto _ : state) {
    bus.window(0, 0, 239, 239);
    bus.data(frame, 480);
    t = bus.now();
  }
  panel.finish(t);
  if (panel.full_frames() != static_cast<std::uint64_t>(state.iterations()) ||
      !panel.warnings().empty()) {
    state.SkipWithError("frames were not taken as whole frames");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 115211);
  state.counters["frames"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullFrameThroughBus)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
