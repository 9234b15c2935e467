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
  if (wall_s >= kSpeedAfterWallS && n > 0 && static_cast<std::size_t>(n) < sizeof line) {
    const double speed = sim_s / wall_s;
    std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n),
                  speed >= 10 ? ", %.0fx real time" : ", %.2gx real time", speed);
  }
  return line;
}

Progress::Progress(std::ostream &out, sim::Time until, sim::WallClock &wall)
    : out_(out), until_(until), wall_(wall), start_(wall.now()) {}

void Progress::on_time(sim::Time now) {
  if (finished_ || (now < next_check_ && (shown_ || !drawn_))) return;
  next_check_ = now + kCheckNs;
  const std::chrono::nanoseconds wall_now = wall_.now();
  if (shown_ && wall_now - last_draw_ < kRedraw) return;
  draw(now, wall_now);
}

void Progress::clear() {
  if (!shown_) return;
  out_ << '\r' << std::string(width_, ' ') << '\r';
  out_.flush();
  shown_ = false;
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
  shown_ = true;
}

NotesBeside::int_type NotesBeside::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  progress_.clear();
  out_.put(traits_type::to_char_type(c));
  return out_ ? c : traits_type::eof();
}

std::streamsize NotesBeside::xsputn(const char *s, std::streamsize n) {
  progress_.clear();
  out_.write(s, n);
  return out_ ? n : 0;
}

int NotesBeside::sync() {
  out_.flush();
  return out_ ? 0 : -1;
}

}  // namespace lcdsim
