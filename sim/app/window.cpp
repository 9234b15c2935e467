#include "window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "options.h"
#include "panel/snapshot.h"

#ifdef LCDSIM_HAVE_X11
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
// X.h's None would rename the None of sim::Drive and KeyAction::Kind; nothing here needs it.
#undef None
#endif

namespace lcdsim {

namespace {

constexpr sim::Time kFrameNs = 1'000'000'000 / 60;
constexpr unsigned kFromKeyboard = 1u << 0;
constexpr unsigned kFromMouse = 1u << 1;

std::optional<std::size_t> key_index(std::string_view name) {
  for (std::size_t i = 0; i < kKeyCount; ++i) {
    if (sim::wiring::kKeys[i].name == name) return i;
  }
  return std::nullopt;
}

// ---- key bindings

// X keysyms are fixed by the protocol; spelt out here so the bindings exist without X11.
constexpr unsigned long kXkBackSpace = 0xff08, kXkTab = 0xff09, kXkReturn = 0xff0d,
                        kXkEscape = 0xff1b, kXkLeft = 0xff51, kXkUp = 0xff52, kXkRight = 0xff53,
                        kXkDown = 0xff54, kXkKpEnter = 0xff8d;
#ifdef LCDSIM_HAVE_X11
static_assert(kXkBackSpace == XK_BackSpace && kXkTab == XK_Tab && kXkReturn == XK_Return &&
              kXkEscape == XK_Escape && kXkLeft == XK_Left && kXkUp == XK_Up &&
              kXkRight == XK_Right && kXkDown == XK_Down && kXkKpEnter == XK_KP_Enter);
#endif

struct Binding {
  unsigned long keysym;  // lower case for letters
  const char *host_key;  // as the help text names it
  const char *key;       // a name from sim::wiring::kKeys; null: ends the run
};

// Letters are the keys' own names; q and w sit over the arrows' left hand like L and R.
constexpr Binding kBindings[] = {
    {kXkUp, "Up", "up"},
    {kXkDown, "Down", "down"},
    {kXkLeft, "Left", "left"},
    {kXkRight, "Right", "right"},
    {'a', "a", "A"},
    {'b', "b", "B"},
    {'x', "x", "X"},
    {'y', "y", "Y"},
    {'l', "l", "L"},
    {'q', "q", "L"},
    {'r', "r", "R"},
    {'w', "w", "R"},
    {kXkReturn, "Return", "start"},
    {kXkKpEnter, "keypad Enter", "start"},
    {kXkBackSpace, "BackSpace", "select"},
    {kXkTab, "Tab", "select"},
    {kXkEscape, "Escape", nullptr},
};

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

// ---- colours

constexpr sim::Rgb888 kBoard{24, 28, 34};
constexpr sim::Rgb888 kBezelColour{0, 0, 0};
constexpr sim::Rgb888 kButtonUp{84, 88, 98};
constexpr sim::Rgb888 kButtonDown{224, 48, 40};  // the red the demo fills a held key's square with
constexpr sim::Rgb888 kButtonEdge{150, 154, 164};

void fill(sim::RgbImage &image, const Rect &r, sim::Rgb888 c) {
  const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  const int x1 = std::min(r.x + r.w, static_cast<int>(image.width));
  const int y1 = std::min(r.y + r.h, static_cast<int>(image.height));
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      image.set(static_cast<unsigned>(x), static_cast<unsigned>(y), c);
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

KeyAction action_for_keysym(unsigned long keysym) {
  if (keysym >= 'A' && keysym <= 'Z') keysym += 'a' - 'A';
  for (const Binding &b : kBindings) {
    if (b.keysym != keysym) continue;
    if (b.key == nullptr) return KeyAction{KeyAction::Kind::Quit, 0};
    return KeyAction{KeyAction::Kind::Press, key_index(b.key).value_or(0)};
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
    if (b.key == nullptr) line(b.host_key, "ends the run, as closing the window does");
  }
  line("mouse", "press and hold a key's button on the board");
  return text;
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
    layout.buttons[key_index(p.key).value_or(0)] = scaled(p.x, p.y, kButton, kButton, scale);
  }
  return layout;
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

#ifdef LCDSIM_HAVE_X11

namespace {

// One colour channel of a TrueColor visual: where its bits sit in a pixel.
struct Channel {
  unsigned shift = 0;
  unsigned bits = 0;
  explicit Channel(unsigned long mask) {
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      ++shift;
    }
    while ((mask & 1) != 0) {
      mask >>= 1;
      ++bits;
    }
  }
  unsigned long place(std::uint8_t v) const {
    const unsigned long value = bits >= 8 ? static_cast<unsigned long>(v) << (bits - 8)
                                          : static_cast<unsigned long>(v) >> (8 - bits);
    return value << shift;
  }
};

const char *label_of(std::size_t key, unsigned scale) {
  const std::string_view name = sim::wiring::kKeys[key].name;
  // At scale 1 a button is 32 pixels: room for about five characters of the fixed font.
  if (scale == 1 && name == "select") return "sel";
  if (scale == 1 && name == "start") return "sta";
  return sim::wiring::kKeys[key].name.data();  // the names are string literals
}

}  // namespace

struct PanelWindow::Host {
  Display *display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  Atom wm_delete = 0;
  XFontStruct *font = nullptr;
  XImage *image = nullptr;
  std::vector<char> pixels;  // image's data, owned here rather than by Xlib
  Channel red{0}, green{0}, blue{0};
  bool mapped = true;

