// lcdsim with one host allocation made to fail, so that running out of host memory is run on
// purpose rather than hoped for under a memory cap: the first allocation made once the run's
// simulated time has reached LCDSIM_FAIL_ALLOCATION_AT seconds throws std::bad_alloc. The same
// run fails at the same allocation every time.

#include <cstdlib>
#include <new>

#include "app/firmware_main.h"
#include "app/lcdsim_main.h"
#include "board/board.h"

namespace {

bool armed = true;

bool fail_now() {
  if (!armed || !sim::Board::has_active()) return false;
  static const char *const at = std::getenv("LCDSIM_FAIL_ALLOCATION_AT");
  if (!at) return false;
  static const double at_s = std::strtod(at, nullptr);
  if (static_cast<double>(sim::Board::active().now()) < at_s * 1e9) return false;
  armed = false;
  return true;
}

}  // namespace

void *operator new(std::size_t n) {
  if (fail_now()) throw std::bad_alloc();
  if (void *p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

void operator delete(void *p) noexcept {
  std::free(p);
}

void operator delete(void *p, std::size_t) noexcept {
  std::free(p);
}

int main(int argc, char **argv) {
  return lcdsim_main(argc, argv, firmware_main);
}
