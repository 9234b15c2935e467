// The C++ source of one font table, as committed under lib/Fonts.
#pragma once

#include <string>

#include "glyph_cells.h"

namespace fontgen {

// Returns the whole source file: a header naming the face, its version, copyright and licence,
// then the table (one commented block per glyph, one line of hex bytes per row) and the sFONT
// record. The text depends on nothing but its arguments, so a rerun gives the same bytes.
std::string font_source(const RenderedFont &font, const FaceInfo &info);

}  // namespace fontgen
