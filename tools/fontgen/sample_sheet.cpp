/*
 * Draws the fonts onto one canvas, stacked from top to bottom, and encodes it as a PNG. The canvas
 * is sized before anything is drawn, so the measuring helpers (grid_width, sample_width,
 * block_height) repeat the arithmetic of draw_font and have to change together with it. Drawing
 * then passes a running y from block to block and font to font, and every glyph, in the grid or in
 * text, goes through draw_cell.
 */
#include "sample_sheet.h"

#include <algorithm>

#include "png_encode.h"

namespace fontgen {
namespace {

using Rgb = hostio::Rgb888;

constexpr Rgb kPaper{255, 255, 255};
constexpr Rgb kInk{0, 0, 0};
constexpr Rgb kGridLine{150, 150, 150};
constexpr Rgb kBaselineTint{205, 225, 255};
constexpr Rgb kDescenderTint{255, 225, 195};
constexpr Rgb kCellPaper{250, 250, 250};

constexpr int kMargin = 16;
constexpr int kGridScale = 4;
constexpr int kGridColumns = 16;
constexpr int kGap = 12;  // between the blocks of one font
constexpr int kFontGap = 32;

// Sample lines: a pangram in both cases, every digit, and the punctuation that is easy to get
// wrong at this size.
const char *const kSampleLines[] = {
    "The quick brown fox jumps over",
    "THE LAZY DOG. 0123456789",
    "Hello World! {[(<_>)]} #$%&@",
    "a+b=c; x*y/z; \"q\" 'p' `j` ~^|\\?",
};

using Canvas = hostio::RgbImage;

// The cast to unsigned char keeps bytes above 127 from turning negative. Codes outside the font's
// range fall back to '?', so the index stays within glyphs as long as '?' itself is in that range.
const Cell &glyph(const RenderedFont &font, char c) {
  int code = static_cast<unsigned char>(c);
  if (code < kFirstChar || code > kLastChar) code = '?';
  return font.glyphs[static_cast<size_t>(code - kFirstChar)];
}

// Each cell pixel becomes a scale x scale square. Ink hides the guide tints, and if both guides
// fall on one row the descender tint wins, being set last.
void draw_cell(Canvas *canvas, const Cell &cell, int x, int y, int scale, bool guides,
               const FontLayout &layout) {
  for (int row = 0; row < cell.height(); ++row) {
    Rgb paper = guides ? kCellPaper : kPaper;
    if (guides && row == layout.baseline_row) paper = kBaselineTint;
    if (guides && row == layout.descender_row) paper = kDescenderTint;
    for (int col = 0; col < cell.width(); ++col) {
      canvas->fill(x + col * scale, y + row * scale, scale, scale,
                   cell.ink(col, row) ? kInk : paper);
    }
  }
}

// Text as the firmware draws it: cells side by side, no gaps.
void draw_text(Canvas *canvas, const RenderedFont &font, const std::string &text, int x, int y,
               int scale) {
  for (char c : text) {
    draw_cell(canvas, glyph(font, c), x, y, scale, false, font.layout);
    x += font.layout.width * scale;
  }
}

// Rounds up so that a partly filled last row counts: 95 glyphs in 16 columns would take 6 rows.
int grid_rows() {
  return (kGlyphCount + kGridColumns - 1) / kGridColumns;
}

// Each column is a scaled cell plus one line pixel, and the final 1 closes the right edge: a cell
// 11 wide gives 16 * 45 + 1 = 721.
int grid_width(const FontLayout &layout) {
  return kGridColumns * (layout.width * kGridScale + 1) + 1;
}

int sample_width(const FontLayout &layout, int scale) {
  size_t longest = 0;
  for (const char *line : kSampleLines) longest = std::max(longest, std::string(line).size());
  return static_cast<int>(longest) * layout.width * scale;
}

// Must equal the distance draw_font moves y, or later blocks would run past the canvas. The font
// gap is not included; specimen_png adds it.
int block_height(const FontLayout &layout) {
  const int lines = static_cast<int>(sizeof kSampleLines / sizeof kSampleLines[0]);
  return layout.height * 2 + kGap                                     // title
         + grid_rows() * (layout.height * kGridScale + 1) + 1 + kGap  // grid
         + lines * layout.height * 2 + kGap                           // samples at two times
         + lines * layout.height;                                     // samples at one time
}

// Returns the y just below the last sample line, without any gap.
int draw_font(Canvas *canvas, const RenderedFont &font, int y) {
  const FontLayout &layout = font.layout;
  const std::string title = std::string(layout.name) + "  " + std::to_string(layout.width) + " x " +
                            std::to_string(layout.height);
  draw_text(canvas, font, title, kMargin, y, 2);
  y += layout.height * 2 + kGap;

  const int pitch_x = layout.width * kGridScale + 1;
  const int pitch_y = layout.height * kGridScale + 1;
  const int rows = grid_rows();
  // The whole area is filled with the line colour first; cells painted one pixel apart leave the
  // grid lines showing.
  canvas->fill(kMargin, y, grid_width(layout), rows * pitch_y + 1, kGridLine);
  for (int i = 0; i < kGridColumns * rows; ++i) {
    const int x0 = kMargin + 1 + (i % kGridColumns) * pitch_x;
    const int y0 = y + 1 + (i / kGridColumns) * pitch_y;
    if (i < kGlyphCount) {
      draw_cell(canvas, font.glyphs[static_cast<size_t>(i)], x0, y0, kGridScale, true, layout);
    } else {
      // Slots after the last glyph are blanked, otherwise they would stay solid line colour.
      canvas->fill(x0, y0, pitch_x - 1, pitch_y - 1, kPaper);
    }
  }
  y += rows * pitch_y + 1 + kGap;

  for (const char *line : kSampleLines) {
    draw_text(canvas, font, line, kMargin, y, 2);
    y += layout.height * 2;
  }
  y += kGap;
  for (const char *line : kSampleLines) {
    draw_text(canvas, font, line, kMargin, y, 1);
    y += layout.height;
  }
  return y;
}

}  // namespace

bool specimen_png(const std::vector<RenderedFont> &fonts, std::vector<uint8_t> *png,
                  std::string *error) {
  int width = 0;
  int height = kMargin;
  for (const RenderedFont &font : fonts) {
    // The title is not measured: at double size up to 32 characters fit within the grid's width.
    width = std::max({width, grid_width(font.layout), sample_width(font.layout, 2)});
    height += block_height(font.layout) + kFontGap;
  }
  // The loop added a gap after every font; the last one is swapped for the bottom margin.
  Canvas canvas(static_cast<unsigned>(width + 2 * kMargin),
                static_cast<unsigned>(height - kFontGap + kMargin), kPaper);
  int y = kMargin;
  for (const RenderedFont &font : fonts) y = draw_font(&canvas, font, y) + kFontGap;

  if (!hostio::encode_png(canvas, png).empty()) {
    *error = "cannot encode the specimen PNG";
    return false;
  }
  return true;
}

}  // namespace fontgen
