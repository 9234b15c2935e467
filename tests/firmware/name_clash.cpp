// A firmware whose own names are those of host libraries lcdsim uses: zlib's crc32 (libpng's
// PNG checksums) and adler32. Its copies must stay its own, so lcdsim's pictures stay sound.
#include <stdint.h>

#include "pico/stdlib.h"

extern "C" unsigned long crc32(unsigned long, const unsigned char *, unsigned) {
  return 0;
}
extern "C" unsigned long adler32(unsigned long, const unsigned char *, unsigned) {
  return 0;
}

int main(void) {
  stdio_init_all();
  for (;;) sleep_ms(10);
}
