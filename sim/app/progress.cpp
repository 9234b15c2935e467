#include "progress.h"

#include <cstdio>

namespace lcdsim {

std::string progress_line(sim::Time now, sim::Time until, double wall_s) {
  const double sim_s = static_cast<double>(now) / 1e9;
  const double until_s = static_cast<double>(until) / 1e9;
  const double percent =
      until == 0 ? 100 : 100.0 * static_cast<double>(now) / static_cast<double>(until);
  char line[160];
  int n = std::snprintf(line, sizeof line, "lcdsim: %.1f of %.10g s simulated (%.0f %%)", sim_s,
                        until_s, percent);
  if (wall_s > 0 && n > 0 && static_cast<std::size_t>(n) < sizeof line) {
    std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), ", %.0fx real time",
                  sim_s / wall_s);
  }
  return line;
}

Progress::Progress(std::ostream &out, sim::Time until, sim::WallClock &wall)
    : out_(out), until_(until), wall_(wall), start_(wall.now()) {}

void Progress::on_time(sim::Time now) {
  if (now < next_check_ || finished_) return;
  next_check_ = now + kCheckNs;
  const std::chrono::nanoseconds wall_now = wall_.now();
  if (drawn_ && wall_now - last_draw_ < kRedraw) return;
  draw(now, wall_now);
}

void Progress::finish(sim::Time now, bool always) {
  if (finished_) return;
  finished_ = true;
  if (!drawn_ && !always) return;
  draw(now, wall_.now());
  out_ << '\n';
  out_.flush();
}

void Progress::draw(sim::Time now, std::chrono::nanoseconds wall_now) {
  const double wall_s = std::chrono::duration<double>(wall_now - start_).count();
  std::string line = progress_line(now, until_, wall_s);
  const std::size_t width = line.size();
  if (width < width_) line.append(width_ - width, ' ');
  width_ = width;
  out_ << '\r' << line;
  out_.flush();
  last_draw_ = wall_now;
  drawn_ = true;
}

}  // namespace lcdsim
