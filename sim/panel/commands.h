// The command codes the display controller understands, in one place.
#pragma once

#include <array>
#include <cstdint>

namespace sim::dcs {

// MIPI DCS commands.
inline constexpr std::uint8_t kNop = 0x00;
inline constexpr std::uint8_t kSoftReset = 0x01;
inline constexpr std::uint8_t kEnterSleepMode = 0x10;
inline constexpr std::uint8_t kExitSleepMode = 0x11;
inline constexpr std::uint8_t kEnterNormalMode = 0x13;
inline constexpr std::uint8_t kExitInvertMode = 0x20;
inline constexpr std::uint8_t kEnterInvertMode = 0x21;
inline constexpr std::uint8_t kSetDisplayOff = 0x28;
inline constexpr std::uint8_t kSetDisplayOn = 0x29;
inline constexpr std::uint8_t kSetColumnAddress = 0x2A;
inline constexpr std::uint8_t kSetPageAddress = 0x2B;
inline constexpr std::uint8_t kWriteMemoryStart = 0x2C;
inline constexpr std::uint8_t kSetAddressMode = 0x36;
inline constexpr std::uint8_t kSetPixelFormat = 0x3A;

// Set address mode (0x36) parameter bits.
inline constexpr std::uint8_t kAddressRowOrder = 0x80;      // mirror the memory row
inline constexpr std::uint8_t kAddressColumnOrder = 0x40;   // mirror the memory column
inline constexpr std::uint8_t kAddressExchange = 0x20;      // column address selects the row
inline constexpr std::uint8_t kAddressRefreshOrder = 0x10;  // line refresh order: no visible effect
inline constexpr std::uint8_t kAddressBgr = 0x08;           // colour order: no visible effect

// Set pixel format (0x3A) parameters.
// The controller's serial write clock: a cycle of at least 16 ns (62.5 MHz).
inline constexpr double kMinWriteBitNs = 16.0;
inline constexpr std::uint8_t kPixelFormat16 = 0x05;       // RGB565, high byte first
inline constexpr std::uint8_t kPixelFormatPowerOn = 0x66;  // 18 bits per pixel

}  // namespace sim::dcs

// The controller maker's own registers: their values are recorded only.
namespace sim::maker {

inline constexpr std::uint8_t kPorchControl = 0xB2;
inline constexpr std::uint8_t kGateControl = 0xB7;
inline constexpr std::uint8_t kVcomSetting = 0xBB;
inline constexpr std::uint8_t kLcmControl = 0xC0;
inline constexpr std::uint8_t kVdvVrhEnable = 0xC2;
inline constexpr std::uint8_t kVrhSet = 0xC3;
inline constexpr std::uint8_t kVdvSet = 0xC4;
inline constexpr std::uint8_t kFrameRateControl = 0xC6;
inline constexpr std::uint8_t kPowerControl = 0xD0;
inline constexpr std::uint8_t kPositiveGamma = 0xE0;
inline constexpr std::uint8_t kNegativeGamma = 0xE1;
inline constexpr std::uint8_t kGateScanControl = 0xE4;

}  // namespace sim::maker

namespace sim {

// What the controller does with a command: how many parameter bytes it takes (they decide where
// its bytes end and the next fault begins), and the datasheet's mnemonic and name for it.
struct CommandInfo {
  std::uint8_t code;
  unsigned params;
  const char *mnemonic;
  const char *description;
};

// The commands the controller knows. The memory write takes no parameters: its data bytes are
// pixels.
inline constexpr CommandInfo kCommands[] = {
    {dcs::kNop, 0, "NOP", "no operation"},
    {dcs::kSoftReset, 0, "SWRESET", "software reset"},
    {dcs::kEnterSleepMode, 0, "SLPIN", "sleep in"},
    {dcs::kExitSleepMode, 0, "SLPOUT", "sleep out"},
    {dcs::kEnterNormalMode, 0, "NORON", "normal display mode on"},
    {dcs::kExitInvertMode, 0, "INVOFF", "inversion off"},
    {dcs::kEnterInvertMode, 0, "INVON", "inversion on"},
    {dcs::kSetDisplayOff, 0, "DISPOFF", "display off"},
    {dcs::kSetDisplayOn, 0, "DISPON", "display on"},
    {dcs::kSetColumnAddress, 4, "CASET", "column address set"},
    {dcs::kSetPageAddress, 4, "RASET", "row address set"},
    {dcs::kWriteMemoryStart, 0, "RAMWR", "memory write"},
    {dcs::kSetAddressMode, 1, "MADCTL", "memory data access control"},
    {dcs::kSetPixelFormat, 1, "COLMOD", "interface pixel format"},
    {maker::kPorchControl, 5, "PORCTRL", "porch setting"},
    {maker::kGateControl, 1, "GCTRL", "gate control"},
    {maker::kVcomSetting, 1, "VCOMS", "VCOM setting"},
    {maker::kLcmControl, 1, "LCMCTRL", "LCM control"},
    {maker::kVdvVrhEnable, 1, "VDVVRHEN", "VDV and VRH command enable"},
    {maker::kVrhSet, 1, "VRHS", "VRH set"},
    {maker::kVdvSet, 1, "VDVS", "VDV set"},
    {maker::kFrameRateControl, 1, "FRCTRL2", "frame rate in normal mode"},
    {maker::kPowerControl, 2, "PWCTRL1", "power control 1"},
    {maker::kPositiveGamma, 14, "PVGAMCTRL", "positive voltage gamma"},
    {maker::kNegativeGamma, 14, "NVGAMCTRL", "negative voltage gamma"},
    {maker::kGateScanControl, 3, "GATECTRL", "gate scan"},
};

// The entry for code, or nullptr. Every command byte goes through this: a table by code.
inline const CommandInfo *find_command(std::uint8_t code) {
  static constexpr auto kByCode = [] {
    std::array<const CommandInfo *, 256> table{};
    for (const CommandInfo &info : kCommands) table[info.code] = &info;
    return table;
  }();
  return kByCode[code];
}

}  // namespace sim
