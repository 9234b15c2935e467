// Renders bitmap fonts from an outline face with FreeType's hinted monochrome rasteriser.
#pragma once

#include <string>
#include <vector>

#include "glyph_cells.h"

namespace fontgen {

// Opens the face at `font_path` and renders every layout in `layouts` (codes 32 to 126 each).
// The face must be DejaVu Sans Mono: the pixel sizes and the licence notice written with the
// tables are chosen for it. Returns false with a one-line reason in `error` when the file cannot
// be read, is not a font, is another face or lacks a glyph.
bool render_fonts(const std::string &font_path, const std::vector<FontLayout> &layouts,
                  FaceInfo *info, std::vector<RenderedFont> *fonts, std::string *error);

// Checks the rows the tables promise their users: capitals and digits end on the baseline row,
// g j p q y on the descender row, only the underscore inks the rule rows, every glyph but the
// space has ink and the space has none. Returns one line per fault; empty when all hold.
std::vector<std::string> check_layout(const RenderedFont &font);

}  // namespace fontgen
