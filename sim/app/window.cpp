#include "window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "panel/snapshot.h"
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
constexpr unsigned kFromKeyboard = 1u << 0;
constexpr unsigned kFromMouse = 1u << 1;

// The index of the key of that name in sim::wiring::kKeys, or kKeyCount for none. The tables
// below are checked with it when lcdsim is compiled, so a misspelt name cannot stand for a key.
constexpr std::size_t key_index(std::string_view name) {
  for (std::size_t i = 0; i < kKeyCount; ++i) {
    if (sim::wiring::kKeys[i].name == name) return i;
  }
  return kKeyCount;
}

// ---- key bindings

#ifdef LCDSIM_HAVE_SDL2
static_assert(hostkey::kBackspace == SDLK_BACKSPACE && hostkey::kTab == SDLK_TAB &&
              hostkey::kReturn == SDLK_RETURN && hostkey::kEscape == SDLK_ESCAPE &&
              hostkey::kF12 == SDLK_F12 && hostkey::kRight == SDLK_RIGHT &&
              hostkey::kLeft == SDLK_LEFT && hostkey::kDown == SDLK_DOWN &&
              hostkey::kUp == SDLK_UP && hostkey::kKeypadEnter == SDLK_KP_ENTER && 'a' == SDLK_a);
#endif

struct Binding {
  std::int32_t keycode;  // lower case for letters
  const char *host_key;  // as the help text names it
  const char *key;       // a name from sim::wiring::kKeys; null: see action
  KeyAction::Kind action = KeyAction::Kind::Press;
};

// Letters are the keys' own names; q and w sit over the arrows' left hand like L and R.
constexpr Binding kBindings[] = {
    {hostkey::kUp, "Up", "up"},
    {hostkey::kDown, "Down", "down"},
    {hostkey::kLeft, "Left", "left"},
    {hostkey::kRight, "Right", "right"},
    {'a', "a", "A"},
    {'b', "b", "B"},
    {'x', "x", "X"},
    {'y', "y", "Y"},
    {'l', "l", "L"},
    {'q', "q", "L"},
    {'r', "r", "R"},
    {'w', "w", "R"},
    {hostkey::kReturn, "Return", "start"},
    {hostkey::kKeypadEnter, "keypad Enter", "start"},
    {hostkey::kBackspace, "BackSpace", "select"},
    {hostkey::kTab, "Tab", "select"},
    {hostkey::kEscape, "Escape", nullptr, KeyAction::Kind::Quit},
    {hostkey::kF12, "F12", nullptr, KeyAction::Kind::Screenshot},
};

constexpr bool bindings_name_keys() {
  for (const Binding &b : kBindings) {
    if ((b.key == nullptr) != (b.action != KeyAction::Kind::Press)) return false;
    if (b.key != nullptr && key_index(b.key) == kKeyCount) return false;
  }
  return true;
}
static_assert(bindings_name_keys(), "a key binding names no board key");

// ---- layout, in glass pixels before scaling

constexpr int kGlassSize = static_cast<int>(sim::Panel::kGlassWidth);
constexpr int kSide = 84;    // left and right margins: two buttons side by side
constexpr int kTop = 48;     // one row of buttons
constexpr int kBottom = 16;  // the board's edge
constexpr int kButton = 32;
constexpr int kBezel = 2;

struct Place {
  const char *key;
  int x, y;  // top-left corner in window pixels at scale 1
};

// Each button sits beside the square the demo's key test draws for it on the glass: L, select,
// R and start above their squares along the top edge; the direction keys on the left and A B X
// Y on the right, each level with its square and crossed as the squares are.
constexpr int kRight = kSide + kGlassSize;
constexpr Place kPlaces[] = {
    {"L", kSide + 2, 8},           {"select", kSide + 76, 8},      {"R", kSide + 132, 8},
    {"start", kSide + 206, 8},     {"up", 26, kTop + 74},          {"left", 4, kTop + 134},
    {"right", 48, kTop + 134},     {"down", 26, kTop + 194},       {"X", kRight + 26, kTop + 74},
    {"Y", kRight + 4, kTop + 134}, {"A", kRight + 48, kTop + 134}, {"B", kRight + 26, kTop + 194},
};

