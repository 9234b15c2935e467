#include "hardware/spi.h"

#include <string>

#include "sdk_board.h"

using sim::sdk::Call;

// An SPI instance is only a handle naming a controller; its state lives in the board.
struct spi_inst {
  unsigned index;
};

namespace {

constexpr spi_inst kSpi[sim::Board::kSpiControllers] = {{0}, {1}};
// Only their addresses matter: they name the data registers DMA writes to.
const spi_hw_t kSpiHw[sim::Board::kSpiControllers] = {};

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
  Call call;
  return call.board().spi_init(controller_of(spi, "spi_init"), baudrate);
}

int spi_write_blocking(spi_inst_t *spi, const uint8_t *src, size_t len) {
  Call call;
  sim::Board &b = call.board();
  b.spi_write(controller_of(spi, "spi_write_blocking"), src, len);
  return static_cast<int>(len);
}

void spi_deinit(spi_inst_t *spi) {
  Call call;
  call.board().spi_deinit(controller_of(spi, "spi_deinit"));
}

uint spi_set_baudrate(spi_inst_t *spi, uint baudrate) {
  Call call;
  return call.board().spi_set_baudrate(controller_of(spi, "spi_set_baudrate"), baudrate);
}

uint spi_get_baudrate(const spi_inst_t *spi) {
  Call call;
  return call.board().spi(controller_of(spi, "spi_get_baudrate")).rate_hz();
}

uint spi_get_index(const spi_inst_t *spi) {
  return controller_of(spi, "spi_get_index");
}

void spi_set_format(spi_inst_t *spi, uint data_bits, spi_cpol_t cpol, spi_cpha_t cpha,
                    spi_order_t order) {
  Call call;
  call.board().spi_set_format(controller_of(spi, "spi_set_format"), data_bits,
                              static_cast<unsigned>(cpol), static_cast<unsigned>(cpha),
                              order == SPI_MSB_FIRST);
}

bool spi_is_writable(const spi_inst_t *spi) {
  Call call;
  // A loop waits on it: the read costs its time.
  const bool answer = call.board().spi_writable(controller_of(spi, "spi_is_writable"));
  call.poll_cost();
  return answer;
}

bool spi_is_busy(const spi_inst_t *spi) {
  Call call;
  // A loop waits on it: the read costs its time.
  const bool answer = call.board().spi_busy(controller_of(spi, "spi_is_busy"));
  call.poll_cost();
  return answer;
}

uint spi_get_dreq(spi_inst_t *spi, bool is_tx) {
  const unsigned c = controller_of(spi, "spi_get_dreq");
  return static_cast<uint>(DREQ_SPI0_TX) + 2 * c + (is_tx ? 0 : 1);
}

int spi_write16_blocking(spi_inst_t *spi, const uint16_t *src, size_t len) {
  Call call;
  call.board().spi_write16(controller_of(spi, "spi_write16_blocking"), src, len);
  return static_cast<int>(len);
}

spi_hw_t *spi_get_hw(spi_inst_t *spi) {
  // Never written through (the register has no member that can be); the SDK's type is non-const.
  return const_cast<spi_hw_t *>(&kSpiHw[controller_of(spi, "spi_get_hw")]);
}

int sim::sdk::spi_of_data_register(const volatile void *addr) {
  for (unsigned k = 0; k < sim::Board::kSpiControllers; ++k) {
    if (addr == &kSpiHw[k].dr) return static_cast<int>(k);
  }
  return -1;
}
