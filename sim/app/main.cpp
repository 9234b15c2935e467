// lcdsim: runs the display board's firmware on the simulated board.
//
// A thin front end: it reads the options, wires the panel, the trace and the outputs to the
// board, runs the firmware until the deadline and writes what it saw.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "atomic_file.h"
#include "board/board.h"
#include "board/wiring.h"
#include "options.h"
#include "panel/panel.h"
#include "panel/png.h"
#include "panel/snapshot.h"
#include "report.h"
#include "vcd_trace.h"
#include "window.h"

int firmware_main();  // the firmware's main, renamed for the host build

namespace {

constexpr int kExitPanic = 1;
constexpr int kExitUsage = 2;

double to_seconds(sim::Time t) {
  return static_cast<double>(t) / 1e9;
}

std::string join_path(const std::string &dir, const std::string &name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Writes frame-NNN.png for every whole-panel transfer while the run goes on; the first failure
// is kept and ends lcdsim once the run is over.
class FrameWriter {
 public:
  explicit FrameWriter(std::string dir) : dir_(std::move(dir)) {}

  void write(const sim::Panel &panel) {
    if (!error_.empty()) return;
    char name[32];
    std::snprintf(name, sizeof name, "frame-%03zu.png", names_.size() + 1);
    error_ = sim::write_png(join_path(dir_, name), sim::snapshot(panel));
    if (!error_.empty()) error_ = "lcdsim: " + error_;
    if (error_.empty()) names_.push_back(name);
  }

  const std::vector<std::string> &names() const { return names_; }
  const std::string &error() const { return error_; }

 private:
  std::string dir_;
  std::vector<std::string> names_;
  std::string error_;
};

int fail(const std::string &message) {
  std::cerr << message << '\n';
  return kExitUsage;
}

}  // namespace

int main(int argc, char **argv) {
  const lcdsim::ParseResult parsed = lcdsim::parse_options(argc, argv);
  if (!parsed.options) return fail(parsed.error);
  const lcdsim::Options &options = *parsed.options;
  if (options.help) {
    std::cout << lcdsim::usage();
    return 0;
  }

  // Outputs are checked before the run, so a long run never ends in an unwritable folder.
  if (!options.out_dir.empty()) {
    const std::string error = hostio::ensure_directory(options.out_dir);
    if (!error.empty()) return fail("lcdsim: " + error);
  }
  sim::BoardConfig config;
  config.console_out = &std::cout;
  config.notes = &std::cerr;
  if (options.heap_bytes != 0) config.heap_bytes = options.heap_bytes;
  config.malloc_returns_null = options.malloc_returns_null;
  config.realtime = options.realtime || options.window;  // a window is paced to real time
  sim::Board board(config);

  std::unique_ptr<lcdsim::VcdTrace> trace;
  if (!options.trace_path.empty()) {
    lcdsim::PinLevels initial{};
    for (unsigned pin = 0; pin < initial.size(); pin++) initial[pin] = board.pad_level(pin);
    trace = std::make_unique<lcdsim::VcdTrace>(
        options.trace_path, initial,
        options.trace_until_s < 0 ? lcdsim::kTraceWholeRun
                                  : lcdsim::seconds_to_time(options.trace_until_s));
    if (!trace->error().empty()) return fail(trace->error());
  }

  sim::Panel panel;
  board.add_observer(&panel);
  lcdsim::BacklightLog backlight;
  board.add_observer(&backlight);
  if (trace) board.add_observer(trace.get());

  std::unique_ptr<lcdsim::PanelWindow> window;
  if (options.window) {
    std::string window_error;
    window = lcdsim::PanelWindow::open(board, panel, options.scale, &window_error);
    if (!window) return fail(window_error);
  }

  FrameWriter frames(options.out_dir);
  if (!options.out_dir.empty()) {
    panel.on_full_frame([&frames](const sim::Panel &p) { frames.write(p); });
  }

  for (const lcdsim::KeyEvent &event : options.key_events) {
    board.schedule_input(event.t, event.gpio, event.held ? sim::Drive::Low : sim::Drive::None);
  }
  board.set_deadline(lcdsim::seconds_to_time(options.until_s));

  const sim::RunResult result = sim::run(board, firmware_main);
  std::cout.flush();
  // The last picture stays up until the person closes the window.
  if (window && !window->quit_requested()) window->wait_closed();
  // A run cut at the deadline may stop inside a transfer: that is no fault of the firmware.
  if (result.end != sim::RunResult::End::Deadline) panel.finish(board.now());

  std::string error = frames.error();
  if (trace) {
    trace->finish(board.now());
    if (error.empty()) error = trace->error();
  }

  lcdsim::Report report;
  report.sim_time_s = to_seconds(board.now());
  report.console = board.console().text();
  report.spi_hz = board.spi(sim::wiring::kLcdSpi).rate_hz();
  report.bus_bytes = panel.bus_bytes();
  report.full_frames = panel.full_frames();
  report.window_writes = panel.window_writes();
  report.backlight = backlight.entries();
  for (const sim::Warning &w : panel.warnings()) {
    report.warnings.push_back({to_seconds(w.t), w.text});
  }
  switch (result.end) {
    case sim::RunResult::End::Deadline:
      report.end = "until";
      break;
    case sim::RunResult::End::Exit:
      report.end = "exit";
      break;
    case sim::RunResult::End::Panic:
      report.end = "panic";
      report.panic = result.message;
      break;
  }
  report.exit_status = result.status;
  report.frames = frames.names();

  if (!options.out_dir.empty() && error.empty()) {
    error = sim::write_png(join_path(options.out_dir, "final.png"), sim::snapshot(panel));
    if (!error.empty()) error = "lcdsim: " + error;
    if (error.empty()) {
      error = hostio::write_file_atomic(join_path(options.out_dir, "report.json"),
                                        lcdsim::to_json(report) + "\n");
      if (!error.empty()) error = "lcdsim: " + error;
    }
  }
  if (!error.empty()) return fail(error);

  if (result.end == sim::RunResult::End::Panic) {
    std::cerr << "lcdsim: the firmware stopped: " << result.message << '\n';
    return kExitPanic;
  }
  return 0;
}
