// A specimen sheet of rendered fonts, for a person to judge the glyphs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "glyph_cells.h"

namespace fontgen {

// Encodes a PNG showing, for each font, all its glyphs enlarged four times in a grid (baseline
// row tinted blue, descender row tinted orange) and lines of sample text at two and one times.
// Returns false with a one-line reason in `error` if the PNG encoder fails.
bool specimen_png(const std::vector<RenderedFont> &fonts, std::vector<uint8_t> *png,
                  std::string *error);

}  // namespace fontgen
