// How fast the simulator runs the demo: the firmware in a session, as lcdsim runs it without
// outputs. The sim_s_per_s counter is simulated seconds per wall second.

#include <benchmark/benchmark.h>

#include <string>

#include "board/board.h"

#include "app/firmware_main.h"
#include "app/session.h"
#include "quiet_session.h"

namespace {

constexpr sim::Time kSecond = 1'000'000'000;

// Starts the benchmark's clock when simulated time reaches `from`.
class StartAt : public sim::BoardObserver {
 public:
  StartAt(benchmark::State &state, sim::Time from) : state_(state), from_(from) {}
  sim::Interests interests() const override { return sim::Interests::time_only(); }
  void on_time(sim::Time now) override {
    if (!started_ && now >= from_) {
      started_ = true;
      state_.ResumeTiming();
    }
  }
  bool started() const { return started_; }

 private:
  benchmark::State &state_;
  sim::Time from_;
  bool started_ = false;
};

// Runs the demo from power-on to `until` in a session without outputs, timing the part from
// `from` on.
void run_demo(benchmark::State &state, sim::Time from, sim::Time until) {
  lcdsim::Options options;
  options.until_s = static_cast<double>(until) / kSecond;
  for (auto _ : state) {
    state.PauseTiming();
    testsupport::QuietSession quiet(options);
    if (!quiet.session) {
      state.SkipWithError(quiet.error.c_str());
      break;
    }
    lcdsim::Session *session = quiet.session.get();
    StartAt start(state, from);
    session->board().add_observer(&start);
    session->board().wake_at(from);
    const lcdsim::Outcome outcome = session->run(firmware_main);
    if (!start.started()) state.ResumeTiming();
    if (outcome.end != lcdsim::EndReason::Until) state.SkipWithError("the demo stopped");
  }
  state.counters["sim_s_per_s"] = benchmark::Counter(
      static_cast<double>(until - from) / kSecond * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

// Bring-up, test page, pictures and 3 s of key test.
void BM_DemoFirst12s(benchmark::State &state) {
  run_demo(state, 0, 12 * kSecond);
}
BENCHMARK(BM_DemoFirst12s)->Unit(benchmark::kMillisecond)->UseRealTime();

// The key test alone: 48 s of it, after the first 12 s (not timed).
void BM_KeyTest48s(benchmark::State &state) {
  run_demo(state, 12 * kSecond, 60 * kSecond);
}
BENCHMARK(BM_KeyTest48s)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
