// The SDK's own double functions, as the pico2 build of the demo holds them (pico_double's
// wrappers over the DCP: their canned sequences, the multiply's integer part, the division's
// refinement, the engaged-state save and restore), run on unicorn's Cortex-M33 with the
// coprocessor model answering its NOCP traps: bit for bit against the host's doubles under the
// chip's rules, and a wrapper called from the middle of another as an interrupt handler would.

#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "core/coprocessors.h"
#include "dcp_reference.h"

namespace {

// The two windows SetUp maps: flash covers 0x10000000 up to 0x10400000, SRAM 0x20000000 up to
// 0x20082000. Segments and stack must fall inside them, since nothing else is mapped on the
// engine.
constexpr std::uint32_t kFlash = 0x10000000, kFlashBytes = 4u << 20;
constexpr std::uint32_t kSram = 0x20000000, kSramBytes = 520u << 10;
// Works out to 0x20081f00, inside the mapped SRAM. No code is placed there: it is the address at
// which uc_emu_start is told to stop, so a wrapper's final return ends the run. The stack starts
// 0x100 lower, at 0x20081e00, and grows away from it.
constexpr std::uint32_t kReturn = kSram + kSramBytes - 0x100;  // where calls return to
constexpr std::uint32_t kStackTop = kReturn - 0x100;
// The interrupt number resume() takes as a coprocessor instruction to be emulated; any other
// number ends the run as a test failure.
constexpr std::uint32_t kNocp = 17;

// An ELF32's loadable segments and its function symbols.
struct Elf {
  // addr is the segment's run address (p_vaddr), not its load address. The wrappers are called
  // without any start-up code having run, so initialised data has to be put straight where the
  // code expects it.
  struct Segment {
    std::uint32_t addr;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Segment> segments;
  // Holds each named entry of the symbol table, not functions alone; when a name occurs twice the
  // later entry wins.
  std::map<std::string, std::uint32_t> symbols;
};

// Reads past the end of the file give zero instead of failing, so a truncated header yields zero
// counts and offsets. memcpy copes with unaligned offsets and takes the bytes in host order, which
// suits a little-endian file on a little-endian host.
template <class T>
T at(const std::vector<std::uint8_t> &f, std::size_t off) {
  T v{};
  if (off + sizeof v <= f.size()) std::memcpy(&v, f.data() + off, sizeof v);
  return v;
}

std::optional<Elf> read_elf(const char *path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> f((std::istreambuf_iterator<char>(in)), {});
  // 52 bytes is the size of an ELF32 header; after the magic, the two 01 bytes demand the 32-bit
  // class and little-endian data. The literal is split because a hex escape takes in as many hex
  // digits as follow, and the E of ELF is one. A file that cannot be opened reads as empty and is
  // turned away here too.
  if (f.size() < 52 || std::memcmp(f.data(),
                                   "\x7f"
                                   "ELF\x01\x01",
                                   6) != 0) {
    return std::nullopt;
  }
  Elf elf;
  const auto phoff = at<std::uint32_t>(f, 28), shoff = at<std::uint32_t>(f, 32);
  const auto phnum = at<std::uint16_t>(f, 44), shnum = at<std::uint16_t>(f, 48);
  for (unsigned i = 0; i < phnum; ++i) {
    // A program header takes 32 bytes in ELF32, a section header 40.
    const std::size_t p = phoff + 32u * i;
    if (at<std::uint32_t>(f, p) != 1) continue;  // PT_LOAD
    const auto off = at<std::uint32_t>(f, p + 4), vaddr = at<std::uint32_t>(f, p + 8);
    const auto filesz = at<std::uint32_t>(f, p + 16);
    // A segment with no bytes in the file, such as one holding only zero-initialised data, has
    // nothing to copy.
    if (filesz == 0 || off + filesz > f.size()) continue;
    elf.segments.push_back({vaddr, {f.begin() + off, f.begin() + off + filesz}});
  }
  for (unsigned i = 0; i < shnum; ++i) {
    const std::size_t s = shoff + 40u * i;
    if (at<std::uint32_t>(f, s + 4) != 2) continue;  // SHT_SYMTAB
    const auto off = at<std::uint32_t>(f, s + 16), size = at<std::uint32_t>(f, s + 20);
    // For a symbol table, sh_link is the index of the section holding its names, so the next line
    // reads the sh_offset of that section.
    const auto link = at<std::uint32_t>(f, s + 24);
    const auto stroff = at<std::uint32_t>(f, shoff + 40u * link + 16);
    // Symbols are 16 bytes each: the name's offset into the string table comes first, the value 4
    // bytes in. The loop stops at the table's end or the file's, whichever is nearer.
    for (std::uint32_t e = off; e + 16 <= off + size && e + 16 <= f.size(); e += 16) {
      const auto name = at<std::uint32_t>(f, e);
      if (stroff + name >= f.size()) continue;
      elf.symbols[reinterpret_cast<const char *>(f.data() + stroff + name)] =
          at<std::uint32_t>(f, e + 4);
    }
  }
  return elf;
}

// The Cpu the coprocessor model works over, on a unicorn engine.
class UcCpu final : public sim::core::Cpu {
 public:
  // Borrows the engine: the fixture opens and closes it, and this object must not be used after
  // the close.
  explicit UcCpu(uc_engine *uc) : uc_(uc) {}
  // unicorn numbers r0-r12 in a row, SP, LR and PC apart.
  static int id(unsigned n) {
    return n == kPc   ? UC_ARM_REG_PC
           : n == kLr ? UC_ARM_REG_LR
           : n == kSp ? UC_ARM_REG_SP
                      : UC_ARM_REG_R0 + static_cast<int>(n);
  }
  std::uint32_t reg(unsigned n) const override {
    std::uint32_t v = 0;
    uc_reg_read(uc_, id(n), &v);
    return v;
  }
  void set_reg(unsigned n, std::uint32_t v) override { uc_reg_write(uc_, id(n), &v); }
  // The requested register is ignored and xPSR answers for every one; save() and restore() ask for
  // nothing else.
  std::uint32_t special(sim::core::Special) const override {
    std::uint32_t v = 0;
    uc_reg_read(uc_, UC_ARM_REG_XPSR, &v);
    return v;
  }
  void set_special(sim::core::Special, std::uint32_t v) override {
    uc_reg_write(uc_, UC_ARM_REG_XPSR, &v);
  }
  // Floating-point registers read as zero and drop writes, and the cycle count stands still, so
  // this Cpu suits checks of integer register results, not of timing.
  std::uint32_t fp_reg(unsigned) const override { return 0; }
  void set_fp_reg(unsigned, std::uint32_t) override {}
  bool read_mem(std::uint32_t addr, void *dst, std::size_t n) const override {
    return uc_mem_read(uc_, addr, dst, n) == UC_ERR_OK;
  }
  bool write_mem(std::uint32_t addr, const void *src, std::size_t n) override {
    return uc_mem_write(uc_, addr, src, n) == UC_ERR_OK;
  }
  std::uint64_t cycles() const override { return 0; }
  void spend(std::uint64_t) override {}

