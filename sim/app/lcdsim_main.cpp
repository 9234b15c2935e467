// lcdsim's run: reads the options, wires the panel, the window, the trace, the checks and the
// outputs to the board, runs the firmware until the run ends and writes what it saw.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "assertions.h"
#include "lcdsim_main.h"
#include "atomic_file.h"
#include "board/board.h"
#include "board/console.h"
#include "board/wiring.h"
#include "bus_log.h"
#include "console_pty.h"
#include "options.h"
#include "out_dir.h"
#include "pacing.h"
#include "panel/panel.h"
#include "panel/snapshot.h"
#include "png_encode.h"
#include "png_read.h"
#include "progress.h"
#include "quote.h"
#include "report.h"
#include "run_outcome.h"
#include "signals.h"
#include "snapshots.h"
#include "vcd_trace.h"
#include "window.h"

namespace {

constexpr int kExitFailed = 1;  // a panic or a failed assertion
constexpr int kExitUsage = 2;

double to_seconds(sim::Time t) {
  return static_cast<double>(t) / 1e9;
}

// Writes frame-NNN.png for every whole-panel transfer while the run goes on; the first failure
// is kept and ends lcdsim once the run is over. The panel completes a frame in the middle of a
// firmware transfer: the glass is copied there and encoded once the board's step is over.
class FrameWriter : public sim::BoardObserver {
 public:
  explicit FrameWriter(std::string dir) : dir_(std::move(dir)) {}

  // From the panel's full-frame callback.
  void take(const sim::Panel &panel) {
    if (!error_.empty()) return;
    // When the frame's last byte went out (the board's clock is at the start of its span).
    pending_.push_back({sim::snapshot(panel), panel.last_byte_start()});
  }

  sim::Interests interests() const override { return sim::Interests::time_only(); }
  void on_time(sim::Time) override { write_pending(); }

  // Writes what the last step left; call once the run is over.
  void finish() { write_pending(); }

  const std::vector<std::string> &names() const { return names_; }
  const std::vector<double> &times() const { return times_; }
  const std::string &error() const { return error_; }

 private:
  struct Frame {
    sim::RgbImage glass;
    sim::Time t;
  };

  void write_pending() {
    for (const Frame &frame : pending_) {
      if (!error_.empty()) break;
      char name[32];
      std::snprintf(name, sizeof name, "frame-%03zu.png", names_.size() + 1);
      error_ = hostio::write_png(hostio::path_in(dir_, name), frame.glass);
      if (!error_.empty()) {
        error_ = "lcdsim: " + error_;
      } else {
        names_.push_back(name);
        times_.push_back(to_seconds(frame.t));
      }
    }
    pending_.clear();
  }

