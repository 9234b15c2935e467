/*
 * Finds the image to boot in raw flash bytes and works out the stack pointer, program counter and
 * vector table it starts with. Flash parses one block at a time. find_boot_image() scans for the
 * first good block, follows the links until they lead back to it, and takes the entry from the
 * chosen IMAGE_DEF. The first fault met ends the work and is returned as text in error, so the
 * entry counts only when error is empty.
 */
#include "core/boot_image.h"

#include <cstdio>
#include <set>
#include <vector>

namespace sim::core {
namespace {

constexpr std::uint32_t kBlockStart = 0xffffded3;
constexpr std::uint32_t kBlockEnd = 0xab123579;
constexpr std::uint32_t kSearchBytes = 4096;     // where the first block must start
constexpr std::uint32_t kMaxBlockBytes = 0x280;  // the largest block the ROM reads

// Item types (the first byte of an item; bit 7 set: a 16-bit size follows).
constexpr std::uint8_t kItemImageType = 0x42;
constexpr std::uint8_t kItemVectorTable = 0x03;
constexpr std::uint8_t kItemEntryPoint = 0x44;
constexpr std::uint8_t kItemRollingWindowDelta = 0x05;
constexpr std::uint8_t kItemLoadMap = 0x06;
constexpr std::uint8_t kItemPartitionTable = 0x0a;
constexpr std::uint8_t kItemLast = 0xff;

// IMAGE_TYPE's fields.
constexpr unsigned kTypeExe = 1;
constexpr unsigned kSecuritySecure = 2;
constexpr unsigned kCpuArm = 0;
constexpr unsigned kChipRp2350 = 1;
constexpr std::uint16_t kTbybFlag = 0x8000;

struct Item {
  std::uint8_t type;
  std::uint32_t offset;  // in flash
  std::uint32_t words;   // the item's size, its header word included
};

struct Block {
  std::uint32_t offset;
  std::uint32_t next;  // where its link points
  // In flash order and without the LAST item. The order matters, because the first item decides
  // what kind of block this is.
  std::vector<Item> items;
};

std::string hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(v));
  return text;
}

// Reads little-endian values straight from the caller's bytes, which it does not copy. byte(),
// half() and word() check no bounds, so has() must have covered the range first.
class Flash {
 public:
  Flash(const std::uint8_t *bytes, std::size_t size) : bytes_(bytes), size_(size) {}

  // The sum is taken in 64 bits, so an offset near the top of the 32-bit range cannot wrap and
  // pass.
  bool has(std::uint64_t offset, std::uint64_t n) const { return offset + n <= size_; }
  std::uint8_t byte(std::uint32_t offset) const { return bytes_[offset]; }
  std::uint16_t half(std::uint32_t offset) const {
    return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
  }
  std::uint32_t word(std::uint32_t offset) const {
    return std::uint32_t{bytes_[offset]} | std::uint32_t{bytes_[offset + 1]} << 8 |
           std::uint32_t{bytes_[offset + 2]} << 16 | std::uint32_t{bytes_[offset + 3]} << 24;
  }

  // The block at offset, if it is one the ROM accepts.
  bool block(std::uint32_t offset, Block &out) const {
    // out is overwritten as soon as the marker matches, so after a false return it may hold a
    // half-read block.
    if (offset % 4 != 0 || !has(offset, 4) || word(offset) != kBlockStart) return false;
    out = Block{offset, 0, {}};
    std::uint32_t at = offset + 4;
    for (;;) {
      // A LAST item, its link and the end marker take 12 bytes, the least that can still follow.
      // The same test lets later code read the two words after an accepted item's header without
      // asking has() again.
      if (at + 12 > offset + kMaxBlockBytes || !has(at, 12)) return false;
      const std::uint8_t type = byte(at);
      // The bytes 42 01 are type 0x42 with a size of 1 word. Type 0xff has bit 7 set, so LAST
      // carries a 16-bit size.
      const std::uint32_t words = (type & 0x80) != 0 ? half(at + 1) : std::uint32_t{byte(at + 1)};
      // With a single one-word item before it, LAST sits at offset + 8 and must give its size as
      // (8 - 4) / 4 = 1.
      if (type == kItemLast) {
        // Its size counts the words of the items before it; a link and the end marker follow.
        if (words != (at - offset - 4) / 4 || word(at + 8) != kBlockEnd) return false;
        // A link of 0 makes the block its own successor. From a block at 0x1000, 0xfffff000 leads
        // back to 0.
        out.next = offset + word(at + 4);  // a signed offset, wrapping as 32-bit arithmetic
        return true;
      }
      // A zero size would leave at where it is and the loop would never end.
      if (words == 0) return false;
      out.items.push_back({type, at, words});
      at += words * 4;
    }
  }

 private:
  const std::uint8_t *bytes_;
  std::size_t size_;
};

// Gives the first item of that type, or null. The pointer goes into the block's own vector, so the
// block must outlive it.
const Item *find_item(const Block &b, std::uint8_t type) {
  for (const Item &i : b.items) {
    if (i.type == type) return &i;
  }
  return nullptr;
}

