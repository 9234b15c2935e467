#include "window.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "panel/snapshot.h"
#include "confined_thread.h"
#include "atomic_file.h"
#include "out_dir.h"
#include "png_encode.h"

#ifdef LCDSIM_HAVE_SDL2
#define SDL_MAIN_HANDLED  // lcdsim has its own main
#include <SDL.h>
#include <SDL_syswm.h>
#ifdef LCDSIM_HAVE_X11
#include <X11/Xlib.h>
// X.h's None would rename the None of sim::Drive and KeyAction::Kind; nothing here needs it.
#undef None
#endif
#endif

namespace lcdsim {

namespace {

constexpr sim::Time kFrameNs = 1'000'000'000 / 60;
// How long after its stamp a key event reaches the board: it waits up to a frame and a time step
// to be read, pacing lets the run be a step ahead of real time, and the display server takes a
// moment to deliver it.
sim::Time event_lead(double speed) {
  return kFrameNs + 2 * sim::Board::kRealtimeStepNs + static_cast<sim::Time>(speed * 10'000'000);
}
// Used only where SDL2 is built in.
[[maybe_unused]] constexpr unsigned kFromKeyboard = 1u << 0;
[[maybe_unused]] constexpr unsigned kFromMouse = 1u << 1;

#ifdef LCDSIM_HAVE_SDL2
static_assert(hostkey::kBackspace == SDLK_BACKSPACE && hostkey::kTab == SDLK_TAB &&
              hostkey::kReturn == SDLK_RETURN && hostkey::kEscape == SDLK_ESCAPE &&
              hostkey::kF2 == SDLK_F2 && hostkey::kF12 == SDLK_F12 &&
              hostkey::kRight == SDLK_RIGHT && hostkey::kLeft == SDLK_LEFT &&
              hostkey::kDown == SDLK_DOWN && hostkey::kUp == SDLK_UP &&
              hostkey::kKeypadEnter == SDLK_KP_ENTER && 'a' == SDLK_a);
#endif

}  // namespace

// ---- the window

#ifdef LCDSIM_HAVE_SDL2

bool window_available() {
  return true;
}

namespace {

#ifdef LCDSIM_HAVE_X11
// Xlib's error handler is process-wide: it can only reach the open window through a global.
// The window that is gone (destroyed by another client, e.g. xdotool windowclose or xkill -id)
// turns into a close; any other error is reported in one line and the run goes on. Atomic: the
// handler runs on SDL's thread, the run asks from its own.
std::atomic<unsigned long> g_x11_window{0};
std::atomic<bool> g_x11_window_gone{false};

int on_x11_error(Display *display, XErrorEvent *event) {
  if (g_x11_window != 0 && event->resourceid == g_x11_window &&
      (event->error_code == BadWindow || event->error_code == BadDrawable)) {
    g_x11_window_gone = true;
    return 0;
  }
  char text[256];
  XGetErrorText(display, event->error_code, text, sizeof text);
  std::fprintf(stderr, "lcdsim: X error: %s (request %d)\n", text, event->request_code);
  return 0;
}
#endif

// The window was destroyed by another client.
bool window_gone() {
#ifdef LCDSIM_HAVE_X11
  return g_x11_window_gone;
#else
  return false;
#endif
}

}  // namespace

// Every SDL call is made on sdl's thread, from opening the window to closing it: SDL's video is
// the thread's that started it, and the run draws and polls from the firmware's thread.
struct PanelWindow::Host {
  // An event read from SDL, with its time stamp (worked out on SDL's thread, where the raw X
  // events before it are seen).
  struct Polled {
    SDL_Event event;
    std::uint32_t stamp;
  };

  ConfinedThread sdl;
  SDL_Window *window = nullptr;
  SDL_Renderer *renderer = nullptr;
  SDL_Texture *texture = nullptr;
  bool video = false;  // the video subsystem is ours to quit
#ifdef LCDSIM_HAVE_X11
  // SDL stamps an event when it reads it from the display server, so a press and release read
  // together share one stamp; X's own stamps, from the raw events SDL passes on just before its
  // own, say when they happened. Indexed by X's event type, KeyPress to ButtonRelease.
  bool x_stamps = false;
  std::array<std::optional<std::uint32_t>, ButtonRelease + 1> x_time{};