  std::string dir_;
  std::vector<Frame> pending_;
  std::vector<std::string> names_;
  std::vector<double> times_;
  std::string error_;
};

int fail(const std::string &message) {
  std::cerr << lcdsim::escaped(message) << '\n';  // one line, whatever a path holds
  return kExitUsage;
}

// sim::run, but a host allocation failing inside the firmware's run ends the run there.
sim::RunResult run_firmware(sim::Board &board, int (*firmware)(), bool *out_of_host_memory) {
  try {
    return sim::run(board, firmware);
  } catch (const std::bad_alloc &) {
    *out_of_host_memory = true;
    sim::RunResult result;
    result.at = board.now();
    return result;
  }
}

// The reference picture, read before the run so that a long run never ends on a bad file.
std::optional<sim::RgbImage> load_reference(const std::string &path, std::string *error) {
  sim::RgbImage picture;
  if (const std::string why = hostio::read_png(path, &picture, "lcdsim"); !why.empty()) {
    *error = "lcdsim: --expect-png: " + why;
    return std::nullopt;
  }
  if (picture.width != sim::Panel::kGlassWidth || picture.height != sim::Panel::kGlassHeight) {
    *error = "lcdsim: --expect-png: " + path + " is " + std::to_string(picture.width) + " x " +
             std::to_string(picture.height) + ", not the glass's 240 x 240";
    return std::nullopt;
  }
  return picture;
}

int run_lcdsim(int argc, char **argv, int (*firmware)()) {
  const lcdsim::ParseResult parsed = lcdsim::parse_options(argc, argv);
  if (!parsed.options) return fail(parsed.error);
  const lcdsim::Options &options = *parsed.options;
  if (options.help) {
    std::cout << lcdsim::usage();
    return 0;
  }
  for (const std::string &warning : parsed.warnings) std::cerr << warning << '\n';
  if (options.window && !lcdsim::window_available()) {
    return fail("lcdsim: this lcdsim was built without SDL2: --window is not available");
  }

  // Inputs and outputs are checked before the run, so a long run never ends in an unreadable
  // reference or an unwritable folder.
  if (!options.out_dir.empty()) {
    const std::string error = hostio::ensure_directory(options.out_dir);
    if (!error.empty()) return fail("lcdsim: " + error);
    const std::string stale = lcdsim::remove_earlier_outputs(options.out_dir);
    if (!stale.empty()) return fail(stale);
  }
  std::optional<sim::RgbImage> reference;
  if (!options.expect_png.empty()) {
    std::string error;
    reference = load_reference(options.expect_png, &error);
    if (!reference) return fail(error);
  }
  std::unique_ptr<hostio::AtomicFile> bus_log_file;
  if (!options.bus_log_path.empty()) {
    bus_log_file = std::make_unique<hostio::AtomicFile>(options.bus_log_path);
    if (!bus_log_file->error().empty()) return fail("lcdsim: " + bus_log_file->error());
  }

  std::unique_ptr<lcdsim::ConsolePty> pty;
  std::unique_ptr<lcdsim::TeeToPty> tee;
  std::unique_ptr<std::ostream> console_out;
  if (options.console_pty) {
    std::string error;
    pty = lcdsim::ConsolePty::open(&error);
    if (!pty) return fail(error);
    tee = std::make_unique<lcdsim::TeeToPty>(std::cout, *pty);
    console_out = std::make_unique<std::ostream>(tee.get());
    std::cerr << "lcdsim: console on " << pty->path() << '\n';
  }

  const bool paced = options.realtime || options.window || options.speed > 0;
  std::unique_ptr<lcdsim::ScaledWallClock> wall;
  if (options.speed > 0 && options.speed != 1) {
    wall = std::make_unique<lcdsim::ScaledWallClock>(options.speed);
  }
  sim::BoardConfig config;
  config.console_out = console_out ? console_out.get() : &std::cout;
  config.on_dropped_text = [](std::string_view bytes) {
    std::cerr << "lcdsim: console not started: dropped \"" << sim::escape_text(bytes) << "\"\n";
  };
  if (options.heap_bytes != 0) config.heap_bytes = options.heap_bytes;
  config.malloc_returns_null = options.malloc_returns_null;
  config.realtime = paced;  // a window is paced to real time
  config.wall_clock = wall.get();
  sim::Board board(config);
  lcdsim::RunStopper stopper(board);
  lcdsim::StopSignals stop_signals([&stopper] { stopper.stop(lcdsim::EndReason::Signal); });
  board.add_observer(&stop_signals);

  std::unique_ptr<lcdsim::VcdTrace> trace;
  if (!options.trace_path.empty()) {
    lcdsim::PinLevels initial{};
    for (unsigned pin = 0; pin < initial.size(); pin++) initial[pin] = board.pad_level(pin);
    trace = std::make_unique<lcdsim::VcdTrace>(options.trace_path, initial,
                                               options.trace_until_s < 0
                                                   ? lcdsim::kTraceWholeRun
                                                   : lcdsim::seconds_to_time(options.trace_until_s),
                                               lcdsim::seconds_to_time(options.trace_from_s));
    if (!trace->error().empty()) return fail(trace->error());
  }

  sim::Panel panel;
  board.add_observer(&panel);
  lcdsim::BacklightLog backlight;
  board.add_observer(&backlight);
  if (trace) board.add_observer(trace.get());
  std::unique_ptr<lcdsim::BusLog> bus_log;
  if (bus_log_file) {
    bus_log = std::make_unique<lcdsim::BusLog>(
        board, panel, [&bus_log_file](std::string_view text) { return bus_log_file->write(text); });
    board.add_observer(bus_log.get());
    panel.add_listener(bus_log.get());
  }
  lcdsim::SnapshotSchedule snapshots(panel, options.out_dir, options.snapshots);
  // Each of these hears every step of time: only those with something to do are added.
  if (!options.snapshots.empty()) board.add_observer(&snapshots);
  lcdsim::TimedExpectations expects(board, options.expects);
  if (!options.expects.empty()) board.add_observer(&expects);
  // Time is told once per step; these need it exactly at their times.
  for (const lcdsim::TimedSnapshot &s : options.snapshots) board.wake_at(s.t);
  for (const lcdsim::TimedExpect &e : options.expects) board.wake_at(e.t);
  lcdsim::FailTextWatch fail_text(board, options.fail_text, [&stopper](const std::string &) {
    stopper.stop(lcdsim::EndReason::FailText);
  });
  if (!options.fail_text.empty()) board.add_observer(&fail_text);
  // Each --expect-text is looked for as the console grows, the way --fail-text is: a long run's
  // console is kept only in part.
  std::vector<std::unique_ptr<lcdsim::FailTextWatch>> expect_text;
  for (const std::string &t : options.expect_text) {
    expect_text.push_back(
        std::make_unique<lcdsim::FailTextWatch>(board, std::vector<std::string>{t}, nullptr));
    board.add_observer(expect_text.back().get());
  }

  std::unique_ptr<lcdsim::PanelWindow> window;
  if (options.window) {
    std::string window_error;
    lcdsim::WindowConfig window_config;
    window_config.scale = options.scale;
    window_config.screenshot_dir = options.out_dir;
    window_config.notes = &std::cerr;
    window = lcdsim::PanelWindow::open(board, panel, window_config, &window_error);
    if (!window) return fail(window_error);
    window->on_quit([&stopper] { stopper.stop(lcdsim::EndReason::WindowClosed); });
  }

  FrameWriter frames(options.out_dir);
  if (!options.out_dir.empty()) {
    panel.on_full_frame([&frames](const sim::Panel &p) { frames.take(p); });
    board.add_observer(&frames);
  }

  // A person at a terminal sees how far a long run is; a script asks with --progress.
  std::unique_ptr<sim::WallClock> progress_clock;
  std::unique_ptr<lcdsim::Progress> progress;
  if (options.progress || isatty(STDERR_FILENO)) {
    progress_clock = sim::make_host_wall_clock();
    progress = std::make_unique<lcdsim::Progress>(
        std::cerr, lcdsim::seconds_to_time(options.until_s), *progress_clock);
    board.add_observer(progress.get());
  }

  // A script that changes under the run ends it: what it would do from there is unknown.
  lcdsim::KeyFeed keys(board, options.keys, [&stopper] { stopper.stop(lcdsim::EndReason::Until); });
  if (!keys.error().empty()) return fail(keys.error());
  board.set_deadline(lcdsim::seconds_to_time(options.until_s));

  bool out_of_host_memory = false;
  const sim::RunResult result = run_firmware(board, firmware, &out_of_host_memory);
  std::cout.flush();
  if (!keys.error().empty()) return fail(keys.error());
  fail_text.check_now();  // text printed after the last step of time
  if (fail_text.seen()) stopper.stop(lcdsim::EndReason::FailText);
  const lcdsim::EndReason end =
      out_of_host_memory ? lcdsim::EndReason::OutOfHostMemory : stopper.reason(result);
  if (progress) progress->finish(board.now(), options.progress);
  // A run cut at the deadline may stop inside a transfer: that is no fault of the firmware.
  if (result.end != sim::RunResult::End::Deadline) panel.finish(board.now());
  snapshots.finish(board.now());
  expects.finish(board.now());

  frames.finish();
  std::string error = frames.error();
  if (error.empty()) error = snapshots.error();
  if (trace) {
    trace->finish(board.now());
    if (error.empty()) error = trace->error();
  }

  // The checks, in the order given: the console's, then the picture's.
  std::vector<std::string> failures;
  if (fail_text.seen()) {
    failures.push_back("lcdsim: --fail-text: the console showed '" +
                       sim::escape_text(*fail_text.seen()) + "' at " +
                       lcdsim::seconds_text(board.now()) + " s");
  }
  std::vector<std::string> not_seen;
  for (std::size_t i = 0; i < expect_text.size(); ++i) {
    expect_text[i]->check_now();
    if (!expect_text[i]->seen()) not_seen.push_back(options.expect_text[i]);
  }
  for (const std::string &f : lcdsim::missing_texts("", not_seen)) {
    failures.push_back(f);
  }
  failures.insert(failures.end(), expects.failures().begin(), expects.failures().end());
  const sim::RgbImage final_picture = sim::snapshot(panel);
  std::optional<lcdsim::PictureDiff> diff;
  if (reference) {
    diff = lcdsim::diff_pictures(final_picture, *reference);
    if (diff->differing > 0) {
      failures.push_back(
          "lcdsim: --expect-png failed: " + std::to_string(diff->differing) +
          " of 57600 pixels differ from " + options.expect_png +
          (options.out_dir.empty() ? " (--out DIR gets final.diff.png)" : " (see final.diff.png)"));
    }
  }

  lcdsim::Report report;
  report.sim_time_s = to_seconds(board.now());
  report.console = board.console().text();
  report.console_omitted_bytes = board.console().omitted_bytes();
  report.spi_hz = board.spi(sim::wiring::kLcdSpi).rate_hz();
  report.bus_bytes = panel.bus_bytes();
  report.full_frames = panel.full_frames();
  report.window_writes = panel.window_writes();
  report.backlight = backlight.entries();
  report.backlight_omitted = backlight.omitted();
  for (const sim::Warning &w : panel.warnings()) {
    report.warnings.push_back({to_seconds(w.t), w.text});
  }
  report.warnings_omitted = panel.warnings_suppressed();
  report.end = lcdsim::end_name(end);
  if (end == lcdsim::EndReason::Panic) report.panic = result.message;
  report.exit_status = result.status;
  report.frames = frames.names();
  report.frame_times_s = frames.times();
  for (const auto &[file, t] : snapshots.written())
    report.snapshots.emplace_back(file, to_seconds(t));
  report.failures = failures;

  if (bus_log_file && error.empty()) {
    if (!bus_log->finish(board.now(), report.end)) error = "lcdsim: " + bus_log_file->error();
    if (error.empty()) {
      const std::string commit = bus_log_file->commit();
      if (!commit.empty()) error = "lcdsim: " + commit;
    }
  }
  if (!options.out_dir.empty() && error.empty()) {
    std::vector<std::pair<std::string, const sim::RgbImage *>> pictures{
        {"final.png", &final_picture}};
    if (diff && diff->differing > 0) pictures.emplace_back("final.diff.png", &diff->picture);
    for (const auto &[name, picture] : pictures) {
      if (error.empty())
        error = hostio::write_png(hostio::path_in(options.out_dir, name), *picture);
      if (!error.empty() && error.rfind("lcdsim: ", 0) != 0) error = "lcdsim: " + error;
    }
    if (error.empty()) {
      error = hostio::write_file_atomic(hostio::path_in(options.out_dir, "report.json"),
                                        lcdsim::to_json(report));
      if (!error.empty()) error = "lcdsim: " + error;
    }
  }
  if (out_of_host_memory) {
    // One line: the cause, and what became of the outputs.
    const std::string at = "lcdsim: out of host memory at " + lcdsim::seconds_text(board.now()) +
                           " s of simulated time";
    if (!error.empty()) return fail(at + "; " + error.substr(std::string("lcdsim: ").size()));
    return fail(at + (options.out_dir.empty() ? "" : "; the outputs are written"));
  }
  if (!error.empty()) return fail(error);

  // The outputs are complete: now the last picture may stay up as long as the person likes.
  if (window && options.keep_open && !window->quit_requested() && stop_signals.signal() == 0) {
    window->wait_closed();
  }

  int status = 0;
  if (result.end == sim::RunResult::End::Panic) {
    std::cerr << "lcdsim: the firmware stopped: " << result.message << '\n';
    status = kExitFailed;
  } else if (result.end == sim::RunResult::End::Exit && result.status != 0) {
    std::cerr << "lcdsim: the firmware exited with status " << result.status << '\n';
    status = kExitFailed;
  }
  for (const std::string &f : failures) std::cerr << f << '\n';
  if (!failures.empty()) status = kExitFailed;
  if (stop_signals.signal() != 0) {
    std::cerr << "lcdsim: stopped by " << lcdsim::signal_name(stop_signals.signal()) << " at "
              << lcdsim::seconds_text(board.now()) << " s of simulated time\n";
    return 128 + stop_signals.signal();
  }
  return status;
}

}  // namespace

int lcdsim_main(int argc, char **argv, int (*firmware)()) {
  try {
    return run_lcdsim(argc, argv, firmware);
  } catch (const std::bad_alloc &) {
    // Outside the run (or while writing after it): whatever was being written is dropped whole.
    return fail("lcdsim: out of host memory");
  }
}
