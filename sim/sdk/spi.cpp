// hardware_spi over the board's PL022 models: what the SDK 2.2.0's spi.c and hardware/spi.h do
// to the registers, through each controller's register face.
#include "hardware/spi.h"

#include <string>

#include "sdk_board.h"

using sim::sdk::Call;
using namespace sim::spi_reg;

// An SPI instance is only a handle naming a controller; its state lives in the board.
struct spi_inst {
  unsigned index;
};

namespace {

constexpr spi_inst kSpi[sim::Board::kSpiControllers] = {{0}, {1}};
// Only their addresses matter: they name the data registers DMA writes to.
const spi_hw_t kSpiHw[sim::Board::kSpiControllers] = {};

// The RP2350's atomic register aliases, as hw_xor_bits, hw_set_bits and hw_clear_bits use them.
constexpr std::uint32_t kXor = 0x1000;
constexpr std::uint32_t kSet = 0x2000;
constexpr std::uint32_t kClr = 0x3000;

constexpr std::uint32_t kFreqIn = static_cast<std::uint32_t>(sim::kPeripheralClockHz);

unsigned controller_of(const spi_inst_t *spi, const char *call) {
  for (const spi_inst &s : kSpi) {
    if (spi == &s) return s.index;
  }
  sim::end_run(sim::Panic{std::string(call) + ": not an SPI instance (use spi0 or spi1)"});
}

// hw_write_masked: flips the bits of mask that differ from values.
void write_masked(sim::RegisterBlock &hw, std::uint32_t reg, std::uint32_t values,
                  std::uint32_t mask) {
  hw.write(reg | kXor, (hw.read(reg) ^ values) & mask);
}

uint set_baudrate(sim::Board &b, unsigned c, uint baudrate, const char *call) {
  b.spi_check_idle(c, call);
  sim::RegisterBlock &hw = b.spi_regs(c);
  // Above the clock the SDK's search gives the fastest rate; its assertion is off by default.
  const std::uint32_t enable_mask = hw.read(kCr1) & kCr1Sse;
  hw.write(kCr1 | kClr, kCr1Sse);
  // The smallest prescale that puts the rate in the postdivider's range.
  uint prescale;
  for (prescale = 2; prescale <= 254; prescale += 2) {
    if (kFreqIn < prescale * 256 * static_cast<std::uint64_t>(baudrate)) break;
  }
  if (prescale > 254) {
    // The SDK would write 256 to the 8-bit prescale (0), a divider the PL022 does not define.
    sim::end_run(
        sim::Panic{std::string(call) + ": " + std::to_string(baudrate) +
                   " Hz is below the lowest rate the SDK's divider search reaches (2307 Hz "
                   "from the 150 MHz clk_peri)"});
  }
  // The largest postdivider that keeps the rate at or below the request, as the SDK rounds it.
  uint postdiv;
  for (postdiv = 256; postdiv > 1; --postdiv) {
    if (kFreqIn / (prescale * (postdiv - 1)) > baudrate) break;
  }
  hw.write(kCpsr, prescale);
  write_masked(hw, kCr0, (postdiv - 1) << kCr0ScrLsb, kCr0Scr);
  hw.write(kCr1 | kSet, enable_mask);
  return kFreqIn / (prescale * postdiv);
}

void set_format(sim::Board &b, unsigned c, uint data_bits, unsigned cpol, unsigned cpha,
                bool msb_first, const char *call) {
  b.spi_check_idle(c, call);
  if (data_bits < 4 || data_bits > 16) {
    sim::end_run(
        sim::Panic{std::string(call) + ": " + std::to_string(data_bits) + " data bits (4-16)"});
  }
  if (data_bits != 8 && data_bits != 16) {
    sim::end_run(sim::Panic{std::string(call) + ": " + std::to_string(data_bits) +
                            "-bit frames are not modelled (8 or 16)"});
  }
  if (cpol > 1 || cpha > 1)
    sim::end_run(sim::Panic{std::string(call) + ": cpol and cpha are 0 or 1"});
  if (!msb_first)
    sim::end_run(sim::Panic{std::string(call) + ": the PL022 sends only SPI_MSB_FIRST"});
  sim::RegisterBlock &hw = b.spi_regs(c);
  const std::uint32_t enable_mask = hw.read(kCr1) & kCr1Sse;
  hw.write(kCr1 | kClr, kCr1Sse);
  write_masked(hw, kCr0, (data_bits - 1) | cpol << kCr0SpoLsb | cpha << kCr0SphLsb,
               kCr0Dss | kCr0Spo | kCr0Sph);
  hw.write(kCr1 | kSet, enable_mask);
}

bool status(const spi_inst_t *spi, std::uint32_t bit, const char *call) {
  Call c;
  const bool answer = (c.board().spi_regs(controller_of(spi, call)).read(kSr) & bit) != 0;
  // A loop waits on it: the read costs its time.
  c.poll_cost();
  return answer;
}

// The SDK's transfer loop for len frames: writes while the transmit FIFO has room and fewer than
// eight frames are in flight, reads what has come back; where the SDK would spin, time moves on
// to the next frame's end.
template <class Next, class Take>
void transfer(sim::Board &b, unsigned c, std::size_t len, Next next_tx, Take take_rx,
              const char *call) {
  b.spi_check_clocking(c, call);
  sim::RegisterBlock &hw = b.spi_regs(c);
  constexpr std::size_t kFifoDepth = sim::Spi::kFifoDepth;
  std::size_t rx_remaining = len;
  std::size_t tx_remaining = len;
  while (rx_remaining != 0 || tx_remaining != 0) {
    bool moved = false;
    if (tx_remaining != 0 && (hw.read(kSr) & kSrTnf) != 0 &&
        rx_remaining < tx_remaining + kFifoDepth) {
      hw.write(kDr, next_tx());
      --tx_remaining;
      moved = true;
    }
    if (rx_remaining != 0 && (hw.read(kSr) & kSrRne) != 0) {
      take_rx(hw.read(kDr));
      --rx_remaining;
      moved = true;
    }
    if (!moved) b.spi_wait(c, call);
  }
}

// spi_write_blocking's loop, frame by frame through the registers: what an unmasked SPI
// interrupt needs to see, frames landing in the receive FIFO as they end. Kept out of line: the
// demo's per-byte writes never come here and would pay for its registers.
template <class Next>
[[gnu::noinline]] void write_through_fifo(sim::Board &b, unsigned c, std::size_t len, Next next_tx,
                                          const char *call) {
  b.spi_check_clocking(c, call);
  sim::RegisterBlock &hw = b.spi_regs(c);
  for (std::size_t i = 0; i < len; ++i) {
    while ((hw.read(kSr) & kSrTnf) == 0) b.spi_wait(c, call);
    hw.write(kDr, next_tx());
  }
  while ((hw.read(kSr) & kSrRne) != 0) hw.read(kDr);
  while ((hw.read(kSr) & kSrBsy) != 0) b.spi_wait(c, call);
  while ((hw.read(kSr) & kSrRne) != 0) hw.read(kDr);
  // Don't leave the overrun flag set.
  hw.write(kIcr, kIntRor);
}

}  // namespace