  ~Host() {
    if (image != nullptr) {
      image->data = nullptr;  // XDestroyImage would free() it
      XDestroyImage(image);
    }
    if (font != nullptr) XFreeFont(display, font);
    if (gc != nullptr) XFreeGC(display, gc);
    if (window != 0) XDestroyWindow(display, window);
    if (display != nullptr) XCloseDisplay(display);
  }

  void put(const sim::RgbImage &frame) {
    // The common case, 32-bit pixels least significant byte first, is written directly.
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
    for (unsigned y = 0; y < frame.height; ++y) {
      for (unsigned x = 0; x < frame.width; ++x) {
        const sim::Rgb888 c = frame.at(x, y);
        const unsigned long v = red.place(c.r) | green.place(c.g) | blue.place(c.b);
        if (direct) {
          char *p = image->data + std::size_t{y} * static_cast<unsigned>(image->bytes_per_line) +
                    std::size_t{x} * 4;
          p[0] = static_cast<char>(v & 0xff);
          p[1] = static_cast<char>((v >> 8) & 0xff);
          p[2] = static_cast<char>((v >> 16) & 0xff);
          p[3] = static_cast<char>((v >> 24) & 0xff);
        } else {
          XPutPixel(image, static_cast<int>(x), static_cast<int>(y), v);
        }
      }
    }
  }

  void show(const Layout &layout, const KeySet &held) {
    XPutImage(display, window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(layout.width),
              static_cast<unsigned>(layout.height));
    for (std::size_t i = 0; i < kKeyCount; ++i) {
      const Rect &b = layout.buttons[i];
      const char *text = label_of(i, layout.scale);
      const int len = static_cast<int>(std::strlen(text));
      const int w = XTextWidth(font, text, len);
      const int x = b.x + (b.w - w) / 2;
      const int y = b.y + (b.h + font->ascent - font->descent) / 2;
      XSetForeground(display, gc,
                     held[i] ? BlackPixel(display, DefaultScreen(display))
                             : WhitePixel(display, DefaultScreen(display)));
      XDrawString(display, window, gc, x, y, text, len);
    }
    XFlush(display);
  }
};

std::unique_ptr<PanelWindow> PanelWindow::open(sim::Board &board, const sim::Panel &panel,
                                               unsigned scale, std::string *error) {
  auto fail = [error](const std::string &why) {
    if (error != nullptr) *error = "lcdsim: cannot open a window: " + why;
    return nullptr;
  };
  if (scale < 1 || scale > kMaxWindowScale) {
    return fail("scale " + std::to_string(scale) + " is not 1-" + std::to_string(kMaxWindowScale));
  }
  const char *name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return fail("no display (DISPLAY is not set)");
  auto host = std::make_unique<Host>();
  host->display = XOpenDisplay(name);
  if (host->display == nullptr)
    return fail("cannot connect to display '" + std::string(name) + "'");
  Display *d = host->display;
  const int screen = DefaultScreen(d);
  XVisualInfo info;
  if (XMatchVisualInfo(d, screen, 24, TrueColor, &info) == 0 &&
      XMatchVisualInfo(d, screen, 16, TrueColor, &info) == 0) {
    return fail("display '" + std::string(name) + "' has no true-colour visual");
  }
  host->red = Channel(info.red_mask);
  host->green = Channel(info.green_mask);
  host->blue = Channel(info.blue_mask);

  const Layout layout = make_layout(scale);
  XSetWindowAttributes attrs{};
  attrs.colormap = XCreateColormap(d, RootWindow(d, screen), info.visual, AllocNone);
  attrs.background_pixel = 0;
  attrs.border_pixel = 0;
  attrs.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                     ButtonReleaseMask | FocusChangeMask | StructureNotifyMask;
  host->window =
      XCreateWindow(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(layout.width),
                    static_cast<unsigned>(layout.height), 0, info.depth, InputOutput, info.visual,
                    CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &attrs);
  XStoreName(d, host->window, "lcdsim");
  // A fixed size: the picture is drawn at whole-number scales only.
  XSizeHints *hints = XAllocSizeHints();
  if (hints != nullptr) {
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = layout.width;
    hints->min_height = hints->max_height = layout.height;
    XSetWMNormalHints(d, host->window, hints);
    XFree(hints);
  }
  host->wm_delete = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, host->window, &host->wm_delete, 1);
  // Without it a held key arrives as a stream of releases and presses.
  XkbSetDetectableAutoRepeat(d, True, nullptr);

