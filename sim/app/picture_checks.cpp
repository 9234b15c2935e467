#include "picture_checks.h"

#include <algorithm>

#include "assertions.h"
#include "atomic_file.h"
#include "png_encode.h"
#include "png_read.h"
#include "seconds.h"

namespace lcdsim {

std::string load_references(const std::vector<TimedPngExpect> &checks,
                            std::map<std::string, sim::RgbImage> &pictures,
                            const std::function<bool()> &stop) {
  for (const TimedPngExpect &c : checks) {
    if (pictures.count(c.file) != 0) continue;
    sim::RgbImage picture;
    if (const std::string why = hostio::read_png(c.file, &picture, "lcdsim", stop); !why.empty()) {
      if (stop && stop()) return "";  // a FIFO nothing wrote: the run is over before it starts
      return "lcdsim: " + c.where + ": expect-png: " + why;
    }
    if (picture.width != sim::Panel::kGlassWidth || picture.height != sim::Panel::kGlassHeight) {
      return "lcdsim: " + c.where + ": expect-png: " + c.file + " is " +
             std::to_string(picture.width) + " x " + std::to_string(picture.height) +
             ", not the glass's 240 x 240";
    }
    pictures.emplace(c.file, std::move(picture));
  }
  return "";
}

TimedPictureChecks::TimedPictureChecks(const sim::Panel &panel, std::string dir,
                                       std::vector<TimedPngExpect> checks,
                                       std::map<std::string, sim::RgbImage> pictures)
    : panel_(panel),
      dir_(std::move(dir)),
      checks_(std::move(checks)),
      pictures_(std::move(pictures)) {
  std::stable_sort(checks_.begin(), checks_.end(),
                   [](const TimedPngExpect &a, const TimedPngExpect &b) { return a.t < b.t; });
}

void TimedPictureChecks::check(const TimedPngExpect &c) {
  const auto reference = pictures_.find(c.file);
  if (reference == pictures_.end()) return;  // a stop came while it was read: nothing to check
  const PictureDiff diff = diff_pictures(sim::snapshot(panel_), reference->second);
  if (diff.differing <= c.max_differing) return;
  const std::string name = "expect-" + seconds_text(c.t) + ".diff.png";
  std::string line = "lcdsim: " + c.where + ": expect-png failed at " + seconds_text(c.t) +
                     " s: " + std::to_string(diff.differing) + " of 57600 pixels differ from " +
                     c.file;
  if (c.max_differing > 0) line += " (at most " + std::to_string(c.max_differing) + " may)";
  if (dir_.empty()) {
    line += " (--out DIR gets " + name + ")";
  } else if (error_.empty()) {
    const std::string error =
        hostio::write_png(hostio::path_in(dir_, name), diff.picture, hostio::kFastPng);
    if (error.empty()) {
      written_.push_back(name);
      line += " (see " + name + ")";
    } else {
      error_ = "lcdsim: " + error;
    }
  }
  failures_.push_back(std::move(line));
}

void TimedPictureChecks::add(std::vector<TimedPngExpect> checks) {
  checks_.insert(checks_.end(), std::make_move_iterator(checks.begin()),
                 std::make_move_iterator(checks.end()));
  std::stable_sort(checks_.begin() + static_cast<std::ptrdiff_t>(next_), checks_.end(),
                   [](const TimedPngExpect &a, const TimedPngExpect &b) { return a.t < b.t; });
}

void TimedPictureChecks::on_time(sim::Time now) {
  while (next_ < checks_.size() && checks_[next_].t <= now) check(checks_[next_++]);
}

void TimedPictureChecks::finish(sim::Time now) {
  on_time(now);
  for (; next_ < checks_.size(); ++next_) {
    const TimedPngExpect &c = checks_[next_];
    failures_.push_back("lcdsim: " + c.where + ": expect-png failed: the run ended at " +
                        seconds_text(now) + " s, before " + seconds_text(c.t) + " s");
  }
}

}  // namespace lcdsim
