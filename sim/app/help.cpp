#include "help.h"

#include "keys.h"
#include "option_table.h"
#include "vcd_trace.h"
#include "window_keys.h"

namespace lcdsim {

namespace {

// The trace's wire names from `first` up to `end`, one space apart.
std::string wire_names(std::size_t first, std::size_t end) {
  std::string names;
  for (std::size_t w = first; w < end; ++w) {
    names += (names.empty() ? "" : " ") + std::string(VcdTrace::kWireNames[w]);
  }
  return names;
}

// The help lines of every option, in the table's order.
std::string option_lines() {
  std::string lines;
  for (const OptionSpec &spec : option_table()) lines += option_help(spec);
  return lines;
}

}  // namespace

std::string usage(const std::string &program) {
  return "Usage: " + program + R"( [options]

Runs a firmware for the 1.3-inch LCD board on a simulated board: an RP2350 (pico2) with a
240 x 240 SPI colour panel, a PWM backlight and twelve keys. Time is simulated: the run stops
after --until seconds of board time and takes far less real time, and every run is
deterministic. The firmware's own code runs in zero simulated time; time passes inside its SDK
calls: sleeps and waits take their time, bus transfers their bit times, each call a loop
polls (gpio_get, time reads, busy checks) 40 ns and every other call 7 ns. So its timings differ
from the board's by the time its own code takes there. A firmware that loops without any SDK
call is ended as stalled after 3 s of real time (--stall-after).
Standard output carries the firmware's console, byte for byte as the SDK's stdio sends it
(printf's "\n" as "\r\n" unless stdio_set_translate_crlf turns that off); lcdsim's own notes
go to standard error.

Options (a value may also follow '=', as in --until=5):
)" + option_lines() +
         R"(
Times are seconds: digits with an optional decimal point (10, 10.5), to the nanosecond.

Keys (in any case): )" +
         key_names() + R"(
A held key reads 0 on its pin; released, its pull-up makes it read 1.

In the window (--window) a key is held while its host key or its button under the mouse is:
)" + key_bindings_help() +
         R"(F2 turns the keyboard to the firmware's console input: what is typed makes a line, shown
under the glass, Backspace takes its last character off and Return sends it with its newline,
as a key script's type line does (the board's keys stay on the mouse); F2 or Escape turns it
back to the keys, keeping an unsent line for the next time.

Key script: one entry per line, T in seconds:
  T press KEY, T release KEY   hold or let go of KEY
  T snapshot NAME              the glass at T as NAME.png in --out DIR: a plain file name,
                               without '/' or control characters, and none of lcdsim's own
                               (frame-NNN, final, report, or ending in .diff)
  T expect TEXT                fail unless the console shows TEXT by T (escapes: \# \\ \r \n \t)
  T type TEXT                  hand TEXT to the firmware's console input at T (escapes as for
                               expect), read by getchar_timeout_us and getchar
  T expect-png FILE [N]        fail unless the glass at T equals the 240 x 240 picture FILE
                               (from the current folder, as for --expect-png) but for at most N
                               pixels (default 0); on a mismatch, --out DIR gets
                               expect-T.diff.png
  wait TEXT [TIMEOUT]          (no T) the lines after it, up to the next wait, count their
                               times from the first moment the console shows TEXT (escapes as
                               for expect); only text printed after the lines before the wait
                               counts. TIMEOUT: seconds from then, the line's last field (none:
                               until --until); a wait not met fails the run in one line, and
                               the lines after it never happen
'#' starts a comment, on a line of its own or after the entry; blank lines are ignored; a UTF-8
byte order mark at the start is skipped. E.g.:
  # time(s) what
  11.0 press A
  11.2 snapshot a-held        # A's square is red
  11.4 expect gpio =21        # the key test prints a held key's GPIO
  11.5 release A
Events run in time order; events at the same time keep their command-line and script order.
Each event sets its key's state: a release ends any hold of that key. Key events and snapshots
after --until never happen and expectations after it fail: each kind is warned of in one line,
with their count and the first (after a wait, only once the run is there: those past its end
never happen, and its expectations fail as not reached). A release of a key not held is warned of too.
Limits, past which a script is refused before the run: 64 KiB a line; 64 MiB of scripts in all;
4 MiB of text kept by their lines in all (expect, wait and type texts, snapshot and picture
names, with --expect-text and --fail-text); 1,048,576 key events; 65,536 snapshots and
expectations.

Output files (--out DIR):
  frame-NNN.png   the panel after every whole-panel transfer, from frame-001.png
  snap-T.png      --snapshot-at's pictures; a script's snapshots under their own names
  final.png       the panel at the end of the run
  final.diff.png  with --expect-png, when the final panel differs
  report.json     firmware (its file's name), app ({"name": ..., "version": ...}: as --version
                  names it), sim_time_s, console (the firmware's text; text printed before the
                  console started in console_dropped), spi_hz, bus_bytes, full_frames,
                  window_writes, backlight ([[t_s, level], ...]: the backlight's PWM compare
                  level, out of 65536, at every change, from the PWM's start at 0), warnings
                  ([{"t_s": ..., "text": ...}]: what the panel's protocol checker saw), end
                  ("until", "exit", "panic", "crashed", "stalled", "window-closed",
                  "fail-text", "signal", "write-failed" or "out-of-host-memory"),
                  lcdsim_exit_code (below), output_error (an output that failed), exit_status
                  (the firmware's, when end is "exit"; else 0), panic (its text), crash (what
                  crashed and where, when end is "crashed"),
                  frames (the picture files written), frame_times_s (when each was complete),
                  snapshots ([{"file": ..., "t_s": ...}]), failures (the failed checks' lines;
                  [] when all passed)
Each file is written under a temporary name and renamed once complete; an output that is a
device, FIFO or terminal (/dev/null, /dev/stdout) is written to directly instead.

Trace (--trace): timescale 1 ns; one-bit wires at their pins' levels:
  )" + wire_names(0, VcdTrace::kFirstKeyWire) +
         "\n  " + wire_names(VcdTrace::kFirstKeyWire, VcdTrace::kWireNames.size()) + R"(
SCK and MOSI are drawn bit by bit: SPI mode 0 (the clock idles low, data is sampled on its
rising edge), most significant bit first; CS low frames the transfers and DC marks each byte
(0 command, 1 data). BL follows the pin: a plain output level, or the PWM waveform itself while
the pin is in PWM function, so its duty is the brightness. A key's wire is 0 while it is held.
Traces grow by about 50 MB a simulated second: --trace-from and --trace-until keep them short.

Exit status:
  0      the run completed (--until reached, the firmware exited with status 0 or the
         window was closed) and every check passed
  1      the firmware stopped with a panic (e.g. "Out of memory"), crashed (a bad address, a
         stack overflow, abort(), an exception it did not catch), exited with another status
         (report.json's exit_status says which), stalled, or a check failed: one line on
         standard error says which
  2      bad options, an unreadable key script or reference, an unwritable output or a full
         disk (the run stops at the first failed write), or the host ran out of memory (one
         line)
  128+N  ended by signal N (130 for Ctrl-C, 143 for SIGTERM): the run stops within a second of
         real time, wherever the firmware is, and writes every output complete; a second signal stops at once,
         leaving only complete files. A signal once the run has ended changes nothing: the
         outputs are completed and the code is the run's. report.json's end gives the code
)";
}

}  // namespace lcdsim