// Every key has one button.
constexpr bool places_name_each_key_once() {
  for (std::size_t k = 0; k < kKeyCount; ++k) {
    std::size_t places = 0;
    for (const Place &p : kPlaces) places += key_index(p.key) == k ? 1 : 0;
    if (places != 1) return false;
  }
  return std::size(kPlaces) == kKeyCount;
}
static_assert(places_name_each_key_once(), "a button names no board key, or a key has no button");

// ---- the label font: capitals 3 pixels wide and 5 high, one column apart, drawn `scale` (or
// twice that for short labels) window pixels per font pixel so that they fit at every scale.

constexpr int kGlyphW = 3, kGlyphH = 5;

// Rows top to bottom, bit 2 the leftmost column.
struct Glyph {
  char c;
  std::uint8_t rows[kGlyphH];
};

constexpr Glyph kGlyphs[] = {
    {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}}, {'C', {3, 4, 4, 4, 3}}, {'D', {6, 5, 5, 5, 6}},
    {'E', {7, 4, 6, 4, 7}}, {'F', {7, 4, 6, 4, 4}}, {'G', {3, 4, 5, 5, 3}}, {'H', {5, 5, 7, 5, 5}},
    {'I', {7, 2, 2, 2, 7}}, {'L', {4, 4, 4, 4, 7}}, {'N', {5, 7, 7, 7, 5}}, {'O', {2, 5, 5, 5, 2}},
    {'P', {6, 5, 6, 4, 4}}, {'R', {6, 5, 6, 5, 5}}, {'S', {3, 4, 2, 1, 6}}, {'T', {7, 2, 2, 2, 2}},
    {'U', {5, 5, 5, 5, 7}}, {'W', {5, 5, 7, 7, 5}}, {'X', {5, 5, 2, 5, 5}}, {'Y', {5, 5, 2, 2, 2}},
};

const Glyph *glyph_of(char c) {
  for (const Glyph &g : kGlyphs) {
    if (g.c == c) return &g;
  }
  return nullptr;
}

int text_units(const std::string &text) {
  return text.empty() ? 0 : static_cast<int>(text.size()) * (kGlyphW + 1) - 1;
}

// ---- colours

constexpr sim::Rgb888 kBoard{24, 28, 34};
constexpr sim::Rgb888 kBezelColour{0, 0, 0};
constexpr sim::Rgb888 kButtonUp{84, 88, 98};
constexpr sim::Rgb888 kButtonDown{224, 48, 40};  // the red the demo fills a held key's square with
constexpr sim::Rgb888 kButtonEdge{150, 154, 164};
constexpr sim::Rgb888 kLabelUp{255, 255, 255};
constexpr sim::Rgb888 kLabelDown{0, 0, 0};

void fill(sim::RgbImage &image, const Rect &r, sim::Rgb888 c) {
  image.fill(r.x, r.y, r.w, r.h, c);
}

void draw_text(sim::RgbImage &image, const Rect &box, const std::string &text, sim::Rgb888 c) {
  const int units = text_units(text);
  if (units == 0) return;
  const int px = box.w / units;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Glyph *g = glyph_of(text[i]);
    if (g == nullptr) continue;
    const int gx = box.x + static_cast<int>(i) * (kGlyphW + 1) * px;
    for (int row = 0; row < kGlyphH; ++row) {
      for (int col = 0; col < kGlyphW; ++col) {
        if ((g->rows[row] >> (kGlyphW - 1 - col) & 1) == 0) continue;
        fill(image, Rect{gx + col * px, box.y + row * px, px, px}, c);
      }
    }
  }
}

Rect scaled(int x, int y, int w, int h, unsigned scale) {
  const int s = static_cast<int>(scale);
  return Rect{x * s, y * s, w * s, h * s};
}

}  // namespace

// ---- free functions

