#include "face_render.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_DRIVER_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace fontgen {
namespace {

constexpr const char *kExpectedFamily = "DejaVu Sans Mono";

struct LibraryCloser {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using Library = std::unique_ptr<FT_LibraryRec_, LibraryCloser>;
using Face = std::unique_ptr<FT_FaceRec_, FaceCloser>;

// Collapses runs of white space (the name table breaks lines) into single spaces.
std::string one_line(const std::string &text) {
  std::string out;
  bool gap = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      gap = !out.empty();
    } else {
      if (gap) out += ' ';
      gap = false;
      out += c;
    }
  }
  return out;
}

// Reads a name table entry, preferring the Macintosh Roman record (plain bytes) and falling
// back to the Windows Unicode one (UTF-16BE, kept to its ASCII characters).
std::string sfnt_name(FT_Face face, FT_UShort name_id) {
  std::string windows;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != name_id) continue;
    if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN) {
      return one_line(std::string(reinterpret_cast<const char *>(name.string), name.string_len));
    }
    if (name.platform_id == TT_PLATFORM_MICROSOFT && windows.empty()) {
      for (FT_UInt k = 0; k + 1 < name.string_len; k += 2) {
        const unsigned unit = (name.string[k] << 8) | name.string[k + 1];
        if (unit >= 0x20 && unit < 0x7F) windows += static_cast<char>(unit);
        if (unit == '\n') windows += ' ';
      }
    }
  }
  return one_line(windows);
}

// The generated tables must not change with the FreeType build's default interpreter or with
// FREETYPE_PROPERTIES in the environment, so the interpreter is chosen here. Version 40 is the
// default of current FreeType builds; 35 is the fallback of builds without it. In monochrome
// mode both run the font's own instructions in full.
void choose_interpreter(FT_Library library) {
  FT_UInt version = TT_INTERPRETER_VERSION_40;
  if (FT_Property_Set(library, "truetype", "interpreter-version", &version) != 0) {
    version = TT_INTERPRETER_VERSION_35;
    FT_Property_Set(library, "truetype", "interpreter-version", &version);
  }
}

std::string glyph_name(int code) {
  return "'" + std::string(1, static_cast<char>(code)) + "' (" + std::to_string(code) + ")";
}

bool render_glyph(FT_Face face, const FontLayout &layout, int code, Cell *cell,
                  std::string *error) {
  const std::string where = std::string(layout.name) + " glyph " + glyph_name(code);
  if (FT_Get_Char_Index(face, static_cast<FT_ULong>(code)) == 0) {
    *error = "the face has no glyph for " + glyph_name(code);
    return false;
  }
  // Outlines only (no embedded bitmaps), hinted by the font's own instructions for a
  // monochrome target, then rasterised to one bit per pixel.
  const FT_Int32 flags = FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP | FT_LOAD_NO_AUTOHINT;
  if (FT_Load_Char(face, static_cast<FT_ULong>(code), flags) != 0 ||
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) {
    *error = "FreeType cannot render " + where;
    return false;
  }
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap &bitmap = slot->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO && bitmap.rows != 0) {
    *error = "FreeType gave no monochrome bitmap for " + where;
    return false;
  }
  const long advance = (slot->advance.x + 32) / 64;
  if (advance <= 0 || advance > layout.width) {
    *error = where + ": advance of " + std::to_string(advance) + " px does not fit the cell";
    return false;
  }
  // The advance box is centred in the cell; the pen starts at its left edge and the bottom
  // of the baseline row is the baseline.
  const int pen_col = static_cast<int>((layout.width - advance) / 2);
  const int top_row = layout.baseline_row + 1 - slot->bitmap_top;
  int clipped = 0;
  for (unsigned r = 0; r < bitmap.rows; ++r) {
    const unsigned char *row = bitmap.buffer + static_cast<long>(r) * bitmap.pitch;
    for (unsigned c = 0; c < bitmap.width; ++c) {
      if ((row[c / 8] & (0x80u >> (c % 8))) == 0) continue;
      if (!cell->set(pen_col + slot->bitmap_left + static_cast<int>(c),
                     top_row + static_cast<int>(r), true)) {
        ++clipped;
      }
    }
  }
  if (clipped != 0) {
    std::fprintf(stderr, "fontgen: note: %s: %d pixel(s) outside the cell clipped\n", where.c_str(),
                 clipped);
  }
  return true;
}

