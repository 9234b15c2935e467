#include "glyph_cells.h"

namespace fontgen {

bool Cell::row_has_ink(int row) const {
  for (int col = 0; col < width_; ++col) {
    if (ink(col, row)) return true;
  }
  return false;
}

bool Cell::empty() const {
  return bottom_row() < 0;
}

int Cell::bottom_row() const {
  for (int row = height_ - 1; row >= 0; --row) {
    if (row_has_ink(row)) return row;
  }
  return -1;
}

std::vector<uint8_t> Cell::pack() const {
  const int bytes_per_row = (width_ + 7) / 8;
  std::vector<uint8_t> bytes(static_cast<size_t>(bytes_per_row * height_), 0);
  for (int row = 0; row < height_; ++row) {
    for (int col = 0; col < width_; ++col) {
      if (ink(col, row)) {
        bytes[static_cast<size_t>(row * bytes_per_row + col / 8)] |=
            static_cast<uint8_t>(0x80u >> (col % 8));
      }
    }
  }
  return bytes;
}

}  // namespace fontgen