double backlight_brightness(const sim::Board &board) {
  const unsigned pin = sim::wiring::kLcdBl;
  if (board.gpio().pin(pin).function == sim::PinFunction::Pwm) {
    const sim::PwmSlice &slice = board.pwm().slice(sim::Pwm::slice_of(pin));
    if (slice.enabled()) {
      const unsigned channel = sim::Pwm::channel_of(pin);
      const double duty = std::min(
          1.0, static_cast<double>(slice.level(channel)) / (static_cast<double>(slice.wrap()) + 1));
      return slice.inverted(channel) ? 1.0 - duty : duty;
    }
  }
  return board.pad_level(pin) ? 1.0 : 0.0;
}

KeyAction action_for_key(std::int32_t keycode) {
  if (keycode >= 'A' && keycode <= 'Z') keycode += 'a' - 'A';
  for (const Binding &b : kBindings) {
    if (b.keycode != keycode) continue;
    if (b.key == nullptr) return KeyAction{b.action, 0};
    return KeyAction{KeyAction::Kind::Press, key_index(b.key)};
  }
  return KeyAction{};
}

std::string key_bindings_help() {
  std::string text;
  auto line = [&text](std::string host, std::string_view what) {
    host.resize(std::max<std::size_t>(host.size() + 2, 26), ' ');
    text += "  " + host + std::string(what) + "\n";
  };
  for (const sim::wiring::Key &key : sim::wiring::kKeys) {
    std::string host;
    for (const Binding &b : kBindings) {
      if (b.key == nullptr || key.name != b.key) continue;
      host += (host.empty() ? "" : " or ") + std::string(b.host_key);
    }
    line(host, key.name);
  }
  for (const Binding &b : kBindings) {
    if (b.action == KeyAction::Kind::Quit)
      line(b.host_key, "ends the run, as closing the window does");
    if (b.action == KeyAction::Kind::Screenshot) {
      line(b.host_key, "writes the window as screenshot-NNN.png (into --out DIR, if given)");
    }
  }
  line("mouse", "press and hold a key's button on the board");
  return text;
}

std::string key_label(std::size_t key) {
  std::string label(sim::wiring::kKeys.at(key).name);
  for (char &c : label) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return label;
}

Layout make_layout(unsigned scale) {
  if (scale < 1 || scale > kMaxWindowScale) {
    throw std::invalid_argument("lcdsim::make_layout: scale " + std::to_string(scale) +
                                " is not 1-" + std::to_string(kMaxWindowScale));
  }
  Layout layout;
  layout.scale = scale;
  const int s = static_cast<int>(scale);
  layout.width = (kSide + kGlassSize + kSide) * s;
  layout.height = (kTop + kGlassSize + kBottom) * s;
  layout.glass = scaled(kSide, kTop, kGlassSize, kGlassSize, scale);
  for (const Place &p : kPlaces) {
    const std::size_t k = key_index(p.key);
    const Rect b = scaled(p.x, p.y, kButton, kButton, scale);
    layout.buttons[k] = b;
    // Short labels at twice the size, where they still leave a margin inside the edge.
    const int units = text_units(key_label(k));
    const int px = s * (2 * units <= kButton - 6 ? 2 : 1);
    const int w = units * px, h = kGlyphH * px;
    layout.labels[k] = Rect{b.x + (b.w - w) / 2, b.y + (b.h - h) / 2, w, h};
  }
  return layout;
}

unsigned fit_scale(unsigned requested, int width, int height) {
  for (unsigned s = std::min(requested, kMaxWindowScale); s > 1; --s) {
    const Layout layout = make_layout(s);
    if (layout.width <= width && layout.height <= height) return s;
  }
  return 1;
}

std::optional<std::size_t> key_at(const Layout &layout, int x, int y) {
  for (std::size_t i = 0; i < kKeyCount; ++i) {
    if (layout.buttons[i].contains(x, y)) return i;
  }
  return std::nullopt;
}

