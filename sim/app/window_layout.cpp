#include "window_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "panel/panel.h"
#include "window_font.h"

namespace lcdsim {

namespace {

// ---- layout, in glass pixels before scaling

constexpr int kGlassSize = static_cast<int>(sim::Panel::kGlassWidth);
constexpr int kSide = 84;    // left and right margins: two buttons side by side
constexpr int kTop = 48;     // one row of buttons
constexpr int kBottom = 16;  // the board's edge
constexpr int kButton = 32;
constexpr int kBezel = 2;
// The console strip fills the bottom margin below the bezel, text a pixel in from its edges.
constexpr int kStripX = 4, kStripY = kTop + kGlassSize + kBezel + 2, kStripPad = 2;
constexpr int kStripH = kTop + kGlassSize + kBottom - kStripY;
static_assert(kStripH >= font::kHeight + 2 * kStripPad, "the console strip is lower than its text");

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
// The console strip: a hint on the board while the keys are on the keyboard; a light field with
// dark text, like a terminal's input line, while it types.
constexpr sim::Rgb888 kHint{128, 134, 146};
constexpr sim::Rgb888 kField{236, 232, 214};
constexpr sim::Rgb888 kFieldText{16, 16, 16};
constexpr sim::Rgb888 kFieldPrompt{150, 96, 0};
constexpr sim::Rgb888 kFieldHint{150, 146, 132};

constexpr std::string_view kKeysHint = "F2: type into the console";
constexpr std::string_view kPrompt = "console> ";
constexpr std::string_view kTypingHint = "Return sends, F2 back to keys";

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

// Characters of the text font from (x, y), px window pixels a font pixel.
void draw_chars(sim::RgbImage &image, int x, int y, int px, const std::vector<char32_t> &chars,
                sim::Rgb888 c) {
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const font::Glyph &g = font::glyph(chars[i]);
    const int gx = x + static_cast<int>(i) * font::kAdvance * px;
    for (int row = 0; row < font::kHeight; ++row) {
      for (int col = 0; col < font::kWidth; ++col) {
        if ((g[row] >> (font::kWidth - 1 - col) & 1) == 0) continue;
        image.fill(gx + col * px, y + row * px, px, px, c);
      }
    }
  }
}

std::vector<char32_t> ascii(std::string_view text) {
  return std::vector<char32_t>(text.begin(), text.end());
}

void draw_console(sim::RgbImage &image, const Layout &layout, const ConsoleStrip &console) {
  const int px = static_cast<int>(layout.scale);
  const Rect &r = layout.console;
  const int x = r.x + kStripPad * px, y = r.y + kStripPad * px;
  const auto column = [&](std::size_t n) { return x + static_cast<int>(n) * font::kAdvance * px; };
  const auto columns = static_cast<std::size_t>(layout.console_columns);
  if (!console.typing) {
    draw_chars(image, x, y, px, ascii(kKeysHint), kHint);
    return;
  }
  fill(image, r, kField);
  draw_chars(image, x, y, px, ascii(kPrompt), kFieldPrompt);
  // The line's end, with the cursor after it; a line cut at its start begins with '<'.
  std::vector<char32_t> line = font::characters(console.line);
  const std::size_t room = columns - kPrompt.size() - 1;
  if (line.size() > room) {
    line.erase(line.begin(), line.end() - static_cast<std::ptrdiff_t>(room));
    line.front() = U'<';
  }
  draw_chars(image, column(kPrompt.size()), y, px, line, kFieldText);
  const std::size_t cursor = kPrompt.size() + line.size();
  image.fill(column(cursor), y, font::kWidth * px, (font::kHeight - 1) * px, kFieldText);
  if (cursor + 1 + 2 + kTypingHint.size() <= columns) {
    draw_chars(image, column(columns - kTypingHint.size()), y, px, ascii(kTypingHint), kFieldHint);
  }
}

Rect scaled(int x, int y, int w, int h, unsigned scale) {
  const int s = static_cast<int>(scale);
  return Rect{x * s, y * s, w * s, h * s};
}

}  // namespace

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
  const int strip_w = kSide + kGlassSize + kSide - 2 * kStripX;
  layout.console = scaled(kStripX, kStripY, strip_w, kStripH, scale);
  layout.console_columns = (strip_w - 2 * kStripPad + 1) / font::kAdvance;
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
                            const KeySet &held, const ConsoleStrip &console) {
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
  draw_console(frame, layout, console);
  return frame;
}

std::string window_title(const std::string &app, sim::Time now, double brightness, bool ended,
                         bool typing) {
  const sim::Time tenths = now / 100'000'000;
  const std::string time = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
  const long percent = std::lround(std::clamp(brightness, 0.0, 1.0) * 100);
  return app + " - " + (ended ? "run ended at " + time : time) + " - backlight " +
         std::to_string(percent) + "%" + (typing ? " - typing" : "");
}

}  // namespace lcdsim
