#include "board/spi.h"

namespace sim {

namespace {

constexpr unsigned kMinPrescale = 2;
constexpr unsigned kMaxPrescale = 254;
constexpr unsigned kMaxPostdiv = 256;

}  // namespace

SpiDivider spi_divider_for(unsigned baud_hz) {
  SpiDivider best{kMaxPrescale, kMaxPostdiv, 0};
  std::uint64_t best_product = std::uint64_t{kMaxPrescale} * kMaxPostdiv;
  if (baud_hz != 0) {
    // For each prescale the smallest postdiv that keeps the rate at or below the request gives
    // that prescale's best rate; the smallest product over all prescales is the highest rate.
    for (unsigned pre = kMinPrescale; pre <= kMaxPrescale; pre += 2) {
      const std::uint64_t step = std::uint64_t{pre} * baud_hz;
      std::uint64_t post = (kPeripheralClockHz + step - 1) / step;
      if (post < 1) post = 1;
      if (post > kMaxPostdiv) continue;
      if (pre * post < best_product) {
        best_product = pre * post;
        best.prescale = pre;
        best.postdiv = static_cast<unsigned>(post);
      }
    }
  }
  best.rate_hz = static_cast<unsigned>(kPeripheralClockHz / best_product);
  return best;
}

SpiPin spi_pin(unsigned gpio) {
  return SpiPin{(gpio / 8) % 2, static_cast<SpiRole>(gpio % 4)};
}

unsigned Spi::init(unsigned baud_hz) {
  data_bits_ = 8;
  mode_ = 0;
  return set_baudrate(baud_hz);
}

unsigned Spi::set_baudrate(unsigned baud_hz) {
  divider_ = spi_divider_for(baud_hz);
  carry_ = 0;
  bit_ns_ = static_cast<double>(divider_.prescale) * divider_.postdiv * 1e9 /
            static_cast<double>(kPeripheralClockHz);
  // 8 bits of (prescale * postdiv) clk_peri cycles, counted in ns * kPeripheralClockHz so the
  // division leaves an exact remainder to carry.
  const std::uint64_t scaled =
      std::uint64_t{8} * divider_.prescale * divider_.postdiv * 1'000'000'000;
  byte_ns_ = scaled / kPeripheralClockHz;
  byte_frac_ = scaled % kPeripheralClockHz;
  return divider_.rate_hz;
}

}  // namespace sim