sim::RgbImage compose_frame(const Layout &layout, const sim::RgbImage &glass, double brightness,
                            const KeySet &held) {
  if (glass.width != sim::Panel::kGlassWidth || glass.height != sim::Panel::kGlassHeight) {
    throw std::invalid_argument("lcdsim::compose_frame: the glass picture must be 240 x 240");
  }
  sim::RgbImage frame(static_cast<unsigned>(layout.width), static_cast<unsigned>(layout.height));
  fill(frame, Rect{0, 0, layout.width, layout.height}, kBoard);
  const int s = static_cast<int>(layout.scale);
  const Rect &g = layout.glass;
  fill(frame, Rect{g.x - kBezel * s, g.y - kBezel * s, g.w + 2 * kBezel * s, g.h + 2 * kBezel * s},
       kBezelColour);
  for (std::size_t i = 0; i < kKeyCount; ++i) {
    const Rect &b = layout.buttons[i];
    fill(frame, b, kButtonEdge);
    fill(frame, Rect{b.x + s, b.y + s, b.w - 2 * s, b.h - 2 * s},
         held[i] ? kButtonDown : kButtonUp);
    draw_text(frame, layout.labels[i], key_label(i), held[i] ? kLabelDown : kLabelUp);
  }
  // The backlight before scaling: the same pixels, scale^2 times fewer multiplications.
  const sim::RgbImage lit = sim::scale(sim::apply_backlight(glass, brightness), layout.scale);
  for (unsigned y = 0; y < lit.height; ++y) {
    std::memcpy(&frame.rgb[((std::size_t{y} + static_cast<unsigned>(g.y)) * frame.width +
                            static_cast<unsigned>(g.x)) *
                           3],
                &lit.rgb[std::size_t{y} * lit.width * 3], std::size_t{lit.width} * 3);
  }
  return frame;
}

// ---- the window

#ifdef LCDSIM_HAVE_SDL2

bool window_available() {
  return true;
}

namespace {

#ifdef LCDSIM_HAVE_X11
// Xlib's error handler is process-wide: it can only reach the open window through a global.
// The window that is gone (destroyed by another client, e.g. xdotool windowclose or xkill -id)
// turns into a close; any other error is reported in one line and the run goes on.
unsigned long g_x11_window = 0;
bool g_x11_window_gone = false;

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

}  // namespace

struct PanelWindow::Host {
  SDL_Window *window = nullptr;
  SDL_Renderer *renderer = nullptr;
  SDL_Texture *texture = nullptr;
  bool video = false;  // the video subsystem is ours to quit

  ~Host() {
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
  }

  void show(const sim::RgbImage &frame) {
    SDL_UpdateTexture(texture, nullptr, frame.rgb.data(), static_cast<int>(frame.width * 3));
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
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
    if (!have_x11 && !have_wayland)
      return fail("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    SDL_SetHint(SDL_HINT_VIDEODRIVER,
                have_wayland ? (have_x11 ? "wayland,x11" : "wayland") : "x11");
  }
#endif
  auto host = std::make_unique<Host>();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    const char *display = std::getenv("DISPLAY");
    return fail(std::string(SDL_GetError()) + (display != nullptr && *display != '\0'
                                                   ? " (DISPLAY is '" + std::string(display) + "')"
                                                   : ""));
  }
  host->video = true;
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  if ((driver == "offscreen" || driver == "dummy") && std::getenv("SDL_VIDEODRIVER") == nullptr) {
    return fail("no display (SDL found only its '" + std::string(driver) + "' driver)");
  }

  unsigned scale = config.scale;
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
  const Layout layout = make_layout(scale);
  host->window = SDL_CreateWindow("lcdsim", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  layout.width, layout.height, 0);
  if (host->window == nullptr) return fail(SDL_GetError());
  // The picture is composed here and only copied to the window: SDL's software renderer does
  // that anywhere, without a GPU driver (whose JIT-compiled code also trips the sanitizers).
  host->renderer = SDL_CreateRenderer(host->window, -1, SDL_RENDERER_SOFTWARE);
  if (host->renderer == nullptr) host->renderer = SDL_CreateRenderer(host->window, -1, 0);
  if (host->renderer == nullptr) return fail(SDL_GetError());
  host->texture = SDL_CreateTexture(host->renderer, SDL_PIXELFORMAT_RGB24,
                                    SDL_TEXTUREACCESS_STREAMING, layout.width, layout.height);
  if (host->texture == nullptr) return fail(SDL_GetError());

#ifdef LCDSIM_HAVE_X11
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (SDL_GetWindowWMInfo(host->window, &wm) == SDL_TRUE && wm.subsystem == SDL_SYSWM_X11) {
    g_x11_window = wm.info.x11.window;
    g_x11_window_gone = false;
    XSetErrorHandler(on_x11_error);
  }
