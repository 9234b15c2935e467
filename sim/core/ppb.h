// The Cortex-M33's Private Peripheral Bus as the core's bus reaches it (0xe0000000, 1 MiB): plain
// 32-bit reads and writes (it has no atomic aliases) at offsets from its base, served by SysTick,
// the NVIC and the SCB; anything else throws UnmodelledAccess naming the register as the SDK's
// m33.h names it ("M33", "DWT_CTRL").
#pragma once

#include <cstdint>

#include "board/register_block.h"
#include "core/nvic.h"
#include "core/scb.h"
#include "core/systick.h"

namespace sim::core {

class Ppb {
 public:
  static constexpr std::uint32_t kBase = 0xe0000000;
  static constexpr std::uint32_t kSize = 0x100000;

  Ppb(Nvic &nvic, Scb &scb, SysTick &systick) : nvic_(nvic), scb_(scb), systick_(systick) {}

  // offset: from kBase. Throws UnmodelledAccess for what is not served (unaligned included).
  std::uint32_t read(std::uint32_t offset);
  void write(std::uint32_t offset, std::uint32_t value);

  // m33.h's name of the register at offset, null when it has none.
  static const char *reg_name(std::uint32_t offset);

 private:
  UnmodelledAccess unmodelled(std::uint32_t offset, bool write, std::uint32_t value) const;

  Nvic &nvic_;
  Scb &scb_;
  SysTick &systick_;
};

}  // namespace sim::core