 private:
  uc_engine *uc_;
};

// r0-r12, SP, LR, PC and xPSR: what an exception's entry and return keep for the code it
// interrupts.
struct Context {
  // Indexed by core register number, so r[13] is SP, r[14] LR and r[15] the address at which the
  // interrupted code goes on.
  std::uint32_t r[16];
  std::uint32_t xpsr;
};

// Runs functions of the firmware image one call at a time. enter() loads arguments, stack and
// return address; resume() lets unicorn run until a coprocessor instruction traps, on_intr()
// records the trap and stops the engine, the model carries the instruction out on the same
// registers, and the run starts again from the PC it leaves. Engine, memory and coprocessor state
// last for the whole test, so successive calls share them.
class SdkDoubles : public ::testing::Test {
 protected:
  void SetUp() override {
    elf_ = read_elf(LCDSIM_BOARD_BUILD_ELF);
    // The skip returns from SetUp at once, with uc_ still null, which is why TearDown checks it
    // before closing.
    if (!elf_) GTEST_SKIP() << "no board build: " << LCDSIM_BOARD_BUILD_ELF << " is missing";
    ASSERT_EQ(uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc_),
              UC_ERR_OK);
    ASSERT_EQ(uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M33), UC_ERR_OK);
    ASSERT_EQ(uc_mem_map(uc_, kFlash, kFlashBytes, UC_PROT_ALL), UC_ERR_OK);
    ASSERT_EQ(uc_mem_map(uc_, kSram, kSramBytes, UC_PROT_ALL), UC_ERR_OK);
    for (const Elf::Segment &s : elf_->segments) {
      uc_mem_write(uc_, s.addr, s.bytes.data(), s.bytes.size());
    }
    uc_hook h;
    // A begin address above the end address (1, 0) makes unicorn call the hook wherever the
    // interrupt occurs.
    ASSERT_EQ(uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void *>(&SdkDoubles::on_intr),
                          this, 1, 0),
              UC_ERR_OK);
    cpu_.emplace(uc_);
  }
  void TearDown() override {
    if (uc_ != nullptr) uc_close(uc_);
  }

  // Static because unicorn takes a plain C callback; the fixture arrives as the user pointer.
  // Stopping the engine here returns control to resume(), which does the emulation outside the
  // callback.
  static void on_intr(uc_engine *uc, std::uint32_t intno, void *user) {
    auto *self = static_cast<SdkDoubles *>(user);
    self->trap_ = intno;
    uc_reg_read(uc, UC_ARM_REG_PC, &self->trap_pc_);
    uc_emu_stop(uc);
  }

  std::uint32_t fn(const char *name) {
    const auto it = elf_->symbols.find(name);
    if (it == elf_->symbols.end()) {
      ADD_FAILURE() << name << " is not in the demo's build";
      // Address 0 lies outside both mapped regions, so a run from it cannot pass for a good one.
      return 0;
    }
    return it->second;
  }

  // Runs from pc until the call returns to kReturn or stop_after coprocessor instructions
  // have run (0: no limit); false when it stopped another way.
  bool resume(std::uint32_t pc, unsigned stop_after = 0) {
    unsigned emulated = 0;
    // Bounds the number of trap-and-continue legs, while the 100000 passed to uc_emu_start bounds
    // the instructions within one leg. Together they end a call that would loop for ever.
    for (int guard = 0; guard < 10000; ++guard) {
      // Must be cleared before each leg: an empty trap_ afterwards is how a normal stop is told
      // from an exception.
      trap_.reset();
      // Bit 0 selects Thumb state and is not part of the address.
      const uc_err err = uc_emu_start(uc_, pc | 1, kReturn, 0, 100000);
      if (err != UC_ERR_OK) {
        ADD_FAILURE() << "unicorn: " << uc_strerror(err) << " at " << std::hex << cpu_->reg(15);
        return false;
      }
      if (!trap_) {
        // Without a trap the leg ended either at kReturn or by using up its instruction count; the
        // PC tells which.
        if (cpu_->reg(15) != kReturn) ADD_FAILURE() << "stopped at " << std::hex << cpu_->reg(15);
        return cpu_->reg(15) == kReturn;
      }
      if (*trap_ != kNocp) {
        ADD_FAILURE() << "exception " << *trap_ << " at " << std::hex << trap_pc_;
        return false;
      }
      // Works on the live registers through cpu_. Execution then goes on from whatever PC the step
      // leaves, read back below.
      const sim::core::CoprocOutcome o = copro_.step(*cpu_, trap_pc_);
      if (!o.ok()) {
        std::uint16_t h[2] = {};
        cpu_->read_mem(trap_pc_, h, 4);
        ADD_FAILURE() << "not emulated: " << sim::core::Coprocessors::describe(h[0] << 16 | h[1]);
        return false;
      }
      pc = cpu_->reg(15);
      // Stops right after the given coprocessor instruction, before the core runs the next one, so
      // the caller can save the registers at that point.
      if (stop_after != 0 && ++emulated == stop_after) return true;
    }
    return false;
  }
  // Only prepares a call; nothing runs until resume() is given pc_. It resets SP to the top of the
  // stack, so a nested call has to lower SP again afterwards. r4 to r12 keep what earlier code
  // left in them.
  void enter(const char *name, std::uint32_t r0, std::uint32_t r1, std::uint32_t r2,
             std::uint32_t r3) {
    const std::uint32_t regs[] = {r0, r1, r2, r3};
    for (unsigned i = 0; i < 4; ++i) cpu_->set_reg(i, regs[i]);
    cpu_->set_reg(13, kStackTop);
    cpu_->set_reg(14, kReturn | 1);
    pc_ = fn(name);
  }
  // Doubles travel in register pairs, low word first: 1.0, 0x3ff0000000000000, goes in as r0 = 0
  // and r1 = 0x3ff00000. The result is always read from r0 and r1, so for a function returning one
  // word the upper half is meaningless and the caller masks it.
  std::uint64_t call(const char *name, std::uint64_t a, std::uint64_t b = 0) {
    enter(name, static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(a >> 32),
          static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(b >> 32));
    EXPECT_TRUE(resume(pc_)) << name;
    return std::uint64_t{cpu_->reg(1)} << 32 | cpu_->reg(0);
  }
  // Core registers only: the coprocessor's state is not in the Context, so keeping that across the
  // interruption is left to the wrapper under test.
  Context save() {
    Context c;
    for (unsigned i = 0; i < 16; ++i) c.r[i] = cpu_->reg(i);
    c.xpsr = cpu_->special(sim::core::Special::Xpsr);
    return c;
  }
  void restore(const Context &c) {
    for (unsigned i = 0; i < 16; ++i) cpu_->set_reg(i, c.r[i]);
    cpu_->set_special(sim::core::Special::Xpsr, c.xpsr);
  }

  std::optional<Elf> elf_;
  uc_engine *uc_ = nullptr;
  std::optional<UcCpu> cpu_;
  sim::Board board_;
  // Built from board_, so it has to stay declared after it: members are initialised in order of
  // declaration.
  sim::core::Coprocessors copro_{board_.sio()};
  std::optional<std::uint32_t> trap_;
  std::uint32_t trap_pc_ = 0;
  std::uint32_t pc_ = 0;
};