#endif
  std::unique_ptr<PanelWindow> window(
      new PanelWindow(board, panel, config, scale, std::move(host)));
  board.add_observer(window.get());
  window->refresh();
  return window;
}

bool window_gone() {
#ifdef LCDSIM_HAVE_X11
  return g_x11_window_gone;
#else
  return false;
#endif
}

void PanelWindow::handle_events() {
  if (window_gone()) {
    request_quit();
    return;
  }
  SDL_Event ev;
  while (SDL_PollEvent(&ev) != 0) {
    switch (ev.type) {
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_EXPOSED) drawn_ = false;
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          // The releases of keys held while focus leaves go elsewhere: let go of them now.
          for (std::size_t k = 0; k < kKeyCount; ++k) set_source(k, kFromKeyboard, false);
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const KeyAction a = action_for_key(ev.key.keysym.sym);
        const bool down = ev.type == SDL_KEYDOWN;
        if (a.kind == KeyAction::Kind::Press) set_source(a.key, kFromKeyboard, down);
        if (down && ev.key.repeat == 0 && a.kind == KeyAction::Kind::Quit) request_quit();
        if (down && ev.key.repeat == 0 && a.kind == KeyAction::Kind::Screenshot) screenshot();
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
        if (ev.button.button == SDL_BUTTON_LEFT && !mouse_key_) {
          mouse_key_ = key_at(layout_, ev.button.x, ev.button.y);
          if (mouse_key_) set_source(*mouse_key_, kFromMouse, true);
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (ev.button.button == SDL_BUTTON_LEFT && mouse_key_) {
          set_source(*mouse_key_, kFromMouse, false);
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
  if (!window_gone()) SDL_HideWindow(host_->window);
  if (running_ && on_quit_) on_quit_();
}

void PanelWindow::refresh() {
  if (quit_) return;
  const KeySet held = held_now();
  const double brightness = backlight_brightness(board_);
  if (drawn_ && drawn_bus_bytes_ == panel_.bus_bytes() && drawn_reset_ == panel_.in_reset() &&
      drawn_brightness_ == brightness && drawn_held_ == held) {
    return;
  }
  host_->show(compose_frame(layout_, sim::snapshot(panel_), brightness, held));
  drawn_ = true;
  drawn_bus_bytes_ = panel_.bus_bytes();
  drawn_reset_ = panel_.in_reset();
  drawn_brightness_ = brightness;
  drawn_held_ = held;
}

void PanelWindow::wait_closed() {
  running_ = false;
  sources_.fill(0);
  mouse_key_.reset();
  drawn_ = false;
  refresh();
  while (!quit_) {
    if (window_gone()) {
      request_quit();
      break;
    }
    SDL_Event ev;
    if (SDL_WaitEventTimeout(&ev, 100) == 0) continue;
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
void PanelWindow::wait_closed() {}

#endif

PanelWindow::PanelWindow(sim::Board &board, const sim::Panel &panel, const WindowConfig &config,
                         unsigned scale, std::unique_ptr<Host> host)
    : board_(board),
      panel_(panel),
      config_(config),
      layout_(make_layout(scale)),
      host_(std::move(host)) {}

PanelWindow::~PanelWindow() {
  board_.remove_observer(this);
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
  const std::string error = write_output_png(
      config_.screenshot_dir, name,
      compose_frame(layout_, sim::snapshot(panel_), backlight_brightness(board_), held_now()));
  if (config_.notes != nullptr) {
    *config_.notes << "lcdsim: " << (error.empty() ? "screenshot written to " + path : error)
                   << '\n';
  }
}

void PanelWindow::set_source(std::size_t key, unsigned source, bool down) {
  const bool was = sources_[key] != 0;
  sources_[key] = down ? sources_[key] | source : sources_[key] & ~source;
  const bool is = sources_[key] != 0;
  if (was == is || !running_) return;
  board_.schedule_input(board_.now(), sim::wiring::kKeys[key].gpio,
                        is ? sim::Drive::Low : sim::Drive::None);
}

}  // namespace lcdsim