spi_inst_t *sim_spi_instance(uint index) {
  if (index >= sim::Board::kSpiControllers) {
    sim::end_run(sim::Panic{"spi" + std::to_string(index) + ": no such SPI controller"});
  }
  // The handles are never written through; the SDK's type is non-const.
  return const_cast<spi_inst_t *>(&kSpi[index]);
}

uint spi_init(spi_inst_t *spi, uint baudrate) {
  const char *call = "spi_init";
  Call c;
  sim::Board &b = c.board();
  const unsigned k = controller_of(spi, call);
  // reset_block_num, then unreset_block_num_wait_blocking.
  b.spi_reset(k, false, call);
  const uint baud = set_baudrate(b, k, baudrate, call);
  set_format(b, k, 8, 0, 0, true, call);
  sim::RegisterBlock &hw = b.spi_regs(k);
  // Always enable DREQ signals -- harmless if DMA is not listening.
  hw.write(kDmacr | kSet, kDmaTxe | kDmaRxe);
  hw.write(kCr1 | kSet, kCr1Sse);
  c.write_cost();
  return baud;
}

void spi_deinit(spi_inst_t *spi) {
  const char *call = "spi_deinit";
  Call c;
  sim::Board &b = c.board();
  const unsigned k = controller_of(spi, call);
  b.spi_check_idle(k, call);
  sim::RegisterBlock &hw = b.spi_regs(k);
  hw.write(kCr1 | kClr, kCr1Sse);
  hw.write(kDmacr | kClr, kDmaTxe | kDmaRxe);
  b.spi_reset(k, true, call);
  c.write_cost();
}

uint spi_set_baudrate(spi_inst_t *spi, uint baudrate) {
  const char *call = "spi_set_baudrate";
  Call c;
  const uint baud = set_baudrate(c.board(), controller_of(spi, call), baudrate, call);
  c.write_cost();
  return baud;
}

uint spi_get_baudrate(const spi_inst_t *spi) {
  Call c;
  sim::RegisterBlock &hw = c.board().spi_regs(controller_of(spi, "spi_get_baudrate"));
  const uint prescale = hw.read(kCpsr);
  const uint postdiv = ((hw.read(kCr0) & kCr0Scr) >> kCr0ScrLsb) + 1;
  c.write_cost();
  // The core's divide by zero gives 0, as the SDK's code gets on the board.
  return prescale == 0 ? 0 : kFreqIn / (prescale * postdiv);
}

