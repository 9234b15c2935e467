// OTP: the one-time-programmable memory's control registers (the OTP block) and its data read
// windows (OTP_DATA, OTP_DATA_RAW and their _GUARDED twins), for a chip as it leaves the factory:
// only the rows written at manufacture are programmed (the chip's public ID, its private random
// ID, the oscillators' calibrations, the number of GPIOs, and the CRC over them); every other
// row reads 0, nothing is locked and secure boot is off. No code the SDK runs at start-up or in
// its common modules reads OTP (its reads go through the boot ROM's functions); the windows are
// for firmware that reads rows itself and for the boot ROM's own answers (GET_SYS_INFO's chip
// ID).
//
// The ECC windows give each row's 16 data bits, two rows a word; the raw windows one row a
// word, the 24 bits as stored: here the data bits with the ECC bits clear (the rows are
// served as written through the ECC path). The data windows are read-only. Programming (SBPI_*),
// the debug, BIST and key registers are unmodelled.
#pragma once

#include <array>
#include <cstdint>

#include "board/register_block.h"

namespace sim {

namespace otp_reg {
inline constexpr std::uint32_t kSwLock0 = 0x000;  // SW_LOCKn at kSwLock0 + 4 * n, n 0-63
inline constexpr unsigned kPages = 64;
inline constexpr std::uint32_t kUsr = 0x128;
inline constexpr std::uint32_t kCritical = 0x148;
inline constexpr std::uint32_t kKeyValid = 0x14c;
inline constexpr std::uint32_t kDebugen = 0x150;
inline constexpr std::uint32_t kDebugenLock = 0x154;
inline constexpr std::uint32_t kArchsel = 0x158;
inline constexpr std::uint32_t kArchselStatus = 0x15c;
inline constexpr std::uint32_t kBootdis = 0x160;
inline constexpr std::uint32_t kIntr = 0x164;
inline constexpr std::uint32_t kInte = 0x168;
inline constexpr std::uint32_t kIntf = 0x16c;
inline constexpr std::uint32_t kInts = 0x170;

inline constexpr std::uint32_t kUsrReset = 0x1;  // DCTRL: the data windows on
inline constexpr std::uint32_t kUsrBits = 0x11;
inline constexpr std::uint32_t kDebugenBits = 0x10f;
inline constexpr std::uint32_t kArchselBits = 0x3;
inline constexpr std::uint32_t kBootdisNext = 1u << 1;
inline constexpr std::uint32_t kBootdisNow = 1u << 0;
inline constexpr std::uint32_t kIntBits = 0x1f;

// Rows written at manufacture.
inline constexpr unsigned kRows = 4096;
inline constexpr unsigned kChipid0Row = 0x00;  // CHIPID0-3: the 64-bit public ID, low first
inline constexpr unsigned kRandid0Row = 0x04;  // RANDID0-7
inline constexpr unsigned kRoscCalibRow = 0x10;
inline constexpr unsigned kLposcCalibRow = 0x11;
inline constexpr unsigned kNumGpiosRow = 0x18;
inline constexpr unsigned kInfoCrc0Row = 0x36;  // CRC-32 of the ECC bytes 0x00-0x6b, low half
inline constexpr unsigned kInfoCrc1Row = 0x37;
}  // namespace otp_reg

class Otp final : public RegisterBlock {
 public:
  // This board's chip: its public ID (what GET_SYS_INFO and pico_unique_id report) and the
  // rest of its factory rows. A real chip's are its own.
  static constexpr std::uint64_t kChipId = 0x6d3c'22a1'07e4'5b19;
  static constexpr std::array<std::uint16_t, 8> kRandId{0x9a2f, 0x1c07, 0xe4d3, 0x5b88,
                                                        0x0f61, 0xb3ce, 0x7249, 0xd815};
  static constexpr std::uint16_t kRoscCalibKhz = 11500;
  static constexpr std::uint16_t kLposcCalibHz = 32768;
  static constexpr std::uint16_t kNumGpios = 30;  // QFN-60

  // The data windows, each 16 KiB from its base.
  enum class Window : std::uint8_t { Ecc, Raw, EccGuarded, RawGuarded };
  static constexpr std::uint32_t kWindowBase[4] = {0x40130000, 0x40134000, 0x40138000, 0x4013c000};
  static const char *window_name(Window w);

  Otp();

  const char *name() const override { return "OTP"; }

  // A row's 16 data bits (row 0-4095).
  std::uint16_t row(unsigned r) const { return rows_.at(r); }
  // A 32-bit read at offset (4-byte aligned) into a data window; throws UnmodelledAccess
  // outside the rows, for unaligned offsets and for writes (write_data).
  std::uint32_t read_data(Window w, std::uint32_t offset) const;
  [[noreturn]] void write_data(Window w, std::uint32_t offset, std::uint32_t value) const;

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &value) override;
  bool write_reg(std::uint32_t reg, const RegWrite &w) override;
  const char *reg_name(std::uint32_t reg) const override;

 private:
  std::array<std::uint16_t, otp_reg::kRows> rows_{};
  std::array<std::uint8_t, otp_reg::kPages> sw_lock_{};
  std::uint32_t usr_ = otp_reg::kUsrReset;
  std::uint32_t debugen_ = 0;
  std::uint32_t debugen_lock_ = 0;
  std::uint32_t archsel_ = 0;
  std::uint32_t bootdis_ = 0;
  std::uint32_t inte_ = 0;
  std::uint32_t intf_ = 0;
};

}  // namespace sim
