#include "frame_writer.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "out_dir.h"

namespace lcdsim {

FrameWriter::FrameWriter(std::string dir, std::function<void()> failed, bool files)
    : dir_(std::move(dir)), failed_(std::move(failed)), files_(files) {}

void FrameWriter::take(const sim::Panel &panel) {
  if (!error_.empty()) return;
  if (!files_) {
    times_.push_back(static_cast<double>(panel.last_byte_start()) / 1e9);
    return;
  }
  // When the frame's last byte went out (the board's clock is at the start of its span).
  pending_.push_back({sim::snapshot(panel), panel.last_byte_start()});
}

void FrameWriter::write_pending() {
  for (Frame &frame : pending_) {
    if (!error_.empty()) break;
    char name[32];
    std::snprintf(name, sizeof name, "frame-%03zu.png", names_.size() + 1);
    const bool again = !names_.empty() && frame.glass.rgb == last_.rgb;
    if (again) {
      error_ = write_output(
          dir_, name, std::string_view(reinterpret_cast<const char *>(png_.data()), png_.size()));
    } else {
      error_ = write_output_png(dir_, name, frame.glass, &png_);
    }
    if (!error_.empty()) {
      error_ = "lcdsim: " + error_;
      if (failed_) failed_();
    } else {
      if (!again) last_ = std::move(frame.glass);
      names_.push_back(name);
      times_.push_back(static_cast<double>(frame.t) / 1e9);
    }
  }
  pending_.clear();
}

}  // namespace lcdsim
