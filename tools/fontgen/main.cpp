// fontgen: renders the firmware's two bitmap fonts from DejaVu Sans Mono and writes their table
// sources (and, on request, a specimen PNG).
//
//   fontgen --font PATH --out-dir DIR [--specimen FILE.png]
//
// Exit status: 0 done, 1 the rendered glyphs break the promised layout, 2 bad command line,
// unreadable font or unwritable output.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "atomic_file.h"
#include "face_render.h"
#include "font_source.h"
#include "sample_sheet.h"

namespace {

using fontgen::FontLayout;

// The vertical sizes are those whose hinted capitals come out 9 and 12 rows tall and whose
// descenders 3 and 4 rows deep, which is all the cells hold above the underscore rule (a pixel
// less and Font20's descenders stop a row short). Horizontally the face is rendered
// wider than it is tall so that the advance (9 and 12 px) fills most of the cell: at the natural
// width text on the 240-pixel screen looked letter-spaced.
const std::vector<FontLayout> kLayouts = {
    {"Font16", "font16.cpp", 11, 16, 10, 13, 15, 15, 12},
    {"Font20", "font20.cpp", 14, 20, 13, 17, 18, 20, 17},
};

constexpr const char *kUsage = "usage: fontgen --font PATH --out-dir DIR [--specimen FILE.png]";

int usage_error(const std::string &what) {
  std::fprintf(stderr, "fontgen: %s\n%s\n", what.c_str(), kUsage);
  return 2;
}

int failure(const std::string &what) {
  std::fprintf(stderr, "fontgen: %s\n", what.c_str());
  return 2;
}

// Each output is replaced on its own, so a later failure leaves the earlier ones whole; synced
// before the rename, as these are files that get committed.
bool write_output(const std::string &path, std::string_view data, std::string *error) {
  hostio::AtomicFile file(path, hostio::Sync::data);
  file.write(data);
  if (file.commit().empty()) return true;
  *error = "cannot write '" + path + "': " + file.reason();
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  std::string font_path;
  std::string out_dir;
  std::string specimen_path;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help" || option == "-h") {
      std::printf("%s\n", kUsage);
      return 0;
    }
    std::string *value = option == "--font"       ? &font_path
                         : option == "--out-dir"  ? &out_dir
                         : option == "--specimen" ? &specimen_path
                                                  : nullptr;
    if (value == nullptr) return usage_error("unknown argument '" + option + "'");
    if (i + 1 >= argc || std::string(argv[i + 1]).empty()) {
      return usage_error(option + " needs a value");
    }
    *value = argv[++i];
  }
  if (font_path.empty()) return usage_error("--font is required");
  if (out_dir.empty()) return usage_error("--out-dir is required");

  fontgen::FaceInfo info;
  std::vector<fontgen::RenderedFont> fonts;
  std::string error;
  if (!fontgen::render_fonts(font_path, kLayouts, &info, &fonts, &error)) return failure(error);

  std::vector<std::string> faults;
  for (const fontgen::RenderedFont &font : fonts) {
    for (const std::string &fault : fontgen::check_layout(font)) faults.push_back(fault);
  }
  if (!faults.empty()) {
    for (const std::string &fault : faults) std::fprintf(stderr, "fontgen: %s\n", fault.c_str());
    std::fprintf(stderr, "fontgen: nothing written\n");
    return 1;
  }

  for (const fontgen::RenderedFont &font : fonts) {
    const std::string text = fontgen::font_source(font, info);
    const std::string path = out_dir + "/" + font.layout.file_name;
    if (!write_output(path, text, &error)) {
      return failure(error);
    }
  }
  if (!specimen_path.empty()) {
    std::vector<uint8_t> png;
    if (!fontgen::specimen_png(fonts, &png, &error) ||
        !write_output(specimen_path,
                      std::string_view(reinterpret_cast<const char *>(png.data()), png.size()),
                      &error)) {
      return failure(error);
    }
  }
  return 0;
}
