// The differential test on the Cortex-M33 under QEMU: the library as the board's compiler builds
// it (its word size, its alignment rules), against the plain walk. The console lines the library
// prints are caught at newlib's _write; the verdict goes out through semihosting.
#include <stdio.h>

#include <functional>
#include <string>

#include "boot.h"
#include "differential.h"

namespace {

std::string captured;

}  // namespace

// newlib sends every stdio write here; with nothing else on the console, all of it is the
// library's.
extern "C" int _write(int /*fd*/, const char *data, int length) {
  captured.append(data, static_cast<size_t>(length));
  return length;
}

int main() {
  const std::string failure =
      painttest::RunDifferential(20261221, 600, [](const std::function<void()> &f) {
        captured.clear();
        f();
        fflush(stdout);
        return captured;
      });
  if (!failure.empty()) {
    m33_put("differential test on the Cortex-M33 FAILED: ");
    m33_put(failure.c_str());
    m33_put("\n");
    return 1;
  }
  m33_put("differential test on the Cortex-M33 passed\n");
  return 0;
}
