// The command codes the display controller understands, in one place.
#pragma once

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
inline constexpr std::uint8_t kPixelFormat16 = 0x05;       // RGB565, high byte first
inline constexpr std::uint8_t kPixelFormatPowerOn = 0x66;  // 18 bits per pixel

}  // namespace sim::dcs

// The controller maker's own registers: fixed parameter counts, values recorded only.
namespace sim::maker {

inline constexpr std::uint8_t kPorchControl = 0xB2;      // 5 parameters
inline constexpr std::uint8_t kGateControl = 0xB7;       // 1
inline constexpr std::uint8_t kVcomSetting = 0xBB;       // 1
inline constexpr std::uint8_t kLcmControl = 0xC0;        // 1
inline constexpr std::uint8_t kVdvVrhEnable = 0xC2;      // 1
inline constexpr std::uint8_t kVrhSet = 0xC3;            // 1
inline constexpr std::uint8_t kVdvSet = 0xC4;            // 1
inline constexpr std::uint8_t kFrameRateControl = 0xC6;  // 1
inline constexpr std::uint8_t kPowerControl = 0xD0;      // 2
inline constexpr std::uint8_t kPositiveGamma = 0xE0;     // 14
inline constexpr std::uint8_t kNegativeGamma = 0xE1;     // 14
inline constexpr std::uint8_t kGateScanControl = 0xE4;   // 3

}  // namespace sim::maker
