// The register sequence the board's display driver sends after its reset pulse, written out
// here independently of the driver so that a test holding the driver to it catches a changed
// byte. The one copy for every test that needs it.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

struct InitStep {
  std::uint8_t command;
  std::vector<std::uint8_t> params;
};

// The driver's address mode (0x36) for scan direction 0 (horizontal); any other gives 0x00.
inline constexpr std::uint8_t kHorizontalAddressMode = 0x70;

// Each command with its parameters, in order, with the given address mode in 0x36.
inline std::vector<InitStep> driver_init(std::uint8_t address_mode = kHorizontalAddressMode) {
  return {
      {0x36, {address_mode}},
      {0x11, {}},
      {0x3A, {0x05}},
      {0xB2, {0x1F, 0x1F, 0x00, 0x33, 0x33}},
      {0xB7, {0x00}},
      {0xBB, {0x3F}},
      {0xC0, {0x2C}},
      {0xC2, {0x01}},
      {0xC3, {0x0F}},
      {0xC4, {0x20}},
      {0xC6, {0x13}},
      {0xD0, {0xA4, 0xA1}},
      {0xE0, {0xF0, 0x06, 0x0D, 0x0B, 0x0A, 0x07, 0x2E, 0x43, 0x45, 0x38, 0x14, 0x13, 0x25, 0x29}},
      {0xE1, {0xF0, 0x07, 0x0A, 0x08, 0x07, 0x23, 0x2E, 0x33, 0x44, 0x3A, 0x16, 0x17, 0x26, 0x2C}},
      {0xE4, {0x1D, 0x00, 0x00}},
      {0x21, {}},
      {0x29, {}},
      {0x2C, {}},
  };
}

}  // namespace testsupport
