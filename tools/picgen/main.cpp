// picgen DIR: paints the demo's two pictures into DIR/landscape.png and DIR/flowers.png.
#include <cstdio>
#include <string>

#include "scenes.h"

int main(int argc, char **argv) {
  // An argument with a leading dash, even --help, gets the usage text, so a directory named -out
  // must be passed as ./-out.
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: picgen DIR   (writes DIR/landscape.png and DIR/flowers.png)\n");
    return 2;
  }
  const std::string dir = argv[1];
  constexpr int kSize = 480;
  const struct {
    const char *file;
    picgen::Canvas (*paint)(int);
  } pictures[] = {{"landscape.png", picgen::paint_landscape},
                  {"flowers.png", picgen::paint_flowers}};
  for (const auto &p : pictures) {
    const std::string error = picgen::write_png(dir + "/" + p.file, p.paint(kSize).to_rgb8());
    if (!error.empty()) {
      std::fprintf(stderr, "picgen: %s\n", error.c_str());
      return 2;
    }
  }
  return 0;
}
