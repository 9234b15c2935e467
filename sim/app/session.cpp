#include "session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <new>
#include <string_view>
#include <utility>

#include "assertions.h"
#include "atomic_file.h"
#include "board/console.h"
#include "board/wiring.h"
#include "bus_log.h"
#include "console_pty.h"
#include "console_stdout.h"
#include "frame_writer.h"
#include "gif_recorder.h"
#include "key_recorder.h"
#include "out_dir.h"
#include "pacing.h"
#include "picture_checks.h"
#include "panel/snapshot.h"
#include "png_encode.h"
#include "png_read.h"
#include "progress.h"
#include "quote.h"
#include "report.h"
#include "runner/runner.h"
#include "script_waits.h"
#include "seconds.h"
#include "snapshots.h"
#include "vcd_trace.h"
#include "window.h"

namespace lcdsim {

namespace {

double to_seconds(sim::Time t) {
  return static_cast<double>(t) / 1e9;
}

std::string with_prefix(const std::string &error) {
  if (error.empty() || error.rfind("lcdsim: ", 0) == 0) return error;
  return "lcdsim: " + error;
}

// Whether path is in folder dir (however either is spelt) under a name lcdsim writes there.
bool names_an_output(const std::string &dir, const std::string &path) {
  const std::filesystem::path p(path);
  if (!is_run_output(p.filename().string())) return false;
  const std::string parent = p.has_parent_path() ? p.parent_path().string() : ".";
  struct stat in_parent {};
  struct stat in_dir {};
  return ::stat(parent.c_str(), &in_parent) == 0 && ::stat(dir.c_str(), &in_dir) == 0 &&
         in_parent.st_dev == in_dir.st_dev && in_parent.st_ino == in_dir.st_ino;
}

// The reference picture, read before the run so that a long run never ends on a bad file.
std::optional<sim::RgbImage> load_reference(const std::string &path, std::string *error,
                                            const std::function<bool()> &stop) {
  sim::RgbImage picture;
  if (const std::string why = hostio::read_png(path, &picture, "lcdsim", stop); !why.empty()) {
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

}  // namespace

// What is read before any output is made.
struct Session::Inputs {
  std::optional<sim::RgbImage> reference;               // --expect-png
  bool reference_is_final = false;                      // it is --out's final.png: kept
  std::map<std::string, sim::RgbImage> png_references;  // the scripts' expect-png, by file
  std::vector<TimedPngExpect> png_expects;              // the scripts' expect-png, after waits too
};

// Stops the run at the first failed write of an output that writes as the run goes (the trace,
// the bus log): a run into a full disk would otherwise go its whole course for nothing.
class WriteWatch : public sim::BoardObserver {
 public:
  WriteWatch(std::function<bool()> failed, RunStopper &stopper)
      : failed_(std::move(failed)), stopper_(stopper) {}
  sim::Interests interests() const override { return sim::Interests::time_only(); }
  void on_time(sim::Time) override {
    if (!stopped_ && failed_()) {
      stopped_ = true;
      stopper_.stop(EndReason::WriteFailed);
    }
  }

 private:
  std::function<bool()> failed_;
  RunStopper &stopper_;
  bool stopped_ = false;
};

// The most of the console's dropped text report.json keeps: a firmware that never starts its
// console may print for hours.
constexpr std::size_t kDroppedKeep = 4096;

// The observers and outputs, in the order they are made.
struct Session::Parts {
  std::unique_ptr<sim::WallClock> progress_clock;
  std::unique_ptr<Progress> progress;
  std::unique_ptr<NotesBeside> notes_beside;
  std::unique_ptr<std::ostream> notes_stream;
  std::unique_ptr<ConsoleStdout> stdout_copy;  // when the console goes to standard output
  std::unique_ptr<std::ostream> stdout_stream;
  std::string dropped;  // console text written before the console started (its start)
  std::unique_ptr<hostio::AtomicFile> bus_log_file;
  std::unique_ptr<ConsolePty> pty;
  std::unique_ptr<TeeToPty> tee;
  std::unique_ptr<PtyInput> pty_input;
  std::unique_ptr<std::ostream> console_out;
  std::unique_ptr<ScaledWallClock> wall;
  std::unique_ptr<RunStopper> stopper;
  std::unique_ptr<VcdTrace> trace;
  std::unique_ptr<WriteWatch> write_watch;
  BacklightLog backlight;
  std::unique_ptr<BusLog> bus_log;
  bool bus_log_failed = false;
  std::unique_ptr<SnapshotSchedule> snapshots;
  std::unique_ptr<TimedExpectations> expects;
  std::unique_ptr<TimedPictureChecks> picture_checks;
  std::unique_ptr<ScriptWaits> waits;
  std::unique_ptr<ConsoleTextWatch> fail_text;
  std::vector<std::unique_ptr<ConsoleTextWatch>> expect_text;
  std::unique_ptr<PanelWindow> window;
  std::unique_ptr<FrameWriter> frames;
  std::unique_ptr<GifRecorder> gif;
  std::unique_ptr<KeyRecorder> key_recording;
  std::unique_ptr<KeyFeed> keys;
  bool ran = false;
};

Session::Session(Options options, const SessionIo &io)
    : options_(std::move(options)),
      io_(io),
      // Before any output exists, so that a signal at any moment finds the temporaries known.
      signals_(std::make_unique<StopSignals>(
          [this] {
            if (parts_ && parts_->stopper) parts_->stopper->stop(EndReason::Signal);
          },
          io.signals_to_exit)),
      inputs_(std::make_unique<Inputs>()) {
  if (!io_.notes) io_.notes = &std::cerr;
}

Session::~Session() = default;

std::unique_ptr<Session> Session::open(Options options, const SessionIo &io, std::string *error) {
  std::unique_ptr<Session> session(new Session(std::move(options), io));
  const std::string why = session->prepare();
  if (!why.empty()) {
    if (error) *error = why;
    return nullptr;
  }
  return session;
}

void Session::on_full_frame(std::function<void(const sim::Panel &)> callback) {
  full_frame_.push_back(std::move(callback));
}

std::function<bool()> Session::stop_check() {
  return [this] { return signals_->signal() != 0; };
}

std::ostream &Session::notes() {
  return parts_->notes_stream ? *parts_->notes_stream : *io_.notes;
}

std::string Session::prepare() {
  parts_ = std::make_unique<Parts>();
  if (!io_.console) {
    // A reader that does not read must not hold the firmware up: a stop still ends the run.
    parts_->stdout_copy = std::make_unique<ConsoleStdout>(STDOUT_FILENO, stop_check());
    parts_->stdout_stream = std::make_unique<std::ostream>(parts_->stdout_copy.get());
    io_.console = parts_->stdout_stream.get();
  }
  start_progress();
  if (options_.window && !window_available()) {
    return "lcdsim: this lcdsim was built without SDL2: --window is not available";
  }
  // Inputs and outputs are checked before the run, so a long run never ends in an unreadable
  // reference or an unwritable folder.
  if (std::string error = read_inputs(); !error.empty()) return error;
  if (std::string error = check_outputs(); !error.empty()) return error;
  if (std::string error = clear_out(); !error.empty()) return error;
  if (std::string error = open_streams(); !error.empty()) return error;
  make_board();
  if (std::string error = open_trace(); !error.empty()) return error;
  attach_observers();
  if (std::string error = open_recordings(); !error.empty()) return error;
  if (std::string error = open_window(); !error.empty()) return error;
  attach_frames();
  if (parts_->progress) board_->add_observer(parts_->progress.get());
  parts_->keys = std::make_unique<KeyFeed>(*board_, options_.keys);
  board_->set_deadline(seconds_to_time(options_.until_s));
  return "";
}

void Session::start_progress() {
  const Options &o = options_;
  Parts &p = *parts_;
  // A person at a terminal sees how far a long run is; a script asks with --progress. Notes
  // then clear its line first.
  if (o.progress || (io_.notes == &std::cerr && isatty(STDERR_FILENO))) {
    p.progress_clock = sim::make_host_wall_clock();
    p.progress =
        std::make_unique<Progress>(*io_.notes, seconds_to_time(o.until_s), *p.progress_clock);
    p.notes_beside = std::make_unique<NotesBeside>(*io_.notes, *p.progress);
    p.notes_stream = std::make_unique<std::ostream>(p.notes_beside.get());
  }
}

// Every input is read before --out is cleared, and what an input option names stays: a
// reference kept from a good run may well sit in --out.
std::string Session::read_inputs() {
  const Options &o = options_;
  // The scripts' expect-png lines, those after a wait too.
  inputs_->png_expects = o.png_expects;
  for (const std::vector<ScriptWait> &waits : o.waits) {
    for (const ScriptWait &w : waits) {
      inputs_->png_expects.insert(inputs_->png_expects.end(), w.png_expects.begin(),
                                  w.png_expects.end());
    }
  }
  // A FIFO's writer may never come: a stop ends the wait, and the run, which then ends at its
  // first call, writes its outputs without what was not read.
  const std::function<bool()> stop = stop_check();
  if (const std::string error =
          load_references(inputs_->png_expects, inputs_->png_references, stop);
      !error.empty()) {
    return error;
  }
  if (!o.expect_png.empty() && !stop()) {
    std::string error;
    inputs_->reference = load_reference(o.expect_png, &error, stop);
    if (!inputs_->reference && !stop()) return error;
  }
  return "";
}

// The input files, as (option, path): the key scripts, the references.
std::vector<std::pair<std::string, std::string>> Session::input_files() const {
  const Options &o = options_;
  std::vector<std::pair<std::string, std::string>> inputs;
  for (const std::string &f : o.key_files) inputs.emplace_back("--keys", f);
  if (!o.expect_png.empty()) inputs.emplace_back("--expect-png", o.expect_png);
  for (const TimedPngExpect &e : inputs_->png_expects) inputs.emplace_back(e.where + ":", e.file);
  return inputs;
}

// Every file the run will write, by name.
RunOutputs Session::run_outputs() const {
  const Options &o = options_;
  RunOutputs outputs;
  for (const auto &[option, path] :
       {std::pair<const char *, const std::string &>{"--trace", o.trace_path},
        {"--bus-log", o.bus_log_path},
        {"--record", o.record_path},
        {"--record-keys", o.record_keys_path}}) {
    if (!path.empty()) outputs.named.emplace_back(option, path);
  }
  if (o.out_dir.empty()) return outputs;
  outputs.dir = o.out_dir;
  outputs.entries = {"final.png", "report.json"};
  if (!o.expect_png.empty()) outputs.entries.push_back("final.diff.png");
  for (const TimedSnapshot &s : o.snapshots) outputs.entries.push_back(s.name);
  for (const std::vector<ScriptWait> &waits : o.waits) {
    for (const ScriptWait &w : waits) {
      for (const TimedSnapshot &s : w.snapshots) outputs.entries.push_back(s.name);
    }
  }
  for (const TimedPngExpect &e : o.png_expects) {
    outputs.entries.push_back("expect-" + seconds_text(e.t) + ".diff.png");
  }
  return outputs;
}

// The outputs' names are checked before the run, and so is every input against every output:
// by name in --out, and as files, through whatever links lead there.
std::string Session::check_outputs() {
  const Options &o = options_;
  if (!o.out_dir.empty()) {
    if (const std::string error = hostio::ensure_directory(o.out_dir); !error.empty()) {
      return "lcdsim: " + error;
    }
  }
  const RunOutputs outputs = run_outputs();
  if (std::string error = check_output_names(outputs); !error.empty()) return error;
  const std::string final_png = o.out_dir.empty() ? "" : hostio::path_in(o.out_dir, "final.png");
  const std::vector<std::pair<FileId, std::string>> files = output_files(outputs);
  for (const auto &[option, path] : input_files()) {
    if (!o.out_dir.empty() && names_an_output(o.out_dir, path)) {
      // A final.png kept from a good run is the README's own example of a reference: the run
      // leaves it as it is. Any other output name would be written over as the run goes.
      const bool final =
          option == "--expect-png" && std::filesystem::path(path).filename() == "final.png";
      if (!final) {
        return "lcdsim: " + option + " " + path + " is in --out " + o.out_dir +
               " under a name the run writes: keep it outside --out or rename it";
      }
      inputs_->reference_is_final = true;
    }
    const std::optional<FileId> input = regular_file_id(path);
    if (!input) continue;
    for (const auto &[file, output] : files) {
      if (!(file == *input)) continue;
      // The folder's final.png under another name (a link to it): the reference, kept.
      if (option == "--expect-png" && output == final_png) {
        inputs_->reference_is_final = true;
        continue;
      }
      return "lcdsim: " + option + " " + path + " is the same file as " + output +
             ", which the run writes: keep inputs apart from the outputs";
    }
  }
  return "";
}

std::string Session::clear_out() {
  const Options &o = options_;
  if (o.out_dir.empty()) return "";
  std::vector<std::string> keep;
  for (const auto &input : input_files()) keep.push_back(input.second);
  return remove_earlier_outputs(o.out_dir, keep);
}

// The outputs opened before the board: the bus log and the console's pty.
std::string Session::open_streams() {
  const Options &o = options_;
  Parts &p = *parts_;
  if (!o.bus_log_path.empty()) {
    p.bus_log_file = std::make_unique<hostio::AtomicFile>(o.bus_log_path, hostio::Sync::none,
                                                          hostio::Target::named, stop_check());
    hostio::AtomicFile &file = *p.bus_log_file;
    if (!file.error().empty() && !file.interrupted()) return "lcdsim: " + file.error();
  }
  if (o.console_pty) {
    std::string error;
    p.pty = ConsolePty::open(&error);
    if (!p.pty) return error;
    p.tee = std::make_unique<TeeToPty>(*io_.console, *p.pty);
    p.console_out = std::make_unique<std::ostream>(p.tee.get());
    notes() << "lcdsim: console on " << p.pty->path() << '\n';
  }
  return "";
}

void Session::make_board() {
  const Options &o = options_;
  Parts &p = *parts_;
  const bool paced = o.realtime || o.window || o.speed > 0;
  if (o.speed > 0 && o.speed != 1) p.wall = std::make_unique<ScaledWallClock>(o.speed);
  sim::BoardConfig config;
  config.console_out = p.console_out ? p.console_out.get() : io_.console;
  // Text printed before the console starts is lost on the board too. The demo does it on every
  // run, so it is told only when asked; report.json keeps it.
  config.on_dropped_text = [&p, &notes = notes(), verbose = o.verbose](std::string_view bytes) {
    if (p.dropped.size() < kDroppedKeep) {
      p.dropped.append(bytes.substr(0, kDroppedKeep - p.dropped.size()));
    }
    if (verbose) {
      notes << "lcdsim: console not started: dropped \"" << sim::escape_text(bytes) << "\"\n";
    }
  };
  if (o.heap_bytes != 0) config.heap_bytes = o.heap_bytes;
  config.malloc_returns_null = o.malloc_returns_null;
  config.realtime = paced;  // a window is paced to real time
  config.wall_clock = p.wall.get();
  board_ = std::make_unique<sim::Board>(config);
  p.stopper = std::make_unique<RunStopper>(*board_);
  board_->add_observer(signals_.get());
  if (p.pty) p.pty_input = std::make_unique<PtyInput>(*board_, *p.pty);
  for (const TimedTyping &typed : o.typing) board_->console().receive_at(typed.t, typed.bytes);
}

std::string Session::open_trace() {
  const Options &o = options_;
  Parts &p = *parts_;
  if (o.trace_path.empty()) return "";
  PinLevels initial{};
  for (unsigned pin = 0; pin < initial.size(); pin++) initial[pin] = board_->pad_level(pin);
  p.trace = std::make_unique<VcdTrace>(
      o.trace_path, initial,
      o.trace_until_s < 0 ? kTraceWholeRun : seconds_to_time(o.trace_until_s),
      seconds_to_time(o.trace_from_s), stop_check());
  return p.trace->error();
}

// The board calls its observers in the order they are added.
void Session::attach_observers() {
  attach_recorders();
  attach_script_checks();
  attach_console_watches();
}

// The panel and what records the run as it goes: the backlight, the trace, the bus log.
void Session::attach_recorders() {
  Parts &p = *parts_;
  sim::Board &board = *board_;
  RunStopper &stopper = *p.stopper;
  board.add_observer(&panel_);
  board.add_observer(&p.backlight);
  if (p.trace) board.add_observer(p.trace.get());
  if (p.bus_log_file) {
    hostio::AtomicFile &file = *p.bus_log_file;
    p.bus_log =
        std::make_unique<BusLog>(board, panel_, [&p, &file, &stopper](std::string_view text) {
          if (file.write(text)) return true;
          if (file.interrupted()) return false;  // a FIFO nobody read, given up at the stop
          p.bus_log_failed = true;
          stopper.stop(EndReason::WriteFailed);
          return false;
        });
    board.add_observer(p.bus_log.get());
    panel_.add_listener(p.bus_log.get());
  }
}

// The snapshots and checks the options and the key scripts ask for at their times.
void Session::attach_script_checks() {
  const Options &o = options_;
  Parts &p = *parts_;
  sim::Board &board = *board_;
  RunStopper &stopper = *p.stopper;
  p.snapshots = std::make_unique<SnapshotSchedule>(
      panel_, o.out_dir, o.snapshots, [&stopper] { stopper.stop(EndReason::WriteFailed); });
  p.expects = std::make_unique<TimedExpectations>(board, o.expects);
  p.picture_checks = std::make_unique<TimedPictureChecks>(panel_, o.out_dir, o.png_expects,
                                                          std::move(inputs_->png_references));
  // Before the checks it hands the lines after a wait to, so that a line due at once is seen
  // in the same step.
  p.waits = std::make_unique<ScriptWaits>(
      board, WaitTargets{*p.snapshots, *p.expects, *p.picture_checks}, o.waits);
  const bool waiting = !p.waits->empty();
  if (waiting) board.add_observer(p.waits.get());
  // Each of these hears every step of time: only those with something to do are added.
  if (!o.snapshots.empty() || waiting) board.add_observer(p.snapshots.get());
  if (!o.expects.empty() || waiting) board.add_observer(p.expects.get());
  // Time is told once per step; these need it exactly at their times.
  for (const TimedSnapshot &s : o.snapshots) board.wake_at(s.t);
  for (const TimedExpect &e : o.expects) board.wake_at(e.t);
  const bool checking_pictures = !inputs_->png_expects.empty();
  if (checking_pictures) board.add_observer(p.picture_checks.get());
  // After the writers it looks at, so that it sees a failure in the step it happened.
  if (p.trace || checking_pictures) {
    p.write_watch = std::make_unique<WriteWatch>(
        [&p] {
          return (p.trace && !p.trace->error().empty()) || !p.picture_checks->error().empty();
        },
        stopper);
    board.add_observer(p.write_watch.get());
  }
  for (const TimedPngExpect &c : o.png_expects) board.wake_at(c.t);
}

void Session::attach_console_watches() {
  const Options &o = options_;
  Parts &p = *parts_;
  sim::Board &board = *board_;
  RunStopper &stopper = *p.stopper;
  p.fail_text = std::make_unique<ConsoleTextWatch>(
      board, o.fail_text, [&stopper](const std::string &) { stopper.stop(EndReason::FailText); });
  if (!o.fail_text.empty()) board.add_observer(p.fail_text.get());
  // Each --expect-text is looked for as the console grows, the way --fail-text is: a long run's
  // console is kept only in part.
  for (const std::string &t : o.expect_text) {
    p.expect_text.push_back(
        std::make_unique<ConsoleTextWatch>(board, std::vector<std::string>{t}, nullptr));
    board.add_observer(p.expect_text.back().get());
  }
}

// --record and --record-keys: made before the run, so that an unwritable one stops it there.
std::string Session::open_recordings() {
  const Options &o = options_;
  Parts &p = *parts_;
  RunStopper &stopper = *p.stopper;
  if (!o.record_path.empty()) {
    p.gif = std::make_unique<GifRecorder>(*board_, panel_, o.record_path,
                                          [&stopper] { stopper.stop(EndReason::WriteFailed); });
    if (!p.gif->error().empty()) return p.gif->error();
  }
  if (!o.record_keys_path.empty()) {
    p.key_recording = std::make_unique<KeyRecorder>(o.record_keys_path);
    if (!p.key_recording->error().empty()) return p.key_recording->error();
  }
  return "";
}

std::string Session::open_window() {
  const Options &o = options_;
  Parts &p = *parts_;
  if (!o.window) return "";
  std::string window_error;
  WindowConfig window_config;
  window_config.scale = o.scale;
  window_config.screenshot_dir = o.out_dir;
  window_config.notes = &notes();
  if (o.speed > 0) window_config.speed = o.speed;
  window_config.ready_note = o.window_ready;
  window_config.app_name = io_.app.name;
  p.window = PanelWindow::open(*board_, panel_, window_config, &window_error);
  if (!p.window) return window_error;
  RunStopper &stopper = *p.stopper;
  p.window->on_quit([&stopper] { stopper.stop(EndReason::WindowClosed); });
  if (KeyRecorder *keys = p.key_recording.get()) {
    p.window->on_key([keys](sim::Time t, unsigned gpio, bool held) { keys->add(t, gpio, held); });
    p.window->on_typed([keys](sim::Time t, const std::string &text) { keys->add_typing(t, text); });
  }
  return "";
}

void Session::attach_frames() {
  Parts &p = *parts_;
  RunStopper &stopper = *p.stopper;
  p.frames = std::make_unique<FrameWriter>(
      options_.out_dir, [&stopper] { stopper.stop(EndReason::WriteFailed); },
      options_.frames != "none");
  if (!options_.out_dir.empty()) board_->add_observer(p.frames.get());
  // One callback for the panel: lcdsim's frames first, then whoever else asked.
  panel_.on_full_frame([this](const sim::Panel &panel) {
    if (!options_.out_dir.empty()) parts_->frames->take(panel);
    for (const auto &f : full_frame_) f(panel);
  });
}

// What a run leaves for its outputs and its last lines.
struct Session::Ending {
  sim::RunResult result;
  sim::RunControl control;
  bool out_of_host_memory = false;
  Outcome outcome;
  std::string error;                  // the first output that failed: the one told
  std::vector<std::string> given_up;  // outputs in place that nothing read by the stop
  std::vector<std::string> failures;
  sim::RgbImage final_picture;
  std::optional<PictureDiff> diff;

  void keep_first(const std::string &e) {
    if (e.empty() || !error.empty()) return;
    error = with_prefix(e);
    // An output that could not be written, at the last flush too, is how the run ends: its end
    // gives the exit code (2), whatever had ended it before.
    if (outcome.end != EndReason::OutOfHostMemory) {
      outcome.end = EndReason::WriteFailed;
      outcome.firmware_status = 0;
      outcome.signal = 0;
      outcome.panic.clear();
    }
  }
};

Outcome Session::run(int (*firmware)()) {
  if (parts_->ran) {
    notes() << "lcdsim: a session runs once\n";
    Outcome outcome;
    outcome.output_failed = true;
    return outcome;
  }
  parts_->ran = true;
  Ending e;
  run_firmware(firmware, e);
  settle_ending(e);
  finish_streams(e);
  collect_checks(e);
  write_pictures(e);
  write_report(e);
  if (tell_failed_outputs(e)) return e.outcome;
  // The outputs are complete: now the last picture may stay up as long as the person likes.
  if (parts_->window && options_.keep_open && !parts_->window->quit_requested() &&
      signals_->signal() == 0) {
    parts_->window->wait_closed([this] { return signals_->signal() != 0; });
  }
  tell_outcome(e);
  return e.outcome;
}

void Session::run_firmware(int (*firmware)(), Ending &e) {
  // A signal ends the run wherever the firmware is: in a call, a paced sleep or its own loop.
  e.control.stop_requested = [this] { return signals_->signal() != 0; };
  // Whole milliseconds, at least one: what the watchdog counts in.
  e.control.stall_after = std::chrono::milliseconds(
      std::max<long long>(1, std::llround(options_.stall_after_s * 1000)));
  try {
    e.result = sim::run(*board_, firmware, e.control);
  } catch (const std::bad_alloc &) {
    // A host allocation failing inside the firmware's run ends the run there.
    e.out_of_host_memory = true;
    e.result.at = board_->now();
  }
}

// The ending is settled here, when the run is over: a signal that comes later, while the
// outputs are written, changes neither the report nor the exit code.
void Session::settle_ending(Ending &e) {
  Parts &p = *parts_;
  const sim::Time now = board_->now();
  io_.console->flush();
  if (p.stdout_copy) p.stdout_copy->finish();
  p.fail_text->check_now();  // text printed after the last step of time
  if (p.fail_text->seen()) p.stopper->stop(EndReason::FailText);
  Outcome &outcome = e.outcome;
  outcome.end = e.out_of_host_memory ? EndReason::OutOfHostMemory : p.stopper->reason(e.result);
  if (outcome.end == EndReason::Exit) outcome.firmware_status = e.result.status;
  if (outcome.end == EndReason::Signal) outcome.signal = signals_->signal();
  if (outcome.end == EndReason::Panic) outcome.panic = e.result.message;
  if (outcome.end == EndReason::Crashed) outcome.crash = e.result.message;
  if (p.progress) p.progress->finish(now, options_.progress);
  // A run cut from outside may stop inside a transfer: that is no fault of the firmware.
  if (e.result.end == sim::RunResult::End::Exit || e.result.end == sim::RunResult::End::Panic ||
      e.result.end == sim::RunResult::End::Crashed) {
    panel_.finish(now);
  }
  p.waits->finish(now);
  p.snapshots->finish(now);
  p.expects->finish(now);
  p.picture_checks->finish(now);
}

// Every output that can still be written is; the first failure is the one told.
void Session::finish_streams(Ending &e) {
  Parts &p = *parts_;
  p.frames->finish();
  e.keep_first(p.frames->error());
  e.keep_first(p.snapshots->error());
  e.keep_first(p.picture_checks->error());
  if (p.trace) {
    p.trace->finish(board_->now());
    e.keep_first(p.trace->error());
    if (p.trace->interrupted()) e.given_up.push_back("--trace: " + p.trace->interrupted_error());
  }
  if (p.gif) e.keep_first(p.gif->finish(board_->now()));
  if (p.key_recording) {
    e.keep_first(p.key_recording->finish(board_->now(), end_name(e.outcome.end)));
  }
}

// The checks, in the order given: the console's, then the picture's.
void Session::collect_checks(Ending &e) {
  const Options &o = options_;
  Parts &p = *parts_;
  std::vector<std::string> &failures = e.failures;
  if (p.fail_text->seen()) {
    failures.push_back("lcdsim: --fail-text: the console showed '" +
                       sim::escape_text(*p.fail_text->seen()) + "' at " +
                       seconds_text(board_->now()) + " s");
  }
  std::vector<std::string> not_seen;
  for (std::size_t i = 0; i < p.expect_text.size(); ++i) {
    p.expect_text[i]->check_now();
    if (!p.expect_text[i]->seen()) not_seen.push_back(o.expect_text[i]);
  }
  for (const std::string &f : missing_texts("", not_seen)) failures.push_back(f);
  failures.insert(failures.end(), p.waits->failures().begin(), p.waits->failures().end());
  failures.insert(failures.end(), p.expects->failures().begin(), p.expects->failures().end());
  failures.insert(failures.end(), p.picture_checks->failures().begin(),
                  p.picture_checks->failures().end());
  e.final_picture = sim::snapshot(panel_);
  if (inputs_->reference) {
    e.diff = diff_pictures(e.final_picture, *inputs_->reference);
    if (e.diff->differing > 0) {
      failures.push_back(
          "lcdsim: --expect-png failed: " + std::to_string(e.diff->differing) +
          " of 57600 pixels differ from " + o.expect_png +
          (o.out_dir.empty() ? " (--out DIR gets final.diff.png)" : " (see final.diff.png)"));
    }
  }
  if (o.fail_on_warning && !panel_.warnings().empty()) {
    failures.push_back("lcdsim: --fail-on-warning: " + warnings_summary());
  }
  e.outcome.checks_failed = !failures.empty();
}

std::string Session::warnings_summary() const {
  const std::vector<sim::Warning> &warnings = panel_.warnings();
  if (warnings.empty()) return "";
  const std::uint64_t n = warnings.size() + panel_.warnings_suppressed();
  return "the panel model warned " + std::to_string(n) + (n == 1 ? " time" : " times") +
         "; the first, at " + seconds_text(warnings.front().t) + " s: " + warnings.front().text;
}

// The outputs written once the checks are known: the bus log's last line names the ending, so
// it comes after the pictures, whose failure would change it.
void Session::write_pictures(Ending &e) {
  const Options &o = options_;
  Parts &p = *parts_;
  if (!o.out_dir.empty()) {
    std::vector<std::pair<std::string, const sim::RgbImage *>> pictures{
        {"final.png", &e.final_picture}};
    if (e.diff && e.diff->differing > 0) pictures.emplace_back("final.diff.png", &e.diff->picture);
    for (const auto &[name, picture] : pictures) {
      // Equal to the reference, final.png would not change; different, it stays the reference.
      if (name == "final.png" && inputs_->reference_is_final) continue;
      e.keep_first(write_output_png(o.out_dir, name, *picture));
    }
  }
  if (p.bus_log_file) {
    // A log that lost a piece is not published: its temporary goes.
    if (!p.bus_log->finish(board_->now(), end_name(e.outcome.end)) || p.bus_log_failed) {
      if (p.bus_log_file->interrupted()) {
        e.given_up.push_back("--bus-log: " + p.bus_log_file->error());
      } else {
        e.keep_first(p.bus_log_file->error());
      }
    } else {
      e.keep_first(p.bus_log_file->commit());
    }
  }
  e.outcome.output_failed = !e.error.empty();
}

void Session::write_report(Ending &e) {
  if (options_.out_dir.empty()) return;
  const sim::Board &board = *board_;
  const Parts &p = *parts_;
  Report report;
  report.firmware = io_.firmware;
  report.app = io_.app;
  report.sim_time_s = to_seconds(board.now());
  report.console = board.console().text();
  report.console_omitted_bytes = board.console().omitted_bytes();
  if (p.stdout_copy) report.console_unwritten_bytes = p.stdout_copy->unwritten_bytes();
  report.console_dropped = p.dropped;
  report.console_dropped_bytes = board.console().dropped_bytes();
  report.spi_hz = board.spi(sim::wiring::kLcdSpi).rate_hz();
  report.bus_bytes = panel_.bus_bytes();
  report.full_frames = panel_.full_frames();
  report.window_writes = panel_.window_writes();
  report.backlight = p.backlight.entries();
  report.backlight_omitted = p.backlight.omitted();
  for (const sim::Warning &w : panel_.warnings()) {
    report.warnings.push_back({to_seconds(w.t), w.text});
  }
  report.warnings_omitted = panel_.warnings_suppressed();
  report.end = end_name(e.outcome.end);
  report.output_error = e.error;
  report.lcdsim_exit_code = exit_code(e.outcome);
  report.panic = e.outcome.panic;
  report.crash = e.outcome.crash;
  report.exit_status = e.outcome.firmware_status;
  report.frames = p.frames->names();
  report.frame_times_s = p.frames->times();
  for (const auto &[file, t] : p.snapshots->written()) {
    report.snapshots.emplace_back(file, to_seconds(t));
  }
  report.failures = e.failures;
  // A second signal from here on exits at once: with another code, it takes the report too.
  signals_->writing_report(hostio::path_in(options_.out_dir, "report.json"),
                           report.lcdsim_exit_code);
  const std::string report_error =
      with_prefix(write_output(options_.out_dir, "report.json", to_json(report)));
  if (!report_error.empty()) {
    e.keep_first(report_error);
    e.outcome.output_failed = true;
  }
}

// Tells a run out of host memory or an output that failed, in one line; whether it did.
bool Session::tell_failed_outputs(const Ending &e) {
  if (e.out_of_host_memory) {
    const std::string at = " at " + seconds_text(board_->now()) + " s of simulated time";
    // One line: the cause, and what became of the outputs.
    if (!e.error.empty()) {
      notes() << escaped("lcdsim: out of host memory" + at + "; " +
                         e.error.substr(std::string("lcdsim: ").size()))
              << '\n';
    } else {
      notes() << escaped("lcdsim: out of host memory" + at +
                         (options_.out_dir.empty() ? "" : "; the outputs are written"))
              << '\n';
    }
    return true;
  }
  if (!e.error.empty()) {
    notes() << escaped(e.error) << '\n';  // one line, whatever a path holds
    return true;
  }
  return false;
}

// What of the console standard output did not take: a reader that closed its end on purpose
// (head -1) is no news unless asked; one that failed or never read is.
void Session::tell_console_copy() {
  const ConsoleStdout *copy = parts_->stdout_copy.get();
  if (copy == nullptr || copy->unwritten_bytes() == 0) return;
  const std::string bytes = std::to_string(copy->unwritten_bytes()) + " bytes of the console";
  const int error = copy->error();
  if (error == EPIPE) {
    if (options_.verbose) {
      notes() << "lcdsim: standard output was closed: " << bytes
              << " were not written there (report.json keeps the console)\n";
    }
  } else if (error != 0) {
    notes() << "lcdsim: standard output failed (" << std::strerror(error) << "): " << bytes
            << " were not written there\n";
  } else {
    notes() << "lcdsim: " << bytes
            << " were not written to standard output: nothing read them before the stop\n";
  }
}

void Session::tell_outcome(const Ending &e) {
  const Options &o = options_;
  const sim::Board &board = *board_;
  std::ostream &notes = this->notes();
  if (e.outcome.end == EndReason::Panic) {
    notes << "lcdsim: the firmware stopped: " << e.result.message << '\n';
  } else if (e.outcome.end == EndReason::Crashed) {
    notes << "lcdsim: the firmware crashed at " << seconds_text(board.now())
          << " s: " << escaped(e.result.message) << '\n';
  } else if (e.outcome.end == EndReason::Stalled) {
    notes << "lcdsim: the firmware stalled at " << seconds_text(board.now()) << " s: it ran "
          << e.control.stall_after.count() / 1000.0
          << " s of real time without an SDK call, so simulated time could not move; a loop that "
             "waits must call the SDK (gpio_get, time_us_64, sleep_ms, tight_loop_contents)\n";
  } else if (e.outcome.end == EndReason::Exit && e.result.status != 0) {
    notes << "lcdsim: the firmware exited with status " << e.result.status << '\n';
  }
  // News: the firmware's console never started, so everything it printed is gone.
  if (!board.console().started() && board.console().dropped_bytes() != 0 && !o.verbose) {
    notes << "lcdsim: the console never started (stdio_init_all was not called): "
          << board.console().dropped_bytes() << " bytes printed were dropped"
          << (o.out_dir.empty() ? " (--verbose shows them)" : " (see report.json)") << '\n';
  }
  if (inputs_->reference_is_final && e.diff && e.diff->differing > 0) {
    notes << "lcdsim: " << escaped(o.expect_png)
          << " is the --expect-png reference: left as it was, not replaced by this run's final "
             "picture\n";
  }
  if (!o.fail_on_warning && !panel_.warnings().empty()) {
    notes << "lcdsim: " << warnings_summary()
          << (o.out_dir.empty() ? "" : " (all of them in report.json)") << '\n';
  }
  for (const std::string &f : e.failures) notes << f << '\n';
  for (const std::string &g : e.given_up) notes << "lcdsim: " << escaped(g) << '\n';
  tell_console_copy();
  if (e.outcome.end == EndReason::Signal) {
    notes << "lcdsim: stopped by " << signal_name(e.outcome.signal) << " at "
          << seconds_text(board.now()) << " s of simulated time\n";
  } else if (signals_->signal() != 0) {
    notes << "lcdsim: " << signal_name(signals_->signal())
          << " came after the run had ended: the outputs are complete\n";
  }
}

}  // namespace lcdsim
