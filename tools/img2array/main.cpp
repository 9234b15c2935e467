// img2array [--out FILE.cpp] [--header FILE.h] [--size WxH] NAME=IN.png [NAME=IN.png ...]
#include <malloc.h>

#include <iostream>
#include <string>
#include <vector>

#include "img2array_lib.h"

int main(int argc, char **argv) {
  // Each picture's buffers (tens of MiB) are mapped and unmapped whole: by default the C library
  // raises its mapping threshold after the first is freed, keeps later ones in its heap, and the
  // peak grows with the number of pictures.
#ifdef M_MMAP_THRESHOLD
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
  const std::vector<std::string> args(argv + 1, argv + argc);
  return img2array::run(args, std::cout, std::cerr);
}