// The face's own underscore sits just below the descenders; the tables promise a rule across
// the whole cell on the bottom rows, so that underscores join into one line.
void draw_rule(const FontLayout &layout, Cell *cell) {
  cell->clear();
  for (int row = layout.rule_first_row; row < layout.height; ++row) {
    for (int col = 0; col < layout.width; ++col) cell->set(col, row, true);
  }
}

}  // namespace

bool render_fonts(const std::string &font_path, const std::vector<FontLayout> &layouts,
                  FaceInfo *info, std::vector<RenderedFont> *fonts, std::string *error) {
  // FreeType's own message for a missing file is only "cannot open resource"; the C library
  // says why.
  if (std::FILE *probe = std::fopen(font_path.c_str(), "rb")) {
    std::fclose(probe);
  } else {
    *error = "cannot read font file '" + font_path + "': " + std::strerror(errno);
    return false;
  }
  FT_Library raw_library = nullptr;
  if (FT_Init_FreeType(&raw_library) != 0) {
    *error = "cannot start FreeType";
    return false;
  }
  Library library(raw_library);
  choose_interpreter(library.get());

  FT_Face raw_face = nullptr;
  if (FT_New_Face(library.get(), font_path.c_str(), 0, &raw_face) != 0) {
    *error = "'" + font_path + "' is not a font FreeType can read";
    return false;
  }
  Face face(raw_face);
  info->family = face->family_name != nullptr ? face->family_name : "";
  if (info->family != kExpectedFamily || !FT_IS_SCALABLE(face.get())) {
    *error = "'" + font_path + "' is '" + info->family + "'; the layouts are made for " +
             kExpectedFamily;
    return false;
  }
  info->version = sfnt_name(face.get(), TT_NAME_ID_VERSION_STRING);
  info->copyright = sfnt_name(face.get(), TT_NAME_ID_COPYRIGHT);

  fonts->clear();
  for (const FontLayout &layout : layouts) {
    if (FT_Set_Pixel_Sizes(face.get(), static_cast<FT_UInt>(layout.pixels_x),
                           static_cast<FT_UInt>(layout.pixels_y)) != 0) {
      *error = std::string("FreeType cannot size the face for ") + layout.name;
      return false;
    }
    RenderedFont font{layout, {}};
    for (int code = kFirstChar; code <= kLastChar; ++code) {
      Cell cell(layout.width, layout.height);
      if (code == '_') {
        draw_rule(layout, &cell);
      } else if (code != ' ' && !render_glyph(face.get(), layout, code, &cell, error)) {
        return false;
      }
      font.glyphs.push_back(cell);
    }
    fonts->push_back(font);
  }
  return true;
}

std::vector<std::string> check_layout(const RenderedFont &font) {
  const FontLayout &layout = font.layout;
  std::vector<std::string> faults;
  auto fault = [&](int code, const std::string &what) {
    faults.push_back(std::string(layout.name) + " glyph " + glyph_name(code) + ": " + what);
  };
  for (int code = kFirstChar; code <= kLastChar; ++code) {
    const Cell &cell = font.glyphs[static_cast<size_t>(code - kFirstChar)];
    const int bottom = cell.bottom_row();
    const bool capital_or_digit = (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9');
    const bool descender = code == 'g' || code == 'j' || code == 'p' || code == 'q' || code == 'y';
    if (code == ' ') {
      if (!cell.empty()) fault(code, "the space must be blank");
      continue;
    }
    if (cell.empty()) fault(code, "no ink");
    if (code == '_') continue;
    if (code == 'Q') {
      // Q's tail hangs below the baseline like a descender; its bowl stands on the baseline.
      if (!cell.row_has_ink(layout.baseline_row) || bottom > layout.descender_row) {
        fault(code, "the bowl must reach the baseline row and the tail end by the descender row");
      }
    } else if (capital_or_digit && bottom != layout.baseline_row) {
      fault(code, "bottom row " + std::to_string(bottom) + ", baseline row is " +
                      std::to_string(layout.baseline_row));
    }
    if (descender && bottom != layout.descender_row) {
      fault(code, "bottom row " + std::to_string(bottom) + ", descender row is " +
                      std::to_string(layout.descender_row));
    }
    if (bottom >= layout.rule_first_row) fault(code, "ink on the underscore rows");
  }
  return faults;
}

}  // namespace fontgen
