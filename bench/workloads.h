// The drawing workloads that the instruction counts and the benchmarks measure, shared by the
// host programs and the Cortex-M33 one so that every figure is of the same calls.
#pragma once

#include <stddef.h>
#include <stdint.h>

// One workload: setup binds and prepares the 240 x 240 RGB565 frame, run is the measured call
// (for the key test, one whole pass), pixels what one run covers.
struct BenchWorkload {
  const char *name;
  uint32_t pixels;
  void (*setup)();
  void (*run)();
};

extern const BenchWorkload kBenchWorkloads[];
extern const size_t kBenchWorkloadCount;
