// QMI (XIP_QMI): the flash interface. Its memory-mapped windows' set-up (M0/M1 TIMING, RFMT,
// RCMD, WFMT, WCMD, the address translations ATRANS0-7) keeps what is written: the emulated core
// reads flash straight from memory whatever it says. hardware_flash saves and restores window 1
// around each erase or program.
//
// Direct mode (DIRECT_CSR.EN, DIRECT_TX, DIRECT_RX) reaches the pico2's flash chip, a 4 MiB
// W25Q32-family part on chip select 0, as hardware_flash's flash_do_cmd drives it: single-width
// transfers of 8 or 16 bits, each done as it is pushed (BUSY never reads set), received bits
// kept in a four-entry FIFO unless NOPUSH. A command begins when chip select 0 is asserted
// (ASSERT_CS0N, or AUTO_CS0N around each transfer) and ends when it is released. The chip
// answers:
//   9Fh JEDEC ID (EFh 40h 16h), 4Bh unique ID (four dummy bytes, then kUniqueId's eight),
//   05h/35h/15h status registers (idle, quad enable set), 03h read data (from the flash image
//   the core gives with set_flash), 06h/04h write enable/disable, 66h/99h reset, ABh release
//   from power-down.
// Any other command, a dual or quad transfer, a transfer with neither chip select asserted, and
// chip select 1 (no device there) are unmodelled, as is a read of an empty DIRECT_RX.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "board/register_block.h"

namespace sim {

namespace qmi_reg {
inline constexpr std::uint32_t kDirectCsr = 0x00;
inline constexpr std::uint32_t kDirectTx = 0x04;
inline constexpr std::uint32_t kDirectRx = 0x08;
inline constexpr std::uint32_t kM0Timing = 0x0c;  // M0: TIMING, RFMT, RCMD, WFMT, WCMD
inline constexpr std::uint32_t kM1Timing = 0x20;  // M1: the same five
inline constexpr std::uint32_t kAtrans0 = 0x34;   // ATRANSn at kAtrans0 + 4 * n, n 0-7
inline constexpr std::uint32_t kEnd = 0x54;

// DIRECT_CSR
inline constexpr std::uint32_t kCsrEn = 1u << 0;
inline constexpr std::uint32_t kCsrBusy = 1u << 1;
inline constexpr std::uint32_t kCsrAssertCs0n = 1u << 2;
inline constexpr std::uint32_t kCsrAssertCs1n = 1u << 3;
inline constexpr std::uint32_t kCsrAutoCs0n = 1u << 6;
inline constexpr std::uint32_t kCsrAutoCs1n = 1u << 7;
inline constexpr std::uint32_t kCsrTxEmpty = 1u << 11;
inline constexpr std::uint32_t kCsrRxEmpty = 1u << 16;
inline constexpr std::uint32_t kCsrRxFull = 1u << 17;
inline constexpr unsigned kCsrRxLevelShift = 18;
inline constexpr std::uint32_t kCsrWritable = 0xffc000cd;  // RXDELAY, CLKDIV, the CS controls, EN
inline constexpr std::uint32_t kCsrReset = 0x01800000;     // CLKDIV 6
// DIRECT_TX
inline constexpr std::uint32_t kTxData = 0xffff;
inline constexpr std::uint32_t kTxIwidth = 3u << 16;
inline constexpr std::uint32_t kTxDwidth = 1u << 18;  // 16 bits
inline constexpr std::uint32_t kTxOe = 1u << 19;
inline constexpr std::uint32_t kTxNopush = 1u << 20;
inline constexpr unsigned kRxFifo = 4;
}  // namespace qmi_reg

class Qmi final : public RegisterBlock {
 public:
  static constexpr std::array<std::uint8_t, 3> kJedecId{0xef, 0x40, 0x16};
  // The flash's factory unique ID on this board (the real chip's differs from board to board).
  static constexpr std::array<std::uint8_t, 8> kUniqueId{0xe6, 0x63, 0x38, 0x05,
                                                         0x2b, 0x4e, 0x67, 0x2f};

  Qmi() { reset(); }

  const char *name() const override { return "XIP_QMI"; }
  // Back to the reset values, no command under way.
  void reset();
  // The flash image 03h reads return (size bytes; kept by address: must outlive the block or be
  // replaced). Unset, 03h is unmodelled.
  void set_flash(const std::uint8_t *data, std::size_t size) {
    flash_ = data;
    flash_size_ = size;
  }
  // Direct mode on: memory-mapped flash accesses are bus errors on the chip meanwhile.
  bool direct_mode() const { return (csr_ & qmi_reg::kCsrEn) != 0; }

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &value) override;
  bool write_reg(std::uint32_t reg, const RegWrite &w) override;
  const char *reg_name(std::uint32_t reg) const override;

 private:
  // CS0 as the flash sees it.
  bool cs0_asserted() const;
  void set_csr(std::uint32_t csr);
  // One byte in to the flash chip, its answer out; false for what it does not model.
  bool exchange(std::uint8_t in, std::uint8_t &out);

  std::uint32_t csr_ = qmi_reg::kCsrReset;
  // M0 and M1's five registers, then ATRANS0-7, by (offset - kM0Timing) / 4.
  std::array<std::uint32_t, 18> window_{};
  std::deque<std::uint16_t> rx_;
  // The command under way: its bytes so far (the first is the opcode).
  std::uint8_t opcode_ = 0;
  std::size_t bytes_in_ = 0;
  std::uint32_t address_ = 0;
  const std::uint8_t *flash_ = nullptr;
  std::size_t flash_size_ = 0;
};

}  // namespace sim
