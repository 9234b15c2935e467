// One workload for instructions.sh: set up, warm up, then the measured run inside
// bench_measured_run, the only function callgrind counts.
#include <stdio.h>
#include <string.h>

#include "workloads.h"

extern "C" __attribute__((noinline)) void bench_measured_run(void (*run)()) {
  run();
  __asm__ volatile("" ::: "memory");  // the run's stores stay inside the counted call
}

int main(int argc, char **argv) {
  if (argc == 2 && strcmp(argv[1], "--list") == 0) {
    for (size_t i = 0; i < kBenchWorkloadCount; i++) {
      printf("%s %u\n", kBenchWorkloads[i].name, static_cast<unsigned>(kBenchWorkloads[i].pixels));
    }
    return 0;
  }
  for (size_t i = 0; argc == 2 && i < kBenchWorkloadCount; i++) {
    const BenchWorkload &w = kBenchWorkloads[i];
    if (strcmp(argv[1], w.name) != 0) continue;
    w.setup();
    w.run();  // warm-up
    bench_measured_run(w.run);
    return 0;
  }
  fprintf(stderr, "usage: %s --list | WORKLOAD\n", argv[0]);
  return 2;
}
