// --record FILE.gif: the glass through a run as an animated GIF, at its simulated times.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/board.h"
#include "gif_writer.h"
#include "panel/panel.h"

namespace lcdsim {

// Looks at the glass at the start, every kSampleNs of simulated time and at the end, and hands
// each look that differs from the one before to a GifWriter: whole-panel transfers and smaller
// window writes alike, as the glass shows them then (the backlight not applied, as in
// snapshots; a transfer under way shows the part that has arrived). 20 ms is the shortest delay
// GIF viewers keep (they stretch shorter ones), and at most 50 looks a second cost little. A
// look is taken only when bytes have reached the panel or its reset pin has moved since the one
// before: nothing else changes the glass.
class GifRecorder {
 public:
  static constexpr sim::Time kSampleNs = 20'000'000;

  // Makes the file (its temporary: see GifWriter) and looks at the glass now; the board calls
  // back for the looks after. failed (if any) is called once, at the first write that fails.
  GifRecorder(sim::Board &board, const sim::Panel &panel, std::string path,
              std::function<void()> failed = nullptr);
  GifRecorder(const GifRecorder &) = delete;
  GifRecorder &operator=(const GifRecorder &) = delete;

  // The run ended at end: a last look, then the file is completed and renamed into place.
  // Returns "" or "lcdsim: ..."; the first call does the work.
  std::string finish(sim::Time end);
  // "" or "lcdsim: ..." since the first failure (the file could not be made, a write failed).
  std::string error() const;
  // The images written so far.
  std::size_t images() const { return writer_.images(); }

 private:
  void look(sim::Time t);
  void schedule(sim::Time after);

  sim::Board &board_;
  const sim::Panel &panel_;
  GifWriter writer_;
  std::function<void()> failed_;
  std::vector<std::uint16_t> glass_;
  bool looked_ = false;
  std::uint64_t looked_bytes_ = 0;
  bool looked_reset_ = false;
  bool told_ = false;
};

}  // namespace lcdsim
