// One I2C controller, set up only: the board never transfers on I2C.
#pragma once

namespace sim {

class I2c {
 public:
  explicit I2c(unsigned index) : index_(index) {}

  unsigned index() const { return index_; }
  bool initialised() const { return rate_hz_ != 0; }
  // The rate the last i2c_init set, 0 before any.
  unsigned rate_hz() const { return rate_hz_; }

  // Sets the rate nearest baud_hz (> 0) that a whole divider of the 150 MHz clock gives; returns
  // it.
  unsigned init(unsigned baud_hz);

 private:
  unsigned index_;
  unsigned rate_hz_ = 0;
};

}  // namespace sim
