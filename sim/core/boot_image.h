// What the RP2350's boot ROM looks for in flash before it runs an image, as far as a plain pico2
// build of the SDK needs it: a block loop (blocks between the markers 0xffffded3 and 0xab123579,
// each a list of items ending in a LAST item and a link to the next block) whose first block
// starts in the first 4 KiB, and in it an IMAGE_DEF (a block whose first item is IMAGE_TYPE) for
// an Arm Secure executable on the RP2350. The last IMAGE_DEF of the loop wins, as on the chip.
//
// The entry is the vector table's first two words (initial SP, reset handler) with VTOR at the
// table: the start of the image unless a VECTOR_TABLE item says otherwise; an ENTRY_POINT item
// gives PC and SP itself. Not modelled, and refused by name rather than booted differently:
// partition tables, load maps, a rolling-window delta. Hashes and signatures are not checked (a
// chip without secure boot enabled only checks a hash the image asks for).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim::core {

struct ImageEntry {
  std::uint32_t sp = 0;
  std::uint32_t pc = 0;  // with the Thumb bit
  std::uint32_t vtor = 0;
};

struct BootImage {
  std::string error;  // why the ROM would not boot it; empty when it would
  ImageEntry entry;
  std::uint32_t image_def = 0;  // the chosen IMAGE_DEF block's offset in flash

  bool ok() const { return error.empty(); }
};

// Flash as bytes from its first one, mapped at xip_base.
BootImage find_boot_image(const std::uint8_t *flash, std::size_t size,
                          std::uint32_t xip_base = 0x10000000);

}  // namespace sim::core