  void note_raw(const SDL_Event &ev) {
    if (ev.syswm.msg == nullptr || ev.syswm.msg->subsystem != SDL_SYSWM_X11) return;
    const XEvent &x = ev.syswm.msg->msg.x11.event;
    // Events sent by another client may say CurrentTime (0): those keep SDL's stamp.
    Time t = CurrentTime;
    if (x.type == KeyPress || x.type == KeyRelease) t = x.xkey.time;
    if (x.type == ButtonPress || x.type == ButtonRelease) t = x.xbutton.time;
    if (t != CurrentTime) x_time[x.type] = static_cast<std::uint32_t>(t);
  }
#endif

  // The event's stamp in milliseconds.
  std::uint32_t stamp(const SDL_Event &ev) {
#ifdef LCDSIM_HAVE_X11
    int type = 0;
    if (ev.type == SDL_KEYDOWN) type = KeyPress;
    if (ev.type == SDL_KEYUP) type = KeyRelease;
    if (ev.type == SDL_MOUSEBUTTONDOWN) type = ButtonPress;
    if (ev.type == SDL_MOUSEBUTTONUP) type = ButtonRelease;
    if (x_stamps && type != 0 && x_time[type]) {
      const std::uint32_t t = *x_time[type];
      x_time[type].reset();
      return t;
    }
#endif
    return ev.common.timestamp;
  }

  ~Host() {
    sdl.run([this] { close(); });
  }

  // The events waiting; the raw X ones only noted.
  std::vector<Polled> poll() {
    std::vector<Polled> events;
    sdl.run([&] {
      SDL_Event ev;
      while (SDL_PollEvent(&ev) != 0) {
#ifdef LCDSIM_HAVE_X11
        if (ev.type == SDL_SYSWMEVENT) {
          note_raw(ev);
          continue;
        }
#endif
        events.push_back({ev, stamp(ev)});
      }
    });
    return events;
  }

 private:
  void close() {
#ifdef LCDSIM_HAVE_X11
    // A window destroyed from outside is not SDL's to tidy: every call on it would be an X
    // error, which SDL's own handler (back after SDL_QuitSubSystem) answers by exiting.
    if (g_x11_window_gone) return;
#endif
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
#ifdef LCDSIM_HAVE_X11
    g_x11_window = 0;
#endif
    if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
#if SDL_VERSION_ATLEAST(2, 0, 16)
    // What SDL keeps for this thread (its error text, say) goes with it: the thread ends here.
    SDL_TLSCleanup();
#endif
  }