std::string hex(std::uint64_t v) {
  char t[24];
  std::snprintf(t, sizeof t, "%016llx", static_cast<unsigned long long>(v));
  return t;
}

// The same operand mix as the model's sweep, fewer of them (each coprocessor instruction is a
// trap out of unicorn and back).
std::uint64_t mix(std::uint64_t &s) {
  // A splitmix64 step: the state advances by a fixed odd constant and the scrambled copy is
  // returned, so repeated calls on one seed give a reproducible stream.
  s += 0x9e3779b97f4a7c15ull;
  std::uint64_t z = s;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

struct Operation {
  const char *name;  // the wrapper in the demo's build
  std::uint64_t (*want)(std::uint64_t, std::uint64_t);
};

// The integer is the low word of x, the part that reaches r0: 0xffffffff there means -1 and gives
// -1.0. The unused second parameter lets all operations share one pointer type.
std::uint64_t want_i2d(std::uint64_t x, std::uint64_t) {
  return dcpref::u(static_cast<double>(static_cast<std::int32_t>(x)));
}
std::uint64_t want_ui2d(std::uint64_t x, std::uint64_t) {
  return dcpref::u(static_cast<double>(static_cast<std::uint32_t>(x)));
}
std::uint64_t want_d2iz(std::uint64_t x, std::uint64_t) {
  // Going through uint32_t stops sign extension: -1 becomes 0x00000000ffffffff, which matches the
  // masked result.
  return static_cast<std::uint32_t>(dcpref::d2iz(x));
}
std::uint64_t want_d2uiz(std::uint64_t x, std::uint64_t) {
  return dcpref::d2uiz(x);
}
std::uint64_t want_lt(std::uint64_t x, std::uint64_t y) {
  return dcpref::cmp(x, y) == -1;
}
std::uint64_t want_ge(std::uint64_t x, std::uint64_t y) {
  const int r = dcpref::cmp(x, y);
  // Spelt out because unordered is 2, which a test for r >= 0 would let through; a NaN must give
  // 0.
  return r == 0 || r == 1;
}
std::uint64_t want_gt(std::uint64_t x, std::uint64_t y) {
  return dcpref::cmp(x, y) == 1;
}
std::uint64_t want_un(std::uint64_t x, std::uint64_t y) {
  return dcpref::cmp(x, y) == 2;
}

void PrintTo(const Operation &o, std::ostream *os) {
  *os << o.name;
}

class SdkDoublesSweep : public SdkDoubles, public ::testing::WithParamInterface<Operation> {};

TEST_P(SdkDoublesSweep, BitForBitWithTheHost) {
  const Operation &op = GetParam();
  // These return one word in r0, leaving r1 undefined, so only the low half of the result is
  // compared. The pointer to the expected-value function identifies them.
  const bool word_result = op.want == want_d2iz || op.want == want_d2uiz || op.want == want_lt ||
                           op.want == want_ge || op.want == want_gt || op.want == want_un;
  std::uint64_t seed = std::hash<std::string>{}(op.name);
  // Zeros, ones and infinities of both signs, a quiet and a signalling NaN with different
  // payloads, the smallest normal, the largest subnormal, the largest finite value, and 2^31 and
  // -2^31. The payloads show which operand's NaN came through; of the last two, only -2^31 fits a
  // signed word.
  const std::uint64_t edges[] = {0,
                                 0x8000000000000000ull,
                                 0x3ff0000000000000ull,
                                 0xbff0000000000000ull,
                                 0x7ff0000000000000ull,
                                 0xfff0000000000000ull,
                                 0x7ff8000000000001ull,
                                 0xfff4000000000002ull,
                                 0x0010000000000000ull,
                                 0x000fffffffffffffull,
                                 0x7fefffffffffffffull,
                                 0x41e0000000000000ull,
                                 0xc1e0000000000000ull};
  int failures = 0;
  for (int i = 0; i < 3000 && failures < 10; ++i) {
    std::uint64_t x = mix(seed), y = mix(seed);
    // The first 13 x 13 = 169 rounds pair every edge value with every other, in both orders and
    // with itself.
    if (i < 169) {
      x = edges[i % 13];
      y = edges[i / 13];
    } else if (i % 3 == 0) {
      // y gets x's exponent with its own fraction and a random sign, so sums and differences lose
      // leading bits.
      y = (x & 0xfff0000000000000ull) ^ (y & 0x800fffffffffffffull);  // cancellation, ties
    } else if (i % 3 == 1) {
      // Makes a product's biased exponent, ex + ey - 1023, land at an end of the range. With the
      // 0-7 term at 0, ex = 1000 gives ey = 2069 % 2047 = 22 and a product exponent of -1, below
      // the normals; ex = 1500 gives ey = 1569 and 2046, the highest finite one. Both are taken
      // from y before its exponent is replaced.
      const std::uint64_t ex = (y >> 8) % 2047, ey = (3069 - ex + (y >> 20) % 8) % 2047;
      x = (x & 0x800fffffffffffffull) | ex << 52;  // near the range's edges
      y = (y & 0x800fffffffffffffull) | ey << 52;
    }
    std::uint64_t got = call(op.name, x, y);
    if (word_result) got &= 0xffffffffu;
    const std::uint64_t want = op.want(x, y);
    if (got != want) {
      ++failures;
      ADD_FAILURE() << op.name << "(" << hex(x) << ", " << hex(y) << "): got " << hex(got)
                    << ", want " << hex(want);
    }
  }
}

// The test name drops the 15 characters of "__wrap___aeabi_", leaving for example dadd.
INSTANTIATE_TEST_SUITE_P(Wrappers, SdkDoublesSweep,
                         ::testing::ValuesIn(std::vector<Operation>{
                             {"__wrap___aeabi_dadd", dcpref::add},
                             {"__wrap___aeabi_dsub", dcpref::sub},
                             {"__wrap___aeabi_dmul", dcpref::mul},
                             {"__wrap___aeabi_ddiv", dcpref::div},
                             {"__wrap___aeabi_i2d", want_i2d},
                             {"__wrap___aeabi_ui2d", want_ui2d},
                             {"__wrap___aeabi_d2iz", want_d2iz},
                             {"__wrap___aeabi_d2uiz", want_d2uiz},
                             {"__wrap___aeabi_dcmplt", want_lt},
                             {"__wrap___aeabi_dcmpge", want_ge},
                             {"__wrap___aeabi_dcmpgt", want_gt},
                             {"__wrap___aeabi_dcmpun", want_un},
                         }),
                         [](const auto &info) { return std::string(info.param.name + 15); });

// A multiply interrupted after each of its coprocessor instructions by a handler that adds: the
// handler's wrapper finds the coprocessor engaged, saves it, adds, restores; both results are
// the host's.
TEST_F(SdkDoubles, AnInterruptingWrapperSavesAndRestoresTheEngagedState) {
  const std::uint64_t x = 0x400921fb54442d18ull, y = 0xc005bf0a8b145769ull;  // pi, -e
  const std::uint64_t a = 0x3fb999999999999aull, b = 0x3fc999999999999aull;  // 0.1, 0.2
  for (unsigned after = 1; after <= 8; ++after) {
    enter("__wrap___aeabi_dmul", static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(x >> 32),
          static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(y >> 32));
    ASSERT_TRUE(resume(pc_, after)) << "after " << after;
    const Context interrupted = save();
    // The handler runs on the same stack, below what the multiply has pushed.
    const std::uint64_t sum = [&] {
      enter("__wrap___aeabi_dadd", static_cast<std::uint32_t>(a),
            static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(b),
            static_cast<std::uint32_t>(b >> 32));
      // Has to follow enter(), which put SP back at kStackTop, where the handler's pushes would
      // overwrite the multiply's. Rounding down keeps the 8-byte alignment the ARM calling
      // convention asks for: an interrupted SP of 0x20081df4 gives 0x20081db0.
      cpu_->set_reg(13, (interrupted.r[13] - 0x40) & ~7u);
      EXPECT_TRUE(resume(pc_));
      return std::uint64_t{cpu_->reg(1)} << 32 | cpu_->reg(0);
    }();
    EXPECT_EQ(hex(sum), hex(dcpref::add(a, b))) << "after " << after;
    restore(interrupted);
    // The core registers are back as saved; the coprocessor holds whatever the handler's wrapper
    // left, so a wrong product here points to a faulty restore.
    ASSERT_TRUE(resume(interrupted.r[15]));
    EXPECT_EQ(hex(std::uint64_t{cpu_->reg(1)} << 32 | cpu_->reg(0)), hex(dcpref::mul(x, y)))
        << "interrupted after " << after;
  }
}

}  // namespace
