/*
 * Holds the command line's options as one table of rows, so that parsing and help work from the
 * same data. make_table builds the rows, option_table keeps them for the life of the program, and
 * find_option hands out pointers into that copy. A row's take field pairs a value grammar with the
 * place its result goes, which take_value acts on, while option_help lays out the row's display
 * and help text.
 */
#include "option_table.h"

#include "options.h"
#include "seconds.h"
#include "window_scale.h"

#ifndef LCDSIM_VERSION
#error "LCDSIM_VERSION is set by the build"
#endif

namespace lcdsim {

namespace {

// A row fills OptionSpec by position: name, alias, id, take, value, display, help. The name, alias
// and display are views, so they must point at literals, which outlive this call; value and help
// are strings because some are joined here from locals such as max_scale. A flag leaves value and
// display empty, and option_help then prints no placeholder after its name.
std::vector<OptionSpec> make_table() {
  using Id = OptionId;
  using namespace option_value;
  // Limits in the help are written from constants, and for the scale, heap and speed these are the
  // ones the value parsers check against, so changing a constant moves the check and its text
  // together. The heap's 1 << 30 bytes, shifted right by 20, reads 1024M.
  const std::string max_s = std::to_string(kMaxSeconds);
  const std::string max_scale = std::to_string(kMaxWindowScale);
  return {
      {"--until", "", Id::until, RunLength{&Options::until_s}, "seconds", "S",
       "simulated seconds to run, 0 < S <= " + max_s + " (default 12)"},
      {"--hold", "", Id::hold, KeyHold{}, "KEY@T1-T2", "KEY@T1-T2",
       "hold KEY from T1 to T2 seconds, 0 <= T1 < T2; may repeat"},
      {"--keys", "", Id::keys, KeyScriptFile{&Options::key_files}, "a key script file", "FILE",
       "a key script (below): key events, snapshots and expectations; may repeat; - reads it "
       "from standard input"},
      {"--out", "", Id::out, FolderName{&Options::out_dir}, "a folder", "DIR",
       "write frame-NNN.png, final.png and report.json into DIR, created if missing (default: no "
       "files); first removes from DIR what an earlier run wrote there (frame-*.png, snap-*.png, "
       "final*.png, expect-*.diff.png, report.json, and the snapshots its report.json lists), "
       "only files and links, and nothing else"},
      {"--frames", "", Id::frames, Choice{&Options::frames, {"all", "none"}}, "all or none",
       "all|none",
       "with --out: all writes frame-NNN.png for every whole-panel transfer (the default), none "
       "writes none (report.json still gives frame_times_s)"},
      {"--snapshot-at", "", Id::snapshot_at, SnapshotTimes{}, "seconds, e.g. 11.2,11.6", "T[,T...]",
       "write snap-T.png of the glass at each time T into --out DIR"},
      {"--expect-text", "", Id::expect_text, Texts{&Options::expect_text}, "text", "TEXT",
       "fail unless the console shows TEXT by the end; may repeat; escapes as in a script's "
       "expect (\\\\ \\r \\n \\t)"},
      {"--fail-text", "", Id::fail_text, Texts{&Options::fail_text}, "text", "TEXT",
       "end the run, failed, as soon as the console shows TEXT; may repeat; escapes as for "
       "--expect-text"},
      {"--expect-png", "", Id::expect_png, FileName{&Options::expect_png}, "a PNG file", "FILE",
       "fail unless the final glass equals the 240 x 240 picture FILE; on a mismatch, --out DIR "
       "gets final.diff.png (differing pixels in magenta)"},
      {"--fail-on-warning", "", Id::fail_on_warning, Flag{&Options::fail_on_warning}, "", "",
       "fail the run (exit 1) if the panel model's protocol checker warns at all; without it the "
       "first warning and their count are said on standard error at the end"},
      {"--bus-log", "", Id::bus_log, FileName{&Options::bus_log_path}, "a file", "FILE",
       "write the display bus decoded, one line per command, pixel stream, warning, reset and "
       "backlight change"},
      {"--console-pty", "", Id::console_pty, Flag{&Options::console_pty}, "", "",
       "the console also on a pseudo-terminal, its path on standard error, for a serial terminal "
       "program (e.g. picocom /dev/pts/N)"},
      {"--trace", "", Id::trace, FileName{&Options::trace_path}, "a file, e.g. run.vcd", "FILE.vcd",
       "write a value-change dump of the board's wires (default: none)"},
      {"--trace-from", "", Id::trace_from, Seconds{&Options::trace_from_s}, "seconds", "S",
       "start the trace at S seconds (default 0)"},
      {"--trace-until", "", Id::trace_until, Seconds{&Options::trace_until_s}, "seconds", "S",
       "stop the trace after S seconds, 0 <= S (default: the whole run)"},
      {"--record", "", Id::record, FileName{&Options::record_path}, "a file, e.g. run.gif",
       "FILE.gif",
       "write the glass as an animated GIF at its simulated times: a frame each time it changed, "
       "looked at every 20 ms and at the end, delays in hundredths of a second adding up to the "
       "run; up to 256 colours a frame (each exact, or by median cut for a photograph); without "
       "the backlight, as the PNGs"},
      {"--record-keys", "", Id::record_keys, FileName{&Options::record_keys_path}, "a file", "FILE",
       "write the keys pressed and released in the window (keyboard and mouse) and the lines typed "
       "into its console, at the simulated times the board got them, as a key script that --keys "
       "FILE replays to the same pictures; needs --window"},
      {"--heap", "", Id::heap, ByteCount{&Options::heap_bytes}, "bytes", "BYTES",
       "heap size: a whole number of bytes, or of KiB with K (or k) or MiB with M (or m), e.g. "
       "300K; at most " +
           std::to_string(kMaxHeapBytes >> 20) +
           "M (default: what the board leaves free, over 400 KiB)"},
      {"--malloc-returns-null", "", Id::malloc_null, Flag{&Options::malloc_returns_null}, "", "",
       "an allocation that cannot be met returns no memory instead of stopping the firmware with "
       "\"Out of memory\""},
      {"--realtime", "", Id::realtime, Flag{&Options::realtime}, "", "",
       "pace the run to the wall clock"},
      {"--speed", "", Id::speed, SpeedFactor{&Options::speed}, "a factor, e.g. 0.5", "F",
       "pace the run at F times real time, " + limit_text(kMinSpeed) + " <= F <= " +
           limit_text(kMaxSpeed) + " (e.g. 0.1 for slow motion); the window's default is 1"},
      {"--stall-after", "", Id::stall_after, RunLength{&Options::stall_after_s}, "seconds", "S",
       "end the run as stalled once the firmware has run its own code for S seconds of real "
       "time without an SDK call, 0 < S <= " +
           max_s + " (default 3)"},
      {"--progress", "", Id::progress, Flag{&Options::progress}, "", "",
       "show the simulated time, the share of --until done and the speed on one updating line on "
       "standard error (the default when it is a terminal)"},
      {"--window", "", Id::window, Flag{&Options::window}, "", "",
       "show the panel in a window, paced to the wall clock, with the board's keys around it; the "
       "keyboard and mouse press them (below). The run still ends at --until, or when the window "
       "is closed"},
      {"--keep-open", "", Id::keep_open, Flag{&Options::keep_open}, "", "",
       "keep the window open after the run until it is closed; needs --window"},
      {"--scale", "", Id::scale, WindowScale{&Options::scale}, "a whole number 1-" + max_scale, "N",
       "window pixels per panel pixel, a whole number 1-" + max_scale +
           " (default 2), made smaller to fit the screen; needs --window"},
      {"--window-ready", "", Id::window_ready, Flag{&Options::window_ready}, "", "",
       "say \"lcdsim: window ready for input\" on standard error once the window takes keys, "
       "with its X window id, for scripts that drive it (xdotool); needs --window"},
      {"--verbose", "", Id::verbose, Flag{&Options::verbose}, "", "",
       "also the notes that are seldom news, e.g. the console text the firmware wrote before its "
       "console started"},
      {"--version", "", Id::version, LastFlag{&Options::version}, "", "",
       "print the app's name and version (and lcdsim's) and exit"},
      {"--help", "-h", Id::help, LastFlag{&Options::help}, "", "", "print this text and exit"},
  };
}

// The help's layout: the option in the first columns, its text from kTextColumn up to kWidth.
constexpr std::size_t kTextColumn = 25;
constexpr std::size_t kWidth = 96;

}  // namespace

std::string limit_text(double value) {
  // std::to_string writes six decimals, so 0.001 comes as 0.001000 and loses three zeros. The
  // decimal point ends the stripping: 1000.000000 loses its six decimals but keeps the zeros
  // before the point.
  std::string text = std::to_string(value);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

const std::vector<OptionSpec> &option_table() {
  // Built on the first call rather than at start-up, so it is filled even for a caller that runs
  // in a constructor before main. It is not changed afterwards, which keeps the pointers from
  // find_option valid.
  static const std::vector<OptionSpec> table = make_table();
  return table;
}

const OptionSpec *find_option(std::string_view name) {
  for (const OptionSpec &spec : option_table()) {
    // Names match exactly, case included. Most rows have an empty alias, and without the test for
    // that an empty name would match the first of them, --until.
    if (spec.name == name || (!spec.alias.empty() && spec.alias == name)) return &spec;
  }
  return nullptr;
}

// Fills lines greedily: words go onto line until the next one would pass kWidth, then the line
// moves to text and a new one starts, indented to kTextColumn. The option's head shares the first
// line with the text.
std::string option_help(const OptionSpec &spec) {
  std::string head = "  ";
  if (!spec.alias.empty()) head += std::string(spec.alias) + ", ";
  head += std::string(spec.name);
  if (!spec.display.empty()) head += " " + std::string(spec.display);
  std::string text;
  std::string line = head;
  const auto pad = [&line] {
    // For --until S the head is 11 characters, so 14 spaces reach column 25. A head of 25 or more
    // would still get one space, which keeps it apart from the text at the cost of the alignment.
    line.append(line.size() < kTextColumn ? kTextColumn - line.size() : 1, ' ');
  };
  pad();
  bool first_word = true;
  std::size_t i = 0;
  const std::string &help = spec.help;
  while (i < help.size()) {
    std::size_t end = help.find(' ', i);
    if (end == std::string::npos) end = help.size();
    const std::string_view word(help.data() + i, end - i);
    // The 1 is the space before the word: at 90 characters a five-letter word ends at 96 and
    // stays, a six-letter one wraps. The first word on a line is placed whatever its length, so
    // one too long for the column overruns the width rather than leaving a blank line before it.
    if (!first_word && line.size() + 1 + word.size() > kWidth) {
      text += line + "\n";
      line.assign(kTextColumn, ' ');
      first_word = true;
    }
    if (!first_word) line += ' ';
    line += word;
    first_word = false;
    i = end + 1;
  }
  // The line being filled has not reached text yet; a help text that fits on one line comes from
  // here alone.
  return text + line + "\n";
}

std::string_view lcdsim_version() {
  return LCDSIM_VERSION;
}

}  // namespace lcdsim
