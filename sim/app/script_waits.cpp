#include "script_waits.h"

#include "assertions.h"
#include "board/console.h"
#include "picture_checks.h"
#include "seconds.h"
#include "snapshots.h"

namespace lcdsim {

namespace {
template <typename T>
std::vector<T> shifted(std::vector<T> entries, sim::Time base) {
  for (T &e : entries) e.t += base;
  return entries;
}
}  // namespace

ScriptWaits::ScriptWaits(sim::Board &board, WaitTargets targets,
                         std::vector<std::vector<ScriptWait>> chains)
    : board_(board), targets_(targets) {
  for (std::vector<ScriptWait> &waits : chains) {
    if (waits.empty()) continue;
    Chain c;
    c.waits = std::move(waits);
    chains_.push_back(std::move(c));
    begin(chains_.back(), chains_.back().waits.front().begins);
  }
}

void ScriptWaits::begin(Chain &c, sim::Time at) {
  c.begins = at;
  c.watching = false;
  // A wait that begins now watches from here: the board tells no step of the time it is at
  // (none of time 0, where the firmware may print before its first call that moves time).
  if (at <= board_.now()) {
    c.watching = true;
    c.from = c.checked = board_.console().total_bytes();
  }
  board_.wake_at(at);
  const ScriptWait &w = c.waits[c.next];
  if (w.timeout) board_.wake_at(at + *w.timeout);
}

void ScriptWaits::met(Chain &c, sim::Time now) {
  ScriptWait &w = c.waits[c.next];
  for (const KeyEvent &e : w.events) {
    board_.schedule_input(now + e.t, e.gpio, e.held ? sim::Drive::Low : sim::Drive::None);
  }
  for (const TimedTyping &typed : w.typing) board_.console().receive_at(now + typed.t, typed.bytes);
  for (const TimedSnapshot &s : w.snapshots) board_.wake_at(now + s.t);
  for (const TimedExpect &e : w.expects) board_.wake_at(now + e.t);
  for (const TimedPngExpect &e : w.png_expects) board_.wake_at(now + e.t);
  targets_.snapshots.add(shifted(std::move(w.snapshots), now));
  targets_.expects.add(shifted(std::move(w.expects), now));
  targets_.picture_checks.add(shifted(std::move(w.png_expects), now));
  ++c.next;
  if (c.next < c.waits.size()) begin(c, now + c.waits[c.next].begins);
}

void ScriptWaits::step(Chain &c, sim::Time now) {
  const sim::Console &console = board_.console();
  // A wait met now may be followed by one that begins now too.
  while (c.next < c.waits.size() && c.begins <= now) {
    const ScriptWait &w = c.waits[c.next];
    if (!c.watching) {
      c.watching = true;
      c.from = c.checked = console.total_bytes();
    }
    const std::uint64_t total = console.total_bytes();
    bool seen = false;
    if (total != c.checked) {
      // The new text, and as much before it as the text could straddle, but none from before
      // the wait began.
      const std::uint64_t overlap = w.text.size() - 1;
      const std::uint64_t start = c.checked - c.from >= overlap ? c.checked - overlap : c.from;
      seen = console.since(start).find(w.text) != std::string::npos;
      c.checked = total;
    }
    if (seen) {
      met(c, now);
      continue;
    }
    if (w.timeout && now >= c.begins + *w.timeout) {
      failures_.push_back("lcdsim: " + w.where + ": wait failed: the console did not show '" +
                          sim::escape_text(w.text) + "' from " + seconds_text(c.begins) + " s to " +
                          seconds_text(c.begins + *w.timeout) + " s");
      c.next = c.waits.size();  // the lines after it never happen
    }
    return;
  }
}

void ScriptWaits::on_time(sim::Time now) {
  for (Chain &c : chains_) step(c, now);
}

void ScriptWaits::finish(sim::Time now) {
  on_time(now);
  for (Chain &c : chains_) {
    if (c.next >= c.waits.size()) continue;
    const ScriptWait &w = c.waits[c.next];
    if (c.begins > now) {
      failures_.push_back("lcdsim: " + w.where + ": wait failed: the run ended at " +
                          seconds_text(now) + " s, before the wait began at " +
                          seconds_text(c.begins) + " s");
    } else {
      failures_.push_back("lcdsim: " + w.where + ": wait failed: the console did not show '" +
                          sim::escape_text(w.text) + "' from " + seconds_text(c.begins) +
                          " s to the end of the run at " + seconds_text(now) + " s");
    }
    c.next = c.waits.size();
  }
}

}  // namespace lcdsim
