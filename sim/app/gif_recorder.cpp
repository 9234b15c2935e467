#include "gif_recorder.h"

#include <utility>

namespace lcdsim {

GifRecorder::GifRecorder(sim::Board &board, const sim::Panel &panel, std::string path,
                         std::function<void()> failed)
    : board_(board),
      panel_(panel),
      writer_(std::move(path), sim::Panel::kGlassWidth, sim::Panel::kGlassHeight),
      failed_(std::move(failed)),
      glass_(std::size_t{sim::Panel::kGlassWidth} * sim::Panel::kGlassHeight) {
  if (!writer_.error().empty()) return;
  look(board_.now());
  schedule(board_.now());
}

std::string GifRecorder::error() const {
  return writer_.error().empty() ? "" : "lcdsim: " + writer_.error();
}

void GifRecorder::schedule(sim::Time after) {
  // On the grid of kSampleNs from the start, so that every delay but the last is a multiple of
  // it, however the looks fall.
  board_.call_at((after / kSampleNs + 1) * kSampleNs, [this] {
    const sim::Time now = board_.now();
    look(now);
    if (writer_.error().empty()) schedule(now);
  });
}

void GifRecorder::look(sim::Time t) {
  if (looked_ && panel_.bus_bytes() == looked_bytes_ && panel_.in_reset() == looked_reset_) return;
  looked_ = true;
  looked_bytes_ = panel_.bus_bytes();
  looked_reset_ = panel_.in_reset();
  for (unsigned y = 0; y < sim::Panel::kGlassHeight; ++y) {
    panel_.glass_row(y, glass_.data() + std::size_t{y} * sim::Panel::kGlassWidth);
  }
  writer_.add(t, glass_.data());
  if (!writer_.error().empty() && !told_) {
    told_ = true;
    if (failed_) failed_();
  }
}

std::string GifRecorder::finish(sim::Time end) {
  if (writer_.error().empty()) look(end);
  return writer_.finish(end).empty() ? "" : "lcdsim: " + writer_.error();
}

}  // namespace lcdsim
