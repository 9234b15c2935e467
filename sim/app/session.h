// One lcdsim run of a firmware: the board, the panel and every observer the options ask for
// (frames, snapshots, checks, bus log, trace, window, progress), run to an outcome, with the
// outputs written and the outcome told in one line on standard error.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_info.h"
#include "board/board.h"
#include "options.h"
#include "out_dir.h"
#include "panel/panel.h"
#include "run_outcome.h"
#include "signals.h"

namespace lcdsim {

// Where a session's streams go and what it calls the firmware.
struct SessionIo {
  // The firmware's console; null: standard output, written by a thread of its own so that a
  // reader that does not read holds nothing up (console_stdout.h).
  std::ostream *console = nullptr;
  std::ostream *notes = nullptr;  // lcdsim's "lcdsim: ..." lines; null: std::cerr
  std::string firmware;           // the firmware's name, for report.json; "" leaves it out
  AppInfo app = lcdsim_app();     // who this lcdsim is: the window's title, report.json's app
  // lcdsim's own process: the stop signals' handlers stay until it exits (see StopSignals).
  bool signals_to_exit = false;
};

class Session {
 public:
  // Installs the stop signals' handlers, reads every input the options name (reference picture,
  // scripts), and only then prepares the outputs (clears --out of an earlier run's files, opens
  // the bus log, the trace, the window). Null with a one-line "lcdsim: ..." in *error when an
  // input or an output fails; one session at a time, as one board. The session keeps the options
  // (a day's key events among them): pass them moved unless they are needed after.
  static std::unique_ptr<Session> open(Options options, const SessionIo &io, std::string *error);
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  // For a test or a benchmark that watches more than lcdsim does: observers added to the board
  // before run() hear the whole run.
  sim::Board &board() { return *board_; }
  sim::Panel &panel() { return panel_; }
  // Called at every whole-panel transfer, after lcdsim's own frame writer.
  void on_full_frame(std::function<void(const sim::Panel &)> callback);

  // Runs firmware (once) to its end, writes the outputs, tells the outcome and the failed checks
  // on the notes stream, keeps a --keep-open window up, and returns the outcome.
  Outcome run(int (*firmware)());

 private:
  struct Inputs;
  struct Parts;
  struct Ending;
  Session(Options options, const SessionIo &io);
  std::ostream &notes();
  // Whether a stop signal has come: for what waits on the outside world (outputs, inputs).
  std::function<bool()> stop_check();

  // The steps of open(), in order; a step that can fail returns its one-line error, or "".
  std::string prepare();
  void start_progress();
  std::string read_inputs();
  std::vector<std::pair<std::string, std::string>> input_files() const;
  RunOutputs run_outputs() const;
  std::string check_outputs();
  std::string clear_out();
  std::string open_streams();
  void make_board();
  std::string open_trace();
  void attach_observers();
  void attach_recorders();
  void attach_script_checks();
  void attach_console_watches();
  std::string open_recordings();
  std::string open_window();
  void attach_frames();

  // The steps of run(), in order.
  void run_firmware(int (*firmware)(), Ending &e);
  void settle_ending(Ending &e);
  void finish_streams(Ending &e);
  void collect_checks(Ending &e);
  // One line on the panel model's protocol warnings: how many, and the first; "" for none.
  std::string warnings_summary() const;
  void write_pictures(Ending &e);
  void write_report(Ending &e);
  bool tell_failed_outputs(const Ending &e);
  void tell_console_copy();
  void tell_outcome(const Ending &e);

  Options options_;
  SessionIo io_;
  // Destroyed from the bottom up: the observers before the board they watch, the signal
  // handlers last, so that no signal finds half a session.
  std::unique_ptr<StopSignals> signals_;
  std::unique_ptr<Inputs> inputs_;
  std::unique_ptr<sim::Board> board_;
  sim::Panel panel_;
  std::unique_ptr<Parts> parts_;
  std::vector<std::function<void(const sim::Panel &)>> full_frame_;
};

}  // namespace lcdsim