 public:
  void show(const sim::RgbImage &frame) {
    sdl.run([&] {
      SDL_UpdateTexture(texture, nullptr, frame.rgb.data(), static_cast<int>(frame.width * 3));
      SDL_RenderClear(renderer);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent(renderer);
    });
  }
};

std::unique_ptr<PanelWindow> PanelWindow::open(sim::Board &board, const sim::Panel &panel,
                                               const WindowConfig &config, std::string *error) {
  auto fail = [error](const std::string &why) {
    if (error != nullptr) {
      std::string line = why;
      std::replace(line.begin(), line.end(), '\n', ' ');
      *error = "lcdsim: cannot open a window: " + line;
    }
    return nullptr;
  };
  if (config.scale < 1 || config.scale > kMaxWindowScale) {
    return fail("scale " + std::to_string(config.scale) + " is not 1-" +
                std::to_string(kMaxWindowScale));
  }
  auto host = std::make_unique<Host>();
  unsigned scale = config.scale;
  Layout layout;
  std::optional<std::string> why;  // set: the window cannot be opened
  host->sdl.run([&] {
    // lcdsim handles its own signals and keeps the screen saver's settings alone.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
#if defined(__unix__) && !defined(__APPLE__)
    // SDL would fall back to drawing nowhere (its offscreen driver) or try each driver in turn,
    // each with its own complaint on standard error; with no display there is nothing to try.
    const char *asked = std::getenv("SDL_VIDEODRIVER");
    const char *x11 = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    const bool have_x11 = x11 != nullptr && *x11 != '\0';
    const bool have_wayland = wayland != nullptr && *wayland != '\0';
    if (asked == nullptr || *asked == '\0') {
      if (!have_x11 && !have_wayland) {
        why = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return;
      }
      SDL_SetHint(SDL_HINT_VIDEODRIVER,
                  have_wayland ? (have_x11 ? "wayland,x11" : "wayland") : "x11");
    }
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      const char *display = std::getenv("DISPLAY");
      {
        why = std::string(SDL_GetError()) + (display != nullptr && *display != '\0'
                                                 ? " (DISPLAY is '" + std::string(display) + "')"
                                                 : "");
        return;
      }
    }
    host->video = true;
    const std::string_view driver = SDL_GetCurrentVideoDriver();
    if ((driver == "offscreen" || driver == "dummy") && std::getenv("SDL_VIDEODRIVER") == nullptr) {
      why = "no display (SDL found only its '" + std::string(driver) + "' driver)";
      return;
    }

    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
      scale = fit_scale(config.scale, usable.w, usable.h);
      if (scale != config.scale && config.notes != nullptr) {
        const Layout wanted = make_layout(config.scale);
        *config.notes << "lcdsim: --scale " << config.scale << " (" << wanted.width << " x "
                      << wanted.height << ") does not fit the screen (" << usable.w << " x "
                      << usable.h << "): using --scale " << scale << '\n';
      }
    }
    layout = make_layout(scale);
    // Hidden until its first picture is up: SDL may replace the window while setting up the
    // renderer, and a key sent to the first one, already on the screen, would be lost.
    host->window =
        SDL_CreateWindow(config.app_name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         layout.width, layout.height, SDL_WINDOW_HIDDEN);
    if (host->window == nullptr) {
      why = SDL_GetError();
      return;
    }
    // The picture is composed here and only copied to the window: SDL's software renderer does
    // that anywhere, without a GPU driver (whose JIT-compiled code also trips the sanitizers).
    host->renderer = SDL_CreateRenderer(host->window, -1, SDL_RENDERER_SOFTWARE);
    if (host->renderer == nullptr) host->renderer = SDL_CreateRenderer(host->window, -1, 0);
    if (host->renderer == nullptr) {
      why = SDL_GetError();
      return;
    }
    host->texture = SDL_CreateTexture(host->renderer, SDL_PIXELFORMAT_RGB24,
                                      SDL_TEXTUREACCESS_STREAMING, layout.width, layout.height);
    if (host->texture == nullptr) {
      why = SDL_GetError();
      return;
    }
    // The characters typed into the console come as text, as the layout and shift make them; in
    // keys mode the window passes them by.
    SDL_StartTextInput();

#ifdef LCDSIM_HAVE_X11
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (SDL_GetWindowWMInfo(host->window, &wm) == SDL_TRUE && wm.subsystem == SDL_SYSWM_X11) {
      g_x11_window = wm.info.x11.window;
      g_x11_window_gone = false;
      XSetErrorHandler(on_x11_error);
      SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
      host->x_stamps = true;
    }
#endif
  });
  if (why) return fail(*why);
  std::unique_ptr<PanelWindow> window(
      new PanelWindow(board, panel, config, scale, std::move(host)));
  board.add_observer(window.get());
  window->refresh();
  window->show();
  return window;
}

void PanelWindow::show() {
  host_->sdl.run([this] {
    SDL_ShowWindow(host_->window);
    // SDL returns once the window is mapped; one pass over the events takes the map's own.
    SDL_PumpEvents();
  });
  drawn_ = false;
  refresh();
  if (config_.ready_note && config_.notes != nullptr) {
    std::string where;
#ifdef LCDSIM_HAVE_X11
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", g_x11_window.load());
    if (g_x11_window != 0) where = std::string(" (X window ") + id + ")";
#endif
    *config_.notes << "lcdsim: window ready for input" << where << '\n' << std::flush;
  }
}

