// Bitmap fonts as the generator builds them: one cell of ink pixels per character, before they
// are packed into the firmware's table format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fontgen {

constexpr int kFirstChar = 32;  // space
constexpr int kLastChar = 126;  // tilde
constexpr int kGlyphCount = kLastChar - kFirstChar + 1;

// Where the rows of a font's design fall in its cell, and how large the face is rendered.
struct FontLayout {
  const char *name;       // record name, e.g. "Font16"; the table is name + "_Table"
  const char *file_name;  // source file written into the output folder
  int width;              // cell width in pixels, 9 to 16 (two bytes per row)
  int height;             // cell height in pixels
  int baseline_row;       // bottom ink row of capitals and digits
  int descender_row;      // bottom ink row of g, j, p, q and y
  int rule_first_row;     // the underscore fills this row down to the last one
  int pixels_x;           // horizontal pixels per em handed to the hinter
  int pixels_y;           // vertical pixels per em handed to the hinter
};

// One character cell: width x height pixels, row-major, top row first.
class Cell {
 public:
  Cell(int width, int height)
      : width_(width), height_(height), ink_(static_cast<size_t>(width * height), 0) {}

  int width() const { return width_; }
  int height() const { return height_; }
  // Out-of-cell positions read as background.
  bool ink(int col, int row) const {
    return inside(col, row) && ink_[static_cast<size_t>(row * width_ + col)] != 0;
  }
  // Out-of-cell positions are ignored; returns whether the pixel was inside the cell.
  bool set(int col, int row, bool on) {
    if (!inside(col, row)) return false;
    ink_[static_cast<size_t>(row * width_ + col)] = on ? 1 : 0;
    return true;
  }
  void clear() { ink_.assign(ink_.size(), 0); }
  bool row_has_ink(int row) const;
  bool empty() const;
  // Lowest row with ink, or -1 for an empty cell.
  int bottom_row() const;
  // Row bytes in the table format: (width + 7) / 8 bytes per row, leftmost pixel in the most
  // significant bit, unused low bits zero.
  std::vector<uint8_t> pack() const;

 private:
  bool inside(int col, int row) const {
    return col >= 0 && col < width_ && row >= 0 && row < height_;
  }
  int width_;
  int height_;
  std::vector<uint8_t> ink_;
};

// Names and notices of the face a font was rendered from, for the generated file's header.
struct FaceInfo {
  std::string family;     // e.g. "DejaVu Sans Mono"
  std::string version;    // the face's version string, e.g. "Version 2.37"
  std::string copyright;  // the face's copyright notice, on one line
};

struct RenderedFont {
  FontLayout layout;
  std::vector<Cell> glyphs;  // kGlyphCount cells, space first
};

}  // namespace fontgen