uint spi_get_index(const spi_inst_t *spi) {
  return controller_of(spi, "spi_get_index");
}

void spi_set_format(spi_inst_t *spi, uint data_bits, spi_cpol_t cpol, spi_cpha_t cpha,
                    spi_order_t order) {
  const char *call = "spi_set_format";
  Call c;
  set_format(c.board(), controller_of(spi, call), data_bits, static_cast<unsigned>(cpol),
             static_cast<unsigned>(cpha), order == SPI_MSB_FIRST, call);
  c.write_cost();
}

bool spi_is_writable(const spi_inst_t *spi) {
  return status(spi, kSrTnf, "spi_is_writable");
}

bool spi_is_readable(const spi_inst_t *spi) {
  return status(spi, kSrRne, "spi_is_readable");
}

bool spi_is_busy(const spi_inst_t *spi) {
  return status(spi, kSrBsy, "spi_is_busy");
}

uint spi_get_dreq(spi_inst_t *spi, bool is_tx) {
  const unsigned c = controller_of(spi, "spi_get_dreq");
  return static_cast<uint>(DREQ_SPI0_TX) + 2 * c + (is_tx ? 0 : 1);
}

int spi_write_blocking(spi_inst_t *spi, const uint8_t *src, size_t len) {
  const char *call = "spi_write_blocking";
  Call c;
  sim::Board &b = c.board();
  const unsigned k = controller_of(spi, call);
  if (!b.spi_interrupts_unmasked(k)) {
    // Nothing can see the frames one by one: the whole span is one step.
    b.spi_write(k, src, len);
  } else {
    write_through_fifo(
        b, k, len, [&src] { return std::uint32_t{*src++}; }, call);
  }
  if (len == 0) c.write_cost();  // no frame: the call's own cost only
  return static_cast<int>(len);
}

int spi_write16_blocking(spi_inst_t *spi, const uint16_t *src, size_t len) {
  const char *call = "spi_write16_blocking";
  Call c;
  sim::Board &b = c.board();
  const unsigned k = controller_of(spi, call);
  if (!b.spi_interrupts_unmasked(k)) {
    b.spi_write16(k, src, len);
  } else {
    write_through_fifo(
        b, k, len, [&src] { return std::uint32_t{*src++}; }, call);
  }
  if (len == 0) c.write_cost();  // no frame: the call's own cost only
  return static_cast<int>(len);
}

int spi_write_read_blocking(spi_inst_t *spi, const uint8_t *src, uint8_t *dst, size_t len) {
  const char *call = "spi_write_read_blocking";
  Call c;
  transfer(
      c.board(), controller_of(spi, call), len, [&src] { return std::uint32_t{*src++}; },
      [&dst](std::uint32_t v) { *dst++ = static_cast<uint8_t>(v); }, call);
  if (len == 0) c.write_cost();  // no frame: the call's own cost only
  return static_cast<int>(len);
}

int spi_read_blocking(spi_inst_t *spi, uint8_t repeated_tx_data, uint8_t *dst, size_t len) {
  const char *call = "spi_read_blocking";
  Call c;
  transfer(
      c.board(), controller_of(spi, call), len, [repeated_tx_data] { return repeated_tx_data; },
      [&dst](std::uint32_t v) { *dst++ = static_cast<uint8_t>(v); }, call);
  if (len == 0) c.write_cost();  // no frame: the call's own cost only
  return static_cast<int>(len);
}

int spi_write16_read16_blocking(spi_inst_t *spi, const uint16_t *src, uint16_t *dst, size_t len) {
  const char *call = "spi_write16_read16_blocking";
  Call c;
  transfer(
      c.board(), controller_of(spi, call), len, [&src] { return std::uint32_t{*src++}; },
      [&dst](std::uint32_t v) { *dst++ = static_cast<uint16_t>(v); }, call);
  if (len == 0) c.write_cost();  // no frame: the call's own cost only
  return static_cast<int>(len);
}

int spi_read16_blocking(spi_inst_t *spi, uint16_t repeated_tx_data, uint16_t *dst, size_t len) {
  const char *call = "spi_read16_blocking";
  Call c;
  transfer(
      c.board(), controller_of(spi, call), len, [repeated_tx_data] { return repeated_tx_data; },
      [&dst](std::uint32_t v) { *dst++ = static_cast<uint16_t>(v); }, call);
  if (len == 0) c.write_cost();  // no frame: the call's own cost only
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