void PanelWindow::handle_events() {
  if (window_gone()) {
    request_quit();
    return;
  }
  for (const Host::Polled &polled : host_->poll()) {
    const SDL_Event &ev = polled.event;
    switch (ev.type) {
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_EXPOSED) drawn_ = false;
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          // The releases of keys held while focus leaves go elsewhere: let go of them now.
          release_keyboard(event_times_.unstamped(board_.now()));
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const sim::Time t = event_times_.at(polled.stamp, board_.now(), holding());
        key_event(ev.key.keysym.sym, ev.type == SDL_KEYDOWN, ev.key.repeat != 0, t);
        break;
      }
      case SDL_TEXTINPUT:
        typing_.text(ev.text.text);
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (ev.button.button == SDL_BUTTON_LEFT && !mouse_key_) {
          const sim::Time t = event_times_.at(polled.stamp, board_.now(), holding());
          mouse_key_ = key_at(layout_, ev.button.x, ev.button.y);
          if (mouse_key_) set_source(*mouse_key_, kFromMouse, true, t);
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (ev.button.button == SDL_BUTTON_LEFT && mouse_key_) {
          const sim::Time t = event_times_.at(polled.stamp, board_.now(), holding());
          set_source(*mouse_key_, kFromMouse, false, t);
          mouse_key_.reset();
        }
        break;
      case SDL_QUIT:
        request_quit();
        break;
      default:
        break;
    }
    if (quit_) return;
  }
}

void PanelWindow::request_quit() {
  if (quit_) return;
  quit_ = true;
  // Gone at once, though the board only ends the run when the firmware next moves time.
  if (!window_gone()) host_->sdl.run([this] { SDL_HideWindow(host_->window); });
  if (running_ && on_quit_) on_quit_();
}

void PanelWindow::refresh() {
  if (quit_) return;
  const KeySet held = held_now();
  const double brightness = backlight_brightness(board_);
  const std::string title =
      window_title(config_.app_name, board_.now(), brightness, !running_, typing_.typing());
  if (title != title_) {
    host_->sdl.run([&] { SDL_SetWindowTitle(host_->window, title.c_str()); });
    title_ = title;
  }
  if (drawn_ && drawn_bus_bytes_ == panel_.bus_bytes() && drawn_reset_ == panel_.in_reset() &&
      drawn_brightness_ == brightness && drawn_held_ == held && drawn_typing_ == typing_.typing() &&
      drawn_line_ == typing_.line()) {
    return;
  }
  host_->show(compose_frame(layout_, sim::snapshot(panel_), brightness, held, console_strip()));
  drawn_ = true;
  drawn_bus_bytes_ = panel_.bus_bytes();
  drawn_reset_ = panel_.in_reset();
  drawn_brightness_ = brightness;
  drawn_held_ = held;
  drawn_typing_ = typing_.typing();
  drawn_line_ = typing_.line();
}

void PanelWindow::wait_closed(const std::function<bool()> &stop) {
  running_ = false;
  sources_.fill(0);
  mouse_key_.reset();
  typing_.reset();  // nothing reads the console any more
  drawn_ = false;
  refresh();
  while (!quit_) {
    if (stop && stop()) break;  // a signal: the outputs are complete, so lcdsim may end now
    if (window_gone()) {
      request_quit();
      break;
    }
    SDL_Event ev;
    int got = 0;
    host_->sdl.run([&] { got = SDL_WaitEventTimeout(&ev, 100); });
    if (got == 0) continue;
    if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_EXPOSED) {
      drawn_ = false;
      refresh();
    } else if (ev.type == SDL_KEYDOWN && ev.key.repeat == 0) {
      const KeyAction a = action_for_key(ev.key.keysym.sym);
      if (a.kind == KeyAction::Kind::Quit) request_quit();
      if (a.kind == KeyAction::Kind::Screenshot) screenshot();
    } else if (ev.type == SDL_QUIT) {
      request_quit();
    }
  }
}

#else  // no SDL2

bool window_available() {
  return false;
}

struct PanelWindow::Host {};