// The image type's fault, if the ROM would not run it on the Arm cores in Secure state.
std::string check_image_type(std::uint16_t t) {
  // 0x1021 passes: image type 1, security 2, CPU 0, chip 1, flag clear. When several fields are
  // wrong, the order of the tests decides which one is named.
  const unsigned image = t & 0xf;
  const unsigned security = (t >> 4) & 0x3;
  const unsigned cpu = (t >> 8) & 0x7;
  const unsigned chip = (t >> 12) & 0x7;
  if (image != kTypeExe) {
    return image == 2
               ? "the IMAGE_DEF is a data image, not an executable"
               : "the IMAGE_DEF's image type " + std::to_string(image) + " is not executable";
  }
  if (chip != kChipRp2350) {
    return chip == 0 ? "the image is for the RP2040"
                     : "the image is for chip " + std::to_string(chip);
  }
  if (cpu != kCpuArm) {
    return cpu == 1 ? "the image is for the RISC-V cores"
                    : "the image is for CPU " + std::to_string(cpu);
  }
  if (security != kSecuritySecure) {
    return security == 1 ? "the image is Arm Non-secure; the ROM boots Arm Secure images"
                         : "the image does not say it is Arm Secure";
  }
  if ((t & kTbybFlag) != 0) {
    return "the image is flagged try-before-you-buy, which the ROM boots only after a flash update";
  }
  return {};
}

}  // namespace

BootImage find_boot_image(const std::uint8_t *bytes, std::size_t size, std::uint32_t xip_base) {
  const Flash flash(bytes, size);
  BootImage out;
  Block first{};
  bool found = false;
  // A start marker whose block does not parse is passed over and the scan goes on. Only the
  // block's start must lie in the first 4 KiB; its end may lie beyond.
  for (std::uint32_t at = 0; at < kSearchBytes && !found; at += 4) found = flash.block(at, first);
  if (!found) {
    out.error = "no block loop in the first 4 KiB of flash (no IMAGE_DEF)";
    return out;
  }

  std::vector<Block> loop{first};
  // Without this set, a link back to a block other than the first would keep the walk going round
  // for ever.
  std::set<std::uint32_t> seen{first.offset};
  while (loop.back().next != first.offset) {
    Block next{};
    const std::uint32_t to = loop.back().next;
    if (seen.count(to) != 0 || !flash.block(to, next)) {
      out.error = "the block loop at flash offset " + hex(first.offset) +
                  " is broken: the block at " + hex(loop.back().offset) + " links to " + hex(to) +
                  ", which is not a block";
      return out;
    }
    seen.insert(to);
    loop.push_back(next);
  }

  const Block *image_def = nullptr;
  for (const Block &b : loop) {
    // A block holding only LAST is valid and has no front item to look at.
    if (b.items.empty()) continue;
    if (b.items.front().type == kItemPartitionTable) {
      out.error = "flash holds a partition table (at " + hex(b.offset) + "), which is not modelled";
      return out;
    }
    // Each match replaces the one before, which is how the last IMAGE_DEF wins. The pointer stays
    // good because loop no longer grows.
    if (b.items.front().type == kItemImageType) image_def = &b;
  }
  if (image_def == nullptr) {
    out.error = "the block loop at flash offset " + hex(first.offset) + " has no IMAGE_DEF";
    return out;
  }
  out.image_def = image_def->offset;
  const Item &type = image_def->items.front();
  // The type's 16 flag bits are the upper half of the item's header word, hence offset + 2.
  out.error = check_image_type(flash.half(type.offset + 2));
  if (!out.error.empty()) return out;

  for (std::uint8_t unmodelled : {kItemLoadMap, kItemRollingWindowDelta}) {
    const Item *i = find_item(*image_def, unmodelled);
    if (i == nullptr) continue;
    const bool delta = unmodelled == kItemRollingWindowDelta;
    // A delta of zero moves nothing, so such an image can boot as it lies.
    if (delta && i->words >= 2 && flash.word(i->offset + 4) == 0) continue;  // no roll
    out.error = std::string("the IMAGE_DEF has a ") +
                (delta ? "rolling-window delta" : "load map") + ", which is not modelled";
    return out;
  }

  std::uint32_t vtor = xip_base;
  if (const Item *v = find_item(*image_def, kItemVectorTable)) {
    if (v->words < 2) {
      out.error = "the IMAGE_DEF's VECTOR_TABLE item is too short";
      return out;
    }
    vtor = flash.word(v->offset + 4);
  }
  // VTOR has no bits for the low seven of the address, so an unaligned table could not be
  // expressed in it.
  if (vtor % 128 != 0) {
    out.error = "the vector table at " + hex(vtor) + " is not 128-byte aligned";
    return out;
  }
  out.entry.vtor = vtor;
  if (const Item *e = find_item(*image_def, kItemEntryPoint)) {
    if (e->words < 3) {
      out.error = "the IMAGE_DEF's ENTRY_POINT item is too short";
      return out;
    }
    out.entry.pc = flash.word(e->offset + 4);
    out.entry.sp = flash.word(e->offset + 8);
  } else {
    // Below xip_base this subtraction wraps, which is why the next line compares the addresses
    // first. With the default base, a table at 0x10000100 has SP at flash offset 0x100 and PC at
    // 0x104. The table need not be in flash when an ENTRY_POINT item gives both values.
    const std::uint64_t table = std::uint64_t{vtor} - xip_base;
    if (vtor < xip_base || !flash.has(table, 8)) {
      out.error = "the vector table at " + hex(vtor) + " is not in flash";
      return out;
    }
    out.entry.sp = flash.word(static_cast<std::uint32_t>(table));
    out.entry.pc = flash.word(static_cast<std::uint32_t>(table + 4));
  }
  if ((out.entry.pc & 1) == 0) {
    out.error = "the entry point " + hex(out.entry.pc) + " is not Thumb code (bit 0 clear)";
    return out;
  }
  return out;
}

}  // namespace sim::core
