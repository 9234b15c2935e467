// A firmware whose static constructor calls the SDK: that runs before lcdsim has made its board.
#include "pico/stdlib.h"

namespace {

struct Led {
  Led() { gpio_init(PICO_DEFAULT_LED_PIN); }
};
const Led led;

}  // namespace

int main() {
  return 0;
}
