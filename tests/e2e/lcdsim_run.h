// Running lcdsim from the end-to-end tests: its exit status, output and pictures.
#pragma once

#include <png.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace e2e {

using testsupport::TempDir;

struct Outcome {
  int status = -1;
  std::string out, err;
};

// env: how to change lcdsim's environment, as env(1) takes it ("-u DISPLAY"), or nothing.
inline Outcome lcdsim(const std::string &args, const TempDir &dir, const std::string &env = "") {
  const std::string out = dir / "stdout", err = dir / "stderr";
  const std::string command = (env.empty() ? "" : "env " + env + " ") + LCDSIM_PATH + " " + args +
                              " >'" + out + "' 2>'" + err + "' </dev/null";
  const int raw = std::system(command.c_str());
  Outcome r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = testsupport::read_text(out);
  r.err = testsupport::read_text(err);
  return r;
}

// RGB888 pixels of a PNG, or empty when it cannot be read.
struct Picture {
  unsigned width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::uint32_t at(unsigned x, unsigned y) const {
    const std::uint8_t *p = &rgb[3 * (width * y + x)];
    return p[0] << 16 | p[1] << 8 | p[2];
  }
};

inline Picture read_png(const std::string &path) {
  Picture pic;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return pic;
  image.format = PNG_FORMAT_RGB;
  pic.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr)) return {};
  pic.width = image.width;
  pic.height = image.height;
  return pic;
}

}  // namespace e2e
