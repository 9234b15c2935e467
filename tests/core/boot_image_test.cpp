// The boot path's search of flash: which images the ROM boots and where it enters them, from
// small flash images built word by word; and the pico2 build of the demo itself.
#include "core/boot_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/picobin.h"

namespace sim::core {
namespace {

using test::block;
using test::entry_point;
using test::ignored;
using test::image_type;
using test::item;
using test::kArmSecureExe;
using test::put;
using test::vector_table;
using test::Words;

// Offset 0 of a Flash buffer stands for this address, so what sits at offset 0x400 is named in
// items as kXip + 0x400.
constexpr std::uint32_t kXip = 0x10000000;
constexpr std::uint32_t kStack = 0x20082000;
constexpr std::uint32_t kReset = 0x1000015d;  // the reset handler, Thumb

using Flash = std::vector<std::uint8_t>;

// 16 KiB of erased flash with a vector table at its start, as a pico2 build has.
Flash with_vectors() {
  // Whatever a case does not write reads as erased. At 16 KiB the buffer reaches well past the 4
  // KiB that the search covers, so a block placed at 0x1000 exists but must not be found.
  Flash f(16 * 1024, 0xff);
  put(f, 0, {kStack, kReset});
  return f;
}

// The defaults describe the plain boot: entry through the vector table at flash's start and the
// IMAGE_DEF at 0x138. A case spells out entry and image_def where it expects something else; with
// an error set neither is looked at.
struct ImageCase {
  const char *name;
  std::function<void(Flash &)> build;  // onto with_vectors()
  const char *error;                   // a part of the reason; nullptr: boots
  ImageEntry entry{kStack, kReset, kXip};
  // An offset from flash's start, not an XIP address.
  std::uint32_t image_def = 0x138;
};

class BootImageSearch : public ::testing::TestWithParam<ImageCase> {};

TEST_P(BootImageSearch, BootsOrSaysWhyNot) {
  const ImageCase &c = GetParam();
  Flash flash = with_vectors();
  c.build(flash);
  const BootImage found = find_boot_image(flash.data(), flash.size(), kXip);
  if (c.error == nullptr) {
    ASSERT_TRUE(found.ok()) << c.name << ": " << found.error;
    EXPECT_EQ(found.entry.sp, c.entry.sp) << c.name;
    EXPECT_EQ(found.entry.pc, c.entry.pc) << c.name;
    EXPECT_EQ(found.entry.vtor, c.entry.vtor) << c.name;
    EXPECT_EQ(found.image_def, c.image_def) << c.name;
  } else {
    EXPECT_FALSE(found.ok()) << c.name;
    // Matching a part of the message leaves its wording free to change around the words that tell
    // one refusal from another.
    EXPECT_NE(found.error.find(c.error), std::string::npos) << c.name << ": " << found.error;
  }
}

// A one-block loop holding an IMAGE_DEF of the given type at 0x138 (where the demo's is).
std::function<void(Flash &)> one_block(std::uint16_t type) {
  // The type is captured by value because the returned function runs long after one_block has
  // returned.
  return [type](Flash &f) { put(f, 0x138, block({image_type(type)})); };
}

INSTANTIATE_TEST_SUITE_P(
    Images, BootImageSearch,
    ::testing::ValuesIn(std::vector<ImageCase>{
        {"SdkStartBlockAlone", one_block(kArmSecureExe), nullptr},
        {"StartAndEndBlocksAsCrt0LaysThem",
         [](Flash &f) {
           // Links are byte distances from the block's own start: 0x138 + 0x1ec8 = 0x2000, and the
           // second block's negative link leads back to 0x138, closing the loop. The second block
           // lies past 4 KiB, which is fine once the first one has been found.
           put(f, 0x138, block({image_type(kArmSecureExe)}, 0x2000 - 0x138));
           put(f, 0x2000, block({ignored()}, 0x138 - 0x2000));
         },
         nullptr},
        {"BlockAtTheVeryStart",
         [](Flash &f) {
           // The block overwrites the vector table at offset 0, so the image has to name another
           // one. Its stack and reset values differ from the defaults to show which table was
           // read.
           put(f, 0, block({image_type(kArmSecureExe), vector_table(kXip + 0x100)}));
           put(f, 0x100, {kStack - 8, kReset + 4});
         },
         nullptr,
         {kStack - 8, kReset + 4, kXip + 0x100},
         0},
        {"VectorTableItem",
         [](Flash &f) {
           put(f, 0x138, block({image_type(kArmSecureExe), vector_table(kXip + 0x400)}));
           put(f, 0x400, {0x20040000, 0x10000401});
         },
         nullptr,
         {0x20040000, 0x10000401, kXip + 0x400}},
        {"EntryPointItem",
         [](Flash &f) {
           // The item takes PC first and SP second, the reverse of ImageEntry. With no vector
           // table item, vtor stays at flash's start.
           put(f, 0x138, block({image_type(kArmSecureExe), entry_point(0x10000301, 0x20001000)}));
         },
         nullptr,
         {0x20001000, 0x10000301, kXip}},
        {"LastImageDefOfTheLoopWins",
         [](Flash &f) {
           // 0x138 + 0x100 = 0x238 and back again. The first block's type would be refused by
           // itself, so booting proves that the later IMAGE_DEF was taken.
           put(f, 0x138, block({image_type(0x1011)}, 0x100));  // Non-secure, not used
           put(f, 0x238, block({image_type(kArmSecureExe)}, -0x100));
         },
         nullptr,
         {kStack, kReset, kXip},
         0x238},
        {"LastImageDefOfTheLoopDecides",
         [](Flash &f) {
           // The same loop with the types swapped: a bootable first block does not rescue a
           // refused last one.
           put(f, 0x138, block({image_type(kArmSecureExe)}, 0x100));
           put(f, 0x238, block({image_type(0x1011)}, -0x100));
         },
         "Non-secure"},
        {"SearchGoesPastAMarkerThatIsNoBlock",
         [](Flash &f) {
           // A start marker followed by a word that makes no valid block; the search has to carry
           // on from there to reach 0x138.
           put(f, 0x100, {test::kBlockStart, 0x12345678});
           put(f, 0x138, block({image_type(kArmSecureExe)}));
         },
         nullptr},
        {"RollingWindowOfZeroIsNoRoll",
         [](Flash &f) {
           // The same item with a delta of 0x1000 is refused in RollingWindowDelta; zero shifts
           // nothing and boots.
           put(f, 0x138, block({image_type(kArmSecureExe), item(0x05, {0})}));
         },
         nullptr},
        {"ErasedFlash", [](Flash &f) { std::fill(f.begin(), f.end(), 0xff); },
         "no block loop in the first 4 KiB"},
        {"VectorsButNoBlock", [](Flash &) {}, "no block loop"},
        {"BlockStartsPast4KiB",
         [](Flash &f) { put(f, 0x1000, block({image_type(kArmSecureExe)})); }, "no block loop"},
        {"LastItemCountsWrong",
         [](Flash &f) {
           Words b = block({image_type(kArmSecureExe)});
           // Word 0 is the start marker, word 1 the image type and word 2 the last item, which
           // here claims two words of items where the block has one. A malformed block counts as
           // no block at all, hence the reason expected.
           b[2] = 0xffu | 2u << 8;
           put(f, 0x138, b);
         },
         "no block loop"},
        {"EndMarkerMissing",
         [](Flash &f) {
           Words b = block({image_type(kArmSecureExe)});
           b.back() = 0;
           put(f, 0x138, b);
         },
         "no block loop"},
        {"BlockLongerThanTheRomReads",
         [](Flash &f) {
           // The item's data alone is 160 words, or 640 bytes. The block is otherwise built like
           // the good ones, so its length is what rules it out.
           put(f, 0x138, block({image_type(kArmSecureExe), item(0x7e, Words(0xa0))}));
         },
         "no block loop"},
        {"LinkToNoBlock",
         [](Flash &f) { put(f, 0x138, block({image_type(kArmSecureExe)}, 0x800)); }, "is broken"},
        {"LoopThatDoesNotComeBack",
         [](Flash &f) {
           // Following links until the first block comes up again would spin forever on the
           // second, so the walk has to notice and give up.
           put(f, 0x138, block({image_type(kArmSecureExe)}, 0x100));
           put(f, 0x238, block({ignored()}, 0));  // links to itself, never to the first
         },
         "is broken"},
        {"NoImageDefInTheLoop", [](Flash &f) { put(f, 0x138, block({ignored()})); },
         "has no IMAGE_DEF"},
        {"DataImage", one_block(0x0002), "data image"},
        {"InvalidImageType", one_block(0x1020), "not executable"},
        {"Rp2040Image", one_block(0x0011), "RP2040"},
        {"RiscvImage", one_block(0x1101), "RISC-V"},
        {"NonSecureImage", one_block(0x1011), "Non-secure"},
        {"SecurityUnspecified", one_block(0x1001), "Arm Secure"},
        {"TryBeforeYouBuy", one_block(kArmSecureExe | 0x8000), "try-before-you-buy"},
        {"PartitionTable",
         [](Flash &f) {
           // There is no IMAGE_DEF here either, yet the reason expected is the partition table, so
           // that has to be reported ahead of the missing IMAGE_DEF.
           put(f, 0x138, block({item(0x0a, {0, 0})}));
         },
         "partition table"},
        {"LoadMap",
         [](Flash &f) {
           put(f, 0x138, block({image_type(kArmSecureExe), item(0x06, {0x81000000, 0, 0, 0})}));
         },
         "load map"},
        {"RollingWindowDelta",
         [](Flash &f) {
           put(f, 0x138, block({image_type(kArmSecureExe), item(0x05, {0x1000})}));
         },
         "rolling-window"},
        {"EntryNotThumb",
         [](Flash &f) {
           // Clearing bit 0 gives 0x1000015c, an even address that an Arm image cannot be entered
           // at.
           put(f, 0, {kStack, kReset & ~1u});
           put(f, 0x138, block({image_type(kArmSecureExe)}));
         },
         "not Thumb"},
        {"VectorTableMisaligned",
         [](Flash &f) {
           // 0x440 is 8 * 128 + 64, so it misses the alignment by 64 bytes.
           put(f, 0x138, block({image_type(kArmSecureExe), vector_table(kXip + 0x440)}));
         },
         "not 128-byte aligned"},
        {"VectorTableOutsideFlash",
         [](Flash &f) {
           // This address is above flash, so a check against kXip alone would let it through and
           // the table would be read from outside the buffer.
           put(f, 0x138, block({image_type(kArmSecureExe), vector_table(0x20000000)}));
         },
         "not in flash"},
    }),
    [](const auto &info) { return std::string(info.param.name); });

// The ELF's PT_LOAD segments that go to flash, as bytes from flash's start, and its symbols.
struct Elf {
  Flash flash;
  std::map<std::string, std::uint32_t> symbols;
};

// Copying the bytes avoids an unaligned load; at must leave four bytes in f.
std::uint32_t le32(const std::vector<char> &f, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, f.data() + at, 4);  // the build host is little-endian, as the ELF is
  return v;
}
std::uint16_t le16(const std::vector<char> &f, std::size_t at) {
  std::uint16_t v = 0;
  std::memcpy(&v, f.data() + at, 2);
  return v;
}

// Reads a 32-bit ELF through the fixed offsets of its header, program header and section header
// fields. When the file is missing or is not such an ELF it returns false and leaves out as it
// was.
bool read_elf(const std::string &path, Elf &out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::vector<char> f{std::istreambuf_iterator<char>(in), {}};
  // 52 bytes is the size of a 32-bit ELF header, and the two 01 bytes mean 32-bit and
  // little-endian. The literal is split because E is a hex digit and would otherwise be read as
  // part of the \x7f escape.
  if (f.size() < 52 || std::memcmp(f.data(),
                                   "\x7f"
                                   "ELF\x01\x01",
                                   6) != 0)
    return false;
  // 4 MiB of erased flash, so gaps between segments read as they would on the chip.
  out.flash.assign(4u << 20, 0xff);
  const std::uint32_t phoff = le32(f, 28);
  for (unsigned i = 0; i < le16(f, 44); ++i) {
    const std::size_t ph = phoff + i * std::size_t{le16(f, 42)};
    // The physical address is used, not the virtual one: initialised data runs in RAM but is
    // stored in flash at its load address.
    const std::uint32_t paddr = le32(f, ph + 12), filesz = le32(f, ph + 16);
    if (le32(f, ph) != 1 || filesz == 0 || paddr < kXip) continue;  // PT_LOAD to flash
    std::memcpy(out.flash.data() + (paddr - kXip), f.data() + le32(f, ph + 4), filesz);
  }
  const std::uint32_t shoff = le32(f, 32);
  const unsigned shentsize = le16(f, 46);
  for (unsigned i = 0; i < le16(f, 48); ++i) {
    const std::size_t sh = shoff + i * std::size_t{shentsize};
    if (le32(f, sh + 4) != 2) continue;  // SHT_SYMTAB
    // A symbol table's link field holds the section index of its string table, which is turned
    // into a header offset here.
    const std::size_t strtab = shoff + le32(f, sh + 24) * std::size_t{shentsize};
    const std::uint32_t strings = le32(f, strtab + 16);
    // Each 32-bit symbol takes 16 bytes, with its name's offset in the strings at 0 and its value
    // at 4.
    for (std::uint32_t s = 0; s < le32(f, sh + 20); s += 16) {
      const std::size_t sym = le32(f, sh + 16) + s;
      // When several symbols share a name, the last one read stays.
      out.symbols[f.data() + strings + le32(f, sym)] = le32(f, sym + 4);
    }
  }
  return true;
}

TEST(BootImageOfTheDemo, EntersAtItsResetHandlerWithItsStack) {
  Elf elf;
  if (!read_elf(LCDSIM_BOARD_BUILD_ELF, elf)) {
    // A checkout without a board build skips this test instead of failing it.
    GTEST_SKIP() << "no board build: " << LCDSIM_BOARD_BUILD_ELF << " is missing";
  }
  const BootImage found = find_boot_image(elf.flash.data(), elf.flash.size(), kXip);
  ASSERT_TRUE(found.ok()) << found.error;
  // The entry PC carries the Thumb bit; setting it here makes the comparison hold whether or not
  // the symbol's value has it.
  EXPECT_EQ(found.entry.pc, elf.symbols.at("_reset_handler") | 1);
  EXPECT_EQ(found.entry.sp, elf.symbols.at("__StackTop"));
  EXPECT_EQ(found.entry.vtor, elf.symbols.at("__vectors"));
  // The symbol is an XIP address and image_def an offset, so the base comes off.
  EXPECT_EQ(found.image_def, elf.symbols.at("embedded_block") - kXip);
}

}  // namespace
}  // namespace sim::core