  host->gc = XCreateGC(d, host->window, 0, nullptr);
  host->font = XLoadQueryFont(d, "fixed");
  if (host->font == nullptr) return fail("display '" + std::string(name) + "' has no 'fixed' font");
  XSetFont(d, host->gc, host->font->fid);

  host->image = XCreateImage(d, info.visual, static_cast<unsigned>(info.depth), ZPixmap, 0, nullptr,
                             static_cast<unsigned>(layout.width),
                             static_cast<unsigned>(layout.height), 32, 0);
  if (host->image == nullptr) return fail("cannot make an image for the window");
  host->pixels.assign(static_cast<std::size_t>(host->image->bytes_per_line) *
                          static_cast<std::size_t>(layout.height),
                      0);
  host->image->data = host->pixels.data();

  XMapWindow(d, host->window);
  XFlush(d);
  std::unique_ptr<PanelWindow> window(new PanelWindow(board, panel, scale, std::move(host)));
  board.add_observer(window.get());
  return window;
}

void PanelWindow::handle_events() {
  Display *d = host_->display;
  while (XPending(d) > 0) {
    XEvent ev;
    XNextEvent(d, &ev);
    switch (ev.type) {
      case Expose:
        if (ev.xexpose.count == 0) drawn_ = false;
        break;
      case KeyPress:
      case KeyRelease: {
        const KeyAction a = action_for_keysym(XLookupKeysym(&ev.xkey, 0));
        if (a.kind == KeyAction::Kind::Quit && ev.type == KeyPress) request_quit();
        if (a.kind == KeyAction::Kind::Press) set_source(a.key, kFromKeyboard, ev.type == KeyPress);
        break;
      }
      case FocusOut:
        // The releases of keys held while focus leaves go elsewhere: let go of them now.
        for (std::size_t k = 0; k < kKeyCount; ++k) set_source(k, kFromKeyboard, false);
        break;
      case ButtonPress:
        if (ev.xbutton.button == Button1 && !mouse_key_) {
          mouse_key_ = key_at(layout_, ev.xbutton.x, ev.xbutton.y);
          if (mouse_key_) set_source(*mouse_key_, kFromMouse, true);
        }
        break;
      case ButtonRelease:
        if (ev.xbutton.button == Button1 && mouse_key_) {
          set_source(*mouse_key_, kFromMouse, false);
          mouse_key_.reset();
        }
        break;
      case ClientMessage:
        if (static_cast<Atom>(ev.xclient.data.l[0]) == host_->wm_delete) request_quit();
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
  if (running_) board_.set_deadline(board_.now());
  // Gone at once, though the board only ends the run when the firmware next moves time.
  XUnmapWindow(host_->display, host_->window);
  XFlush(host_->display);
  host_->mapped = false;
}

void PanelWindow::refresh() {
  if (!host_->mapped) return;
  KeySet held{};
  for (std::size_t k = 0; k < kKeyCount; ++k) {
    held[k] =
        sources_[k] != 0 || board_.gpio().pin(sim::wiring::kKeys[k].gpio).drive == sim::Drive::Low;
  }
  const double brightness = backlight_brightness(board_);
  if (drawn_ && drawn_bus_bytes_ == panel_.bus_bytes() && drawn_reset_ == panel_.in_reset() &&
      drawn_brightness_ == brightness && drawn_held_ == held) {
    return;
  }
  host_->put(compose_frame(layout_, sim::snapshot(panel_), brightness, held));
  host_->show(layout_, held);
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
  Display *d = host_->display;
  while (!quit_) {
    XEvent ev;
    XNextEvent(d, &ev);  // blocks: nothing changes but what the user does
    if (ev.type == Expose && ev.xexpose.count == 0) {
      drawn_ = false;
      refresh();
    } else if (ev.type == KeyPress &&
               action_for_keysym(XLookupKeysym(&ev.xkey, 0)).kind == KeyAction::Kind::Quit) {
      request_quit();
    } else if (ev.type == ClientMessage &&
               static_cast<Atom>(ev.xclient.data.l[0]) == host_->wm_delete) {
      request_quit();
    }
  }
}

#else  // no X11

struct PanelWindow::Host {};

std::unique_ptr<PanelWindow> PanelWindow::open(sim::Board &, const sim::Panel &, unsigned,
                                               std::string *error) {
  if (error != nullptr) {
    *error = "lcdsim: this lcdsim was built without X11: --window is not available";
  }
  return nullptr;
}

void PanelWindow::handle_events() {}
void PanelWindow::request_quit() {}
void PanelWindow::refresh() {}
void PanelWindow::wait_closed() {}

#endif

PanelWindow::PanelWindow(sim::Board &board, const sim::Panel &panel, unsigned scale,
                         std::unique_ptr<Host> host)
    : board_(board), panel_(panel), layout_(make_layout(scale)), host_(std::move(host)) {}

PanelWindow::~PanelWindow() {
  board_.remove_observer(this);
}

void PanelWindow::on_time(sim::Time now) {
  if (!running_ || quit_ || now < next_frame_) return;
  next_frame_ = (now / kFrameNs + 1) * kFrameNs;
  handle_events();
  refresh();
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
