#include "hardware/spi.h"

#include <string>

#include "sdk_board.h"

using sim::sdk::board;

// An SPI instance is only a handle naming a controller; its state lives in the board.
struct spi_inst {
  unsigned index;
};

namespace {

constexpr spi_inst kSpi[sim::Board::kSpiControllers] = {{0}, {1}};

unsigned controller_of(const spi_inst_t *spi, const char *call) {
  for (const spi_inst &s : kSpi) {
    if (spi == &s) return s.index;
  }
  throw sim::Panic{std::string(call) + ": not an SPI instance (use spi0 or spi1)"};
}

}  // namespace

spi_inst_t *sim_spi_instance(uint index) {
  if (index >= sim::Board::kSpiControllers) {
    throw sim::Panic{"spi" + std::to_string(index) + ": no such SPI controller"};
  }
  // The handles are never written through; the SDK's type is non-const.
  return const_cast<spi_inst_t *>(&kSpi[index]);
}

uint spi_init(spi_inst_t *spi, uint baudrate) {
  return board().spi_init(controller_of(spi, "spi_init"), baudrate);
}

int spi_write_blocking(spi_inst_t *spi, const uint8_t *src, size_t len) {
  sim::Board &b = board();
  b.spi_write(controller_of(spi, "spi_write_blocking"), src, len);
  return static_cast<int>(len);
}
