// Google Benchmark timings of the drawing workloads that instructions.sh and m33/ count.
#include <benchmark/benchmark.h>
#include <stdint.h>

#include "GUI_Paint.h"
#include "workloads.h"

namespace {

void RunWorkload(benchmark::State &state, const BenchWorkload *w) {
  w->setup();
  for (auto _ : state) {
    w->run();
    benchmark::DoNotOptimize(Paint.Image);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * w->pixels);
  state.SetLabel("items are pixels");
}

const bool registered = [] {
  for (size_t i = 0; i < kBenchWorkloadCount; i++) {
    benchmark::RegisterBenchmark(kBenchWorkloads[i].name, RunWorkload, &kBenchWorkloads[i]);
  }
  return true;
}();

}  // namespace
