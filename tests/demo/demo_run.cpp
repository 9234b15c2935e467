#include "demo_run.h"

#include <algorithm>
#include <stdexcept>

#include "board/pwm.h"
#include "board/wiring.h"
#include "panel/panel.h"

#include "app/firmware_main.h"
#include "app/session.h"
#include "quiet_session.h"

namespace test {
namespace {

Glass copy_glass(const sim::Panel &panel) {
  Glass g(240 * 240);
  for (unsigned y = 0; y < 240; y++) {
    for (unsigned x = 0; x < 240; x++) g[240 * y + x] = panel.glass(x, y);
  }
  return g;
}

// Keeps the glass at the sample times and every level written to the backlight's channel.
class Watcher : public sim::BoardObserver {
 public:
  Watcher(sim::Board &board, const sim::Panel &panel, std::vector<sim::Time> samples,
          DemoResult &out)
      : panel_(panel), samples_(std::move(samples)), out_(out) {
    std::sort(samples_.begin(), samples_.end());
    for (sim::Time t : samples_) board.wake_at(t);
  }

  sim::Interests interests() const override {
    sim::Interests i;
    i.pwm_levels = true;
    i.time = true;
    return i;
  }

  void on_time(sim::Time now) override {
    while (next_ < samples_.size() && samples_[next_] <= now) {
      out_.samples.push_back(copy_glass(panel_));
      next_++;
    }
  }

  void on_pwm_level(sim::Time t, unsigned slice, unsigned channel, std::uint16_t level) override {
    if (slice == sim::Pwm::slice_of(sim::wiring::kLcdBl) &&
        channel == sim::Pwm::channel_of(sim::wiring::kLcdBl)) {
      out_.backlight.push_back({t, level});
    }
  }

 private:
  const sim::Panel &panel_;
  std::vector<sim::Time> samples_;
  std::size_t next_ = 0;
  DemoResult &out_;
};

// Every window opened on the bus: a column address followed by a row address.
class WindowLog : public sim::PanelListener {
 public:
  explicit WindowLog(std::vector<DemoResult::Window> &out) : out_(out) {}
  void on_command(const sim::CommandRecord &c) override {
    if (c.code == 0x2B && last_.code == 0x2A) out_.push_back({last_.t, last_.params, c.params});
    last_ = c;
  }

 private:
  std::vector<DemoResult::Window> &out_;
  sim::CommandRecord last_;
};

}  // namespace

DemoResult run_demo(const DemoConfig &config) {
  DemoResult out;
  lcdsim::Options options;
  options.until_s = static_cast<double>(config.until) / kSecond;
  options.heap_bytes = config.heap_bytes;
  options.malloc_returns_null = config.malloc_returns_null;
  testsupport::QuietSession quiet(options);
  if (!quiet.session) throw std::runtime_error(quiet.error);
  lcdsim::Session *session = quiet.session.get();
  sim::Board &board = session->board();
  const sim::Panel &panel = session->panel();
  Watcher watcher(board, panel, config.samples, out);
  WindowLog windows(out.windows);
  session->panel().add_listener(&windows);
  board.add_observer(&watcher);
  session->on_full_frame([&](const sim::Panel &p) {
    const sim::PixelStream &s = p.current_stream();
    out.frames.push_back({s.start, s.end, copy_glass(p)});
  });
  for (const KeyHold &h : config.holds) {
    board.schedule_input(h.from, h.gpio, sim::Drive::Low);
    board.schedule_input(h.to, h.gpio, sim::Drive::None);
  }

  out.outcome = session->run(firmware_main);
  out.console = board.console().text();
  out.window_writes = panel.window_writes();
  for (const sim::Warning &w : panel.warnings()) out.warnings.push_back(w.text);
  out.final_glass = copy_glass(panel);
  return out;
}

}  // namespace test
