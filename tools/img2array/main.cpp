// img2array [--out FILE.cpp] [--header FILE.h] NAME=IN.png [NAME=IN.png ...]
#include <iostream>
#include <string>
#include <vector>

#include "img2array_lib.h"

int main(int argc, char **argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return img2array::run(args, std::cout, std::cerr);
}