std::unique_ptr<PanelWindow> PanelWindow::open(sim::Board &, const sim::Panel &,
                                               const WindowConfig &, std::string *error) {
  if (error != nullptr) {
    *error = "lcdsim: this lcdsim was built without SDL2: --window is not available";
  }
  return nullptr;
}

void PanelWindow::handle_events() {}
void PanelWindow::request_quit() {}
void PanelWindow::refresh() {}
void PanelWindow::show() {}
void PanelWindow::wait_closed(const std::function<bool()> &) {}

#endif

PanelWindow::PanelWindow(sim::Board &board, const sim::Panel &panel, const WindowConfig &config,
                         unsigned scale, std::unique_ptr<Host> host)
    : board_(board),
      panel_(panel),
      config_(config),
      layout_(make_layout(scale)),
      host_(std::move(host)),
      event_times_(config.speed, event_lead(config.speed)) {}

PanelWindow::~PanelWindow() {
  board_.remove_observer(this);
}

bool PanelWindow::holding() const {
  return std::any_of(sources_.begin(), sources_.end(), [](unsigned s) { return s != 0; });
}

KeySet PanelWindow::held_now() const {
  KeySet held{};
  for (std::size_t k = 0; k < kKeyCount; ++k) {
    held[k] =
        sources_[k] != 0 || board_.gpio().pin(sim::wiring::kKeys[k].gpio).drive == sim::Drive::Low;
  }
  return held;
}

void PanelWindow::on_time(sim::Time now) {
  if (!running_ || quit_ || now < next_frame_) return;
  next_frame_ = (now / kFrameNs + 1) * kFrameNs;
  handle_events();
  refresh();
}

void PanelWindow::screenshot() {
  char name[32];
  std::snprintf(name, sizeof name, "screenshot-%03u.png", ++screenshots_);
  const std::string path = hostio::path_in(config_.screenshot_dir, name);
  const std::string error =
      write_output_png(config_.screenshot_dir, name,
                       compose_frame(layout_, sim::snapshot(panel_), backlight_brightness(board_),
                                     held_now(), console_strip()));
  if (config_.notes != nullptr) {
    *config_.notes << "lcdsim: " << (error.empty() ? "screenshot written to " + path : error)
                   << '\n';
  }
}

void PanelWindow::key_event(std::int32_t keycode, bool down, bool repeat, sim::Time t) {
  if (down && running_) {
    const bool was_typing = typing_.typing();
    if (typing_.key_down(keycode, repeat)) {
      // Keys held when the keyboard turns to typing would never see their releases.
      if (!was_typing && typing_.typing()) release_keyboard(t);
      const std::string sent = typing_.take_sent();
      if (!sent.empty()) board_.console().receive_at(t, sent);
      if (!sent.empty() && on_typed_) on_typed_(t, sent);
      return;
    }
  }
  const KeyAction a = action_for_key(keycode);
  // While typing, a key's characters go to the line (text input), not to the board's keys; a
  // release still lets go, whatever the mode.
  if (a.kind == KeyAction::Kind::Press && !(down && typing_.typing())) {
    set_source(a.key, kFromKeyboard, down, t);
  }
  if (down && !repeat && a.kind == KeyAction::Kind::Quit) request_quit();
  if (down && !repeat && a.kind == KeyAction::Kind::Screenshot) screenshot();
}

void PanelWindow::release_keyboard(sim::Time t) {
  for (std::size_t k = 0; k < kKeyCount; ++k) set_source(k, kFromKeyboard, false, t);
}

ConsoleStrip PanelWindow::console_strip() const {
  return ConsoleStrip{typing_.typing(), typing_.line()};
}

void PanelWindow::set_source(std::size_t key, unsigned source, bool down, sim::Time t) {
  const bool was = sources_[key] != 0;
  sources_[key] = down ? sources_[key] | source : sources_[key] & ~source;
  const bool is = sources_[key] != 0;
  if (was == is || !running_) return;
  board_.schedule_input(t, sim::wiring::kKeys[key].gpio, is ? sim::Drive::Low : sim::Drive::None);
  if (on_key_) on_key_(t, sim::wiring::kKeys[key].gpio, is);
}

}  // namespace lcdsim
