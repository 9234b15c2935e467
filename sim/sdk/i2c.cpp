#include "hardware/i2c.h"

#include <string>

#include "sdk_board.h"

using sim::sdk::Call;

// An I2C instance is only a handle naming a controller; its state lives in the board.
struct i2c_inst {
  unsigned index;
};

namespace {

constexpr i2c_inst kI2c[sim::Board::kI2cControllers] = {{0}, {1}};

}  // namespace

i2c_inst_t *sim_i2c_instance(uint index) {
  if (index >= sim::Board::kI2cControllers) {
    sim::end_run(sim::Panic{"i2c" + std::to_string(index) + ": no such I2C controller"});
  }
  // The handles are never written through; the SDK's type is non-const.
  return const_cast<i2c_inst_t *>(&kI2c[index]);
}

uint i2c_init(i2c_inst_t *i2c, uint baudrate) {
  for (const i2c_inst &c : kI2c) {
    if (i2c == &c) {
      Call call;
      const uint baud = call.board().i2c_init(c.index, baudrate);
      call.write_cost();
      return baud;
    }
  }
  sim::end_run(sim::Panic{"i2c_init: not an I2C instance (use i2c0 or i2c1)"});
}
