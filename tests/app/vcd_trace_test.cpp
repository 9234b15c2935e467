/*
 * Checks the VCD trace by reading its text back as an outside viewer would. A test feeds pin
 * levels and SPI bytes to a VcdTrace, calls finish, parses the result with read_vcd and compares
 * it with what was sent; decode_spi goes further and rebuilds the bytes from the wire changes.
 * read_vcd also enforces the rules of the format and keeps the first broken one, so its error is
 * looked at before the contents. The longer runs let Board keep the time, while other tests give
 * exact times themselves. Reading comes after finish, since a small trace stays in memory until
 * then.
 */
#include "vcd_trace.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace lcdsim {
namespace {

using testsupport::read_text;
using testsupport::TempDir;
using testsupport::write_text;

// The board's wiring, as its documentation gives it.
constexpr unsigned kSckPin = 10, kMosiPin = 11, kCsPin = 8, kDcPin = 25, kRstPin = 27, kBlPin = 7;
constexpr unsigned kLcdController = 1;
// SCK and MOSI are left out because they are drawn from SPI writes and not from pin levels. The
// tests also use this table to drive each wire through its pin.
const std::vector<std::pair<std::string, unsigned>> kPinWires = {
    {"CS", kCsPin},     {"DC", kDcPin},    {"RST", kRstPin}, {"BL", kBlPin},
    {"KEY_A", 21},      {"KEY_B", 20},     {"KEY_X", 5},     {"KEY_Y", 9},
    {"KEY_up", 15},     {"KEY_down", 6},   {"KEY_left", 16}, {"KEY_right", 13},
    {"KEY_select", 19}, {"KEY_start", 26}, {"KEY_L", 23},    {"KEY_R", 4}};
// The order counts: the round-trip test compares the whole list with the order in which the file
// declares its wires.
const std::vector<std::string> kWires = {
    "SCK",      "MOSI",      "CS",         "DC",        "RST",    "BL",
    "KEY_A",    "KEY_B",     "KEY_X",      "KEY_Y",     "KEY_up", "KEY_down",
    "KEY_left", "KEY_right", "KEY_select", "KEY_start", "KEY_L",  "KEY_R"};

// ---- A small VCD reader: what a logic-analyser program would see in the file.

struct Change {
  sim::Time t;
  std::string wire;
  bool level;
};

struct Vcd {
  std::string timescale;
  std::vector<std::string> wires;     // in declaration order
  std::map<std::string, bool> start;  // the $dumpvars values
  std::vector<Change> changes;        // after $dumpvars, in file order
  std::vector<sim::Time> stamps;      // every #time, in file order
  std::string error;                  // the first thing wrong with the file

  // The wire's level once every change up to t has happened.
  bool level_at(const std::string &wire, sim::Time t) const {
    bool v = start.at(wire);
    // Reads the whole list instead of stopping at t. Changes at t itself count, and of several at
    // one time the last in the file wins. A wire without a starting value makes start.at throw,
    // which fails the test.
    for (const Change &c : changes) {
      if (c.t <= t && c.wire == wire) v = c.level;
    }
    return v;
  }
  std::vector<Change> changes_of(const std::string &wire) const {
    std::vector<Change> out;
    for (const Change &c : changes) {
      if (c.wire == wire) out.push_back(c);
    }
    return out;
  }
};

// Splits the text at white space and walks the tokens once. A fault does not stop the walk: it is
// noted in error and reading goes on, so the caller gets whatever could be read along with the
// first complaint.
Vcd read_vcd(const std::string &text) {
  Vcd vcd;
  std::istringstream in(text);
  std::vector<std::string> tokens;
  for (std::string tok; in >> tok;) tokens.push_back(tok);
  std::map<std::string, std::string> names;  // id -> wire
  std::map<std::string, bool> now;
  sim::Time t = 0;
  bool have_time = false, dumped = false, in_dump = false;
  auto fail = [&](const std::string &what) {
    // Later faults often follow from an earlier one, so the first is the one worth keeping.
    if (vcd.error.empty()) vcd.error = what;
  };
  // Moves the caller's index onto the closing $end, and the main loop's own step then passes it.
  // If there is no $end the index reaches the end of the tokens, which also ends the main loop.
  auto until_end = [&](std::size_t &i) {
    std::string body;
    while (++i < tokens.size() && tokens[i] != "$end")
      body += (body.empty() ? "" : " ") + tokens[i];
    if (i >= tokens.size()) fail("missing $end");
    return body;
  };
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string &tok = tokens[i];
    if (tok == "$timescale") {
      vcd.timescale = until_end(i);
    } else if (tok == "$var") {
      std::istringstream var(until_end(i));
      std::string type, size, id, name, extra;
      var >> type >> size >> id >> name;
      // The read into extra succeeds only when a fifth word follows the name, such as a bit range,
      // which a one-bit wire has no use for.
      if (type != "wire" || size != "1" || name.empty() || (var >> extra)) fail("odd $var");
      if (names.count(id)) fail("id used twice: " + id);
      names[id] = name;
      vcd.wires.push_back(name);
    } else if (tok == "$scope" || tok == "$upscope" || tok == "$version" || tok == "$comment" ||
               tok == "$date" || tok == "$enddefinitions") {
      until_end(i);
    } else if (tok == "$dumpvars") {
      // The starting values need a time stamp before them, and it must be 0: a viewer would
      // otherwise have no level for the stretch before the dump.
      if (dumped || !have_time || t != 0) fail("$dumpvars not once at #0");
      // The block is not skipped with until_end, because the tokens inside it are values that the
      // main loop has to read.
      in_dump = true;
    } else if (tok == "$end" && in_dump) {
      in_dump = false;
      dumped = true;
      vcd.start = now;
      // now is keyed by wire name and names by id, so equal sizes mean that each declared wire was
      // given a value. Two wires sharing a name would come up short here as well.
      if (now.size() != names.size()) fail("$dumpvars misses wires");
    } else if (tok[0] == '#') {
      sim::Time next = std::stoull(tok.substr(1));
      // A repeated stamp is accepted. Only a step backwards breaks the format.
      if (have_time && next < t) fail("time goes back at " + tok);
      t = next;
      have_time = true;
      vcd.stamps.push_back(t);
    } else if ((tok[0] == '0' || tok[0] == '1') && tok.size() == 2) {
      // A value change is the level followed by the id with no space, as in "1!". The length test
      // above limits ids to one character; a longer one ends up as an unexpected token.
      auto it = names.find(tok.substr(1));
      if (it == names.end()) {
        fail("unknown id in " + tok);
        continue;
      }
      bool level = tok[0] == '1';
      // Values inside the dump set the starting state. They are kept out of changes and are not
      // checked for redundancy, as there is no earlier level to compare them with.
      if (in_dump) {
        now[it->second] = level;
        continue;
      }
      if (!dumped) fail("change before $dumpvars");
      // Stricter than the format, which allows a level to be repeated. The tests count edges, so a
      // repeated level has to show up as a fault and not as an extra change.
      if (now[it->second] == level) fail("redundant change " + tok + " at " + std::to_string(t));
      now[it->second] = level;
      vcd.changes.push_back({t, it->second, level});
    } else {
      fail("unexpected token " + tok);
    }
  }
  if (!dumped) fail("no $dumpvars");
  return vcd;
}

// ---- SPI mode 0, MSB first: MOSI sampled on each rising SCK edge while CS is low; a byte is
// eight samples; DC is read at the eighth. CS going high mid-byte counts a partial byte.

struct Byte {
  std::uint8_t value;
  bool dc;
  friend bool operator==(const Byte &a, const Byte &b) {
    return a.value == b.value && a.dc == b.dc;
  }
};

std::ostream &operator<<(std::ostream &os, const Byte &b) {
  // The cast is needed because a std::uint8_t would print as a character. A command byte 0x2C
  // prints as {0x2c cmd}.
  return os << "{0x" << std::hex << unsigned(b.value) << std::dec << (b.dc ? " data}" : " cmd}");
}

struct Decoded {
  std::vector<Byte> bytes;
  int partial = 0;
};

Decoded decode_spi(const Vcd &vcd) {
  Decoded out;
  // A working copy of the starting levels, kept up to date change by change. A MOSI or DC change
  // that stands earlier in the file than a clock edge is therefore seen by that edge, even at the
  // same time stamp.
  std::map<std::string, bool> v = vcd.start;
  unsigned bits = 0, shift = 0;
  for (const Change &c : vcd.changes) {
    bool before = v[c.wire];
    v[c.wire] = c.level;
    // Both edges of CS drop the bits gathered so far. Counting the loss in partial makes a CS edge
    // that falls inside a byte visible to the tests.
    if (c.wire == "CS" && before != c.level) {
      if (bits != 0) ++out.partial;
      bits = shift = 0;
    }
    if (c.wire == "SCK" && !before && c.level && !v["CS"]) {
      // The newest bit enters at the bottom, so the first one sampled ends up highest: 1, 0, 1, 0,
      // 0, 1, 0, 1 gives 0xA5.
      shift = (shift << 1 | (v["MOSI"] ? 1u : 0u)) & 0xFF;
      if (++bits == 8) {
        out.bytes.push_back({static_cast<std::uint8_t>(shift), v["DC"]});
        bits = shift = 0;
      }
    }
  }
  // A trace that stops inside a byte, as one ended by a cut may, leaves bits behind without any CS
  // edge.
  if (bits != 0) ++out.partial;
  return out;
}

// ---- A stand-in for the board: reports pins and bytes the way the board model does, with the
// clock moving over each byte.

struct Board {
  Board(sim::BoardObserver &observer, double bit, sim::Time gap = 0, sim::Time start = 0)
      : trace(observer), bit_ns(bit), gap_ns(gap), now(start) {}

  sim::BoardObserver &trace;
  double bit_ns;
  sim::Time gap_ns;  // idle time after each byte
  sim::Time now;
  std::vector<sim::Time> byte_starts;

  // Reports at the current time and does not move the clock. Two calls in a row therefore share
  // one time stamp unless wait comes between them.
  void pin(unsigned p, bool level) { trace.on_pin_level(now, p, level); }
  void byte(std::uint8_t value, unsigned controller = kLcdController, int sck = kSckPin,
            int mosi = kMosiPin) {
    // Noted before the clock moves, so a test can work out when any edge of the byte is due.
    byte_starts.push_back(now);
    trace.on_spi_write(sim::SpiWrite::of(sim::SpiByte{now, bit_ns, controller, sck, mosi, value}));
    // The clock moves by the rounded length of the whole byte: at 106.67 ns per bit that is 853
    // ns, not eight times 107. No on_time is sent here, so the trace hears of the new time at the
    // next event.
    now += static_cast<sim::Time>(std::llround(8 * bit_ns)) + gap_ns;
  }
  void wait(sim::Time dt) {
    now += dt;
    trace.on_time(now);
  }
};

// CS and RST rest high because they are active low, and so do the keys. DC and the backlight start
// low from the zeroed array.
PinLevels power_on_levels() {
  PinLevels levels{};
  levels[kCsPin] = true;
  levels[kRstPin] = true;
  for (const auto &[wire, pin] : kPinWires) {
    if (wire.rfind("KEY_", 0) == 0) levels[pin] = true;  // released keys read 1
  }
  return levels;
}

// One step of a bus session: a byte (with CS low it is decoded), or a pin level.
struct Step {
  enum { kByte, kPin } kind;
  unsigned what;  // byte value or pin
  bool level = false;
};

// Used for command and data bytes alike. The role comes from the DC level that an earlier set_pin
// step left behind.
Step cmd_byte(std::uint8_t v) {
  return {Step::kByte, v};
}
Step set_pin(unsigned pin, bool level) {
  return {Step::kPin, pin, level};
}

// A window write as the driver makes it, a byte while CS is high (the panel must not see it), a
// key press in between and a second transfer.
std::vector<Step> session() {
  std::vector<Step> s = {set_pin(kCsPin, false), set_pin(kDcPin, false), cmd_byte(0x2A),
                         set_pin(kDcPin, true),  cmd_byte(0x00),         cmd_byte(0x00),
                         cmd_byte(0x00),         cmd_byte(0xEF),         set_pin(kDcPin, false),
                         cmd_byte(0x2C),         set_pin(kDcPin, true)};
  for (std::uint8_t v : {0xF8, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x55, 0xAA, 0x80, 0x01, 0x7E}) {
    s.push_back(cmd_byte(v));
  }
  s.push_back(set_pin(kCsPin, true));
  // Sent after CS went high. It still clocks SCK and MOSI, so it counts among the edges but must
  // be missing from the decoded bytes.
  s.push_back(cmd_byte(0x99));
  s.push_back(set_pin(21, false));
  s.push_back(set_pin(kCsPin, false));
  s.push_back(set_pin(kDcPin, false));
  s.push_back(cmd_byte(0x29));
  s.push_back(set_pin(kCsPin, true));
  s.push_back(set_pin(21, true));
  return s;
}

// What a decoder must get back from a session: its bytes sent with CS low, with DC's level.
std::vector<Byte> expected_bytes(const std::vector<Step> &steps, const PinLevels &start) {
  std::vector<Byte> out;
  // Replays the pin steps from the same starting levels as the trace, without any timing. This
  // gives the expected result independently of how the trace places its edges.
  bool cs = start[kCsPin], dc = start[kDcPin];
  for (const Step &s : steps) {
    if (s.kind == Step::kPin && s.what == kCsPin) cs = s.level;
    if (s.kind == Step::kPin && s.what == kDcPin) dc = s.level;
    if (s.kind == Step::kByte && !cs) out.push_back({static_cast<std::uint8_t>(s.what), dc});
  }
  return out;
}

void play(Board &board, const std::vector<Step> &steps) {
  for (const Step &s : steps) {
    if (s.kind == Step::kByte) {
      board.byte(static_cast<std::uint8_t>(s.what));
    } else {
      board.pin(s.what, s.level);
      // Moves time on after a pin change, so that the next step does not fall on the same instant.
      // Bytes need no such wait, as they advance the clock themselves.
      board.wait(50);
    }
  }
}

struct BusCase {
  const char *name;
  double bit_ns;
  sim::Time gap_ns;
  sim::Time start;
};

void PrintTo(const BusCase &c, std::ostream *os) {
  *os << c.name;
}

class VcdRoundTripTest : public ::testing::TestWithParam<BusCase> {};

TEST_P(VcdRoundTripTest, DecodesBackTheBytesWithTheirRoles) {
  const BusCase &c = GetParam();
  std::ostringstream out;
  const PinLevels start = power_on_levels();
  VcdTrace trace(out, start);
  Board board{trace, c.bit_ns, c.gap_ns, c.start};
  // Tells the trace the time before anything happens. In the late-start case that is already 11 s,
  // yet the starting values must still stand at #0.
  board.wait(0);
  const std::vector<Step> steps = session();
  play(board, steps);
  // Leaves a quiet stretch after the last step. A file that ended at its last change instead of
  // the time given to finish would then fail the check on the final stamp.
  board.wait(1000);
  trace.finish(board.now);
  ASSERT_EQ(trace.error(), "");

  const Vcd vcd = read_vcd(out.str());
  ASSERT_EQ(vcd.error, "") << out.str().substr(0, 2000);
  EXPECT_EQ(vcd.timescale, "1 ns");
  EXPECT_EQ(vcd.wires, kWires);
  ASSERT_FALSE(vcd.stamps.empty());
  EXPECT_EQ(vcd.stamps.back(), board.now) << "the dump ends at the end of the run";

  const Decoded decoded = decode_spi(vcd);
  EXPECT_EQ(decoded.partial, 0);
  EXPECT_EQ(decoded.bytes, expected_bytes(steps, start));

  // Every byte clocks sixteen SCK edges, CS high or not; MOSI moves only where the bit stream
  // changes, starting from 0.
  std::size_t bytes = 0, mosi_changes = 0;
  bool mosi = false;
  for (const Step &s : steps) {
    if (s.kind != Step::kByte) continue;
    ++bytes;
    for (int k = 7; k >= 0; --k) {
      bool bit = (s.what >> k) & 1;
      // Adds one where the bit differs from the line's present level. From a low line, 0x2A
      // (00101010) adds six and leaves the line low again. The level carries over from byte to
      // byte, as the line holds it between them.
      mosi_changes += bit != mosi;
      mosi = bit;
    }
  }
  // The session has 19 bytes, which gives 304 edges, while the decoder returns 18 of them because
  // 0x99 went out with CS high.
  EXPECT_EQ(vcd.changes_of("SCK").size(), 16 * bytes);
  EXPECT_EQ(vcd.changes_of("MOSI").size(), mosi_changes);
  EXPECT_FALSE(vcd.level_at("KEY_A", board.byte_starts.back())) << "A held during the 2nd transfer";
  EXPECT_TRUE(vcd.level_at("KEY_A", board.now));
}

// Most of these bit times are not whole nanoseconds, so rounding is put to the test: at 75 MHz a
// bit lasts 13.33 ns and its rising edge is due after 6.67. The late start puts the times beyond
// what 32 bits can hold in nanoseconds.
const BusCase kBuses[] = {
    {"NineMegahertzBackToBack", 1e9 / 9375000, 0, 0},
    {"NineMegahertzWithGaps", 1e9 / 9375000, 333, 0},
    {"WholeNanosecondBits", 100, 0, 0},
    {"SlowBusLateStart", 1e9 / 2343750, 1000, 11'000'000'000},
    {"FastestBus", 1e9 / 75000000, 0, 7},
};

INSTANTIATE_TEST_SUITE_P(Vcd, VcdRoundTripTest, ::testing::ValuesIn(kBuses),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(VcdTraceTest, BitEdgesFallOnTheNearestNanosecond) {
  const double bit = 1e9 / 9375000;  // 106.67 ns
  const sim::Time start = 123456789;
  std::ostringstream out;
  VcdTrace trace(out);
  trace.on_spi_write(
      sim::SpiWrite::of(sim::SpiByte{start, bit, kLcdController, kSckPin, kMosiPin, 0x55}));
  trace.finish(start + 2000);
  const Vcd vcd = read_vcd(out.str());
  ASSERT_EQ(vcd.error, "");
  // Rounds the distance from the start of the byte, not the length of one bit. The first edges
  // fall 53, 107 and 160 ns after the start; adding a rounded 107 for each bit would put the end
  // of the byte 3 ns late.
  auto at = [&](double bits) { return start + static_cast<sim::Time>(std::llround(bits * bit)); };
  // 0x55 is 01010101: MOSI starts at 0, so it rises at bit 1 and changes at every bit after.
  std::vector<Change> mosi = vcd.changes_of("MOSI");
  ASSERT_EQ(mosi.size(), 7u);
  for (int k = 1; k < 8; ++k) {
    EXPECT_EQ(mosi[k - 1].t, at(k)) << "bit " << k;
    EXPECT_EQ(mosi[k - 1].level, k % 2 == 1) << "bit " << k;
  }
  std::vector<Change> sck = vcd.changes_of("SCK");
  ASSERT_EQ(sck.size(), 16u);
  // Data changes at the start of a bit and the clock rises half a bit later, so a decoder samples
  // MOSI in the middle of the time it is steady.
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(sck[2 * k].t, at(k + 0.5)) << "rise " << k;
    EXPECT_TRUE(sck[2 * k].level);
    EXPECT_EQ(sck[2 * k + 1].t, at(k + 1)) << "fall " << k;
    EXPECT_FALSE(sck[2 * k + 1].level);
  }
}

TEST(VcdTraceTest, StartingValuesComeFromTheCallerExceptTheBusLines) {
  PinLevels start{};
  start[kSckPin] = true;  // a pad level does not make the idle clock high
  start[kMosiPin] = true;
  start[kRstPin] = true;
  start[kBlPin] = true;
  start[20] = true;  // KEY_B
  std::ostringstream out;
  VcdTrace trace(out, start);
  trace.finish(10);
  const Vcd vcd = read_vcd(out.str());
  ASSERT_EQ(vcd.error, "");
  for (const std::string &wire : kWires) {
    bool want = wire == "RST" || wire == "BL" || wire == "KEY_B";
    EXPECT_EQ(vcd.start.at(wire), want) << wire;
  }
  EXPECT_TRUE(vcd.changes.empty());
  // A run in which nothing changes still gets its closing stamp, which is how a viewer learns how
  // long it lasted.
  EXPECT_EQ(vcd.stamps.back(), 10u);
}

TEST(VcdTraceTest, ChangesAtTimeZeroAreTheLevelsAtZero) {
  std::ostringstream out;
  VcdTrace trace(out, power_on_levels());
  trace.on_pin_level(0, kCsPin, false);
  trace.on_pin_level(0, kRstPin, false);
  trace.on_pin_level(0, kRstPin, true);
  trace.on_pin_level(0, kDcPin, true);
  trace.on_pin_level(5, kDcPin, false);
  trace.finish(9);
  const Vcd vcd = read_vcd(out.str());
  ASSERT_EQ(vcd.error, "");
  // level_at counts changes stamped 0 as well, so these checks hold whether the levels are folded
  // into the dump or follow it at the same time. RST goes low and back high at 0, and the last
  // level is the one that stands.
  EXPECT_FALSE(vcd.level_at("CS", 0));
  EXPECT_TRUE(vcd.level_at("RST", 0));
  EXPECT_TRUE(vcd.level_at("DC", 0));
  EXPECT_FALSE(vcd.level_at("DC", 5));
}

// Each pin's level shows on its own wire and nowhere else.
TEST(VcdTraceTest, EveryWireFollowsItsPin) {
  std::ostringstream out;
  const PinLevels start = power_on_levels();
  VcdTrace trace(out, start);
  sim::Time t = 100;
  for (const auto &[wire, pin] : kPinWires) {
    // Flipping against the starting level makes both calls real changes, whichever way the pin
    // rests. Writing a fixed level would be no change at all on half of such calls.
    trace.on_pin_level(t, pin, !start[pin]);
    trace.on_pin_level(t + 10, pin, start[pin]);
    t += 100;
  }
  // Pins without a wire of their own, the last one far beyond the others. They must leave no mark,
  // which the count below shows: 16 wires with two changes each make 32.
  for (unsigned pin : {0u, 1u, 2u, 3u, 12u, 14u, 29u, 30u, 1000u}) trace.on_pin_level(t, pin, true);
  trace.finish(t + 100);
  const Vcd vcd = read_vcd(out.str());
  ASSERT_EQ(vcd.error, "");
  ASSERT_EQ(vcd.changes.size(), 2 * kPinWires.size());
  t = 100;
  for (std::size_t i = 0; i < kPinWires.size(); ++i, t += 100) {
    const auto &[wire, pin] = kPinWires[i];
    EXPECT_EQ(vcd.changes[2 * i].wire, wire);
    EXPECT_EQ(vcd.changes[2 * i].t, t) << wire;
    EXPECT_EQ(vcd.changes[2 * i].level, !start[pin]) << wire;
    EXPECT_EQ(vcd.changes[2 * i + 1].wire, wire);
    EXPECT_EQ(vcd.changes[2 * i + 1].t, t + 10) << wire;
  }
}

// The backlight's PWM edges reach the trace as pin levels: the duty must survive, and a level
// written again is no new edge.
TEST(VcdTraceTest, BacklightWaveformKeepsItsDuty) {
  std::ostringstream out;
  VcdTrace trace(out);
  const sim::Time period = 1000, high = 250;
  for (sim::Time p = 0; p < 5; ++p) {
    trace.on_pin_level(10 + p * period, kBlPin, true);
    trace.on_pin_level(10 + p * period, kBlPin, true);
    trace.on_pin_level(10 + p * period + high, kBlPin, false);
  }
  trace.finish(10 + 5 * period);
  const Vcd vcd = read_vcd(out.str());
  ASSERT_EQ(vcd.error, "");
  std::vector<Change> bl = vcd.changes_of("BL");
  // Five periods with one rise and one fall each. The repeated rise adds none, and had it been
  // written, read_vcd would have complained already.
  ASSERT_EQ(bl.size(), 10u);
  for (std::size_t i = 0; i + 1 < bl.size(); i += 2) {
    EXPECT_EQ(bl[i + 1].t - bl[i].t, high);
    // The last pulse has no following rise to measure the period against.
    if (i + 2 < bl.size()) {
      EXPECT_EQ(bl[i + 2].t - bl[i].t, period);
    }
  }
}

// The board reports a byte at its start, so a key pressed during the byte arrives before the
// byte's later edges are due: the file must still run forward in time.
TEST(VcdTraceTest, PinEventInsideAByteKeepsTimeOrder) {
  std::ostringstream out;
  VcdTrace trace(out, power_on_levels());
  trace.on_pin_level(100, kCsPin, false);
  trace.on_spi_write(
      sim::SpiWrite::of(sim::SpiByte{1000, 100, kLcdController, kSckPin, kMosiPin, 0xA5}));
  // Bits last 100 ns, so the clock rises at 1050, 1150, 1250 and 1350. The key falls 1 ns before
  // the fourth rise and the backlight change shares its instant, which covers both an event
  // between edges and one on top of an edge.
  trace.on_pin_level(1349, 21, false);
  trace.on_pin_level(1350, kBlPin, true);
  trace.on_time(1500);
  // Starts at the very moment the first byte ends, so the last falling edge of one and the first
  // bit of the other share the time 1800.
  trace.on_spi_write(
      sim::SpiWrite::of(sim::SpiByte{1800, 100, kLcdController, kSckPin, kMosiPin, 0x3C}));
  // CS rises together with the last falling clock edge. The eighth bit was sampled at 2550, so the
  // byte is complete by then.
  trace.on_pin_level(2600, kCsPin, true);
  trace.finish(3000);
  const Vcd vcd = read_vcd(out.str());
  ASSERT_EQ(vcd.error, "") << out.str();
  ASSERT_EQ(vcd.changes_of("KEY_A").size(), 1u);
  EXPECT_EQ(vcd.changes_of("KEY_A")[0].t, 1349u);
  EXPECT_EQ(vcd.changes_of("BL")[0].t, 1350u);
  const Decoded decoded = decode_spi(vcd);
  EXPECT_EQ(decoded.partial, 0);
  EXPECT_EQ(decoded.bytes, (std::vector<Byte>{{0xA5, false}, {0x3C, false}}));
}

// Bytes that overlap (a reporter's fault) interleave their bits in time; neither byte's edges may
// be held back behind the other's.
TEST(VcdTraceTest, OverlappingBytesKeepEachEdgeAtItsTime) {
  std::ostringstream out;
  VcdTrace trace(out);
  trace.on_spi_write(
      sim::SpiWrite::of(sim::SpiByte{1000, 100, kLcdController, kSckPin, kMosiPin, 0x00}));
  trace.on_spi_write(
      sim::SpiWrite::of(sim::SpiByte{1430, 100, kLcdController, kSckPin, kMosiPin, 0xFF}));
  trace.finish(5000);
  const Vcd vcd = read_vcd(out.str());
  ASSERT_EQ(vcd.error, "");
  // 0x00's bits hold MOSI low at 1000, 1100, ... 1700; 0xFF's drive it high at 1430, 1530, ...
  const sim::Time want[] = {1430, 1500, 1530, 1600, 1630, 1700, 1730};
  std::vector<Change> mosi = vcd.changes_of("MOSI");
  ASSERT_EQ(mosi.size(), std::size(want));
  for (std::size_t i = 0; i < mosi.size(); ++i) {
    EXPECT_EQ(mosi[i].t, want[i]) << i;
    EXPECT_EQ(mosi[i].level, i % 2 == 0) << i;
  }
}

TEST(VcdTraceTest, LateReportStillGivesAValidFile) {
  std::ostringstream out;
  VcdTrace trace(out, power_on_levels());
  trace.on_pin_level(5000, kCsPin, false);
  trace.on_pin_level(4000, kDcPin, true);  // out of order: a fault of the reporter
  trace.finish(6000);
  const Vcd vcd = read_vcd(out.str());
  EXPECT_EQ(vcd.error, "");
  // The file cannot go back to 4000 once 5000 has been written, so the time of the late change is
  // not fixed here. What must survive is its level, in force by 5000.
  EXPECT_TRUE(vcd.level_at("DC", 5000));
}

struct BusLinesCase {
  const char *name;
  unsigned controller;
  int sck_pin;
  int mosi_pin;
  bool clock_drawn;
  bool data_drawn;
};

void PrintTo(const BusLinesCase &c, std::ostream *os) {
  *os << c.name;
}

class VcdBusLinesTest : public ::testing::TestWithParam<BusLinesCase> {};

// Only the LCD's controller on the LCD's pins drives the SCK and MOSI wires.
TEST_P(VcdBusLinesTest, DrawsOnlyTheLcdBus) {
  const BusLinesCase &c = GetParam();
  std::ostringstream out;
  VcdTrace trace(out);
  trace.on_spi_write(
      sim::SpiWrite::of(sim::SpiByte{100, 100, c.controller, c.sck_pin, c.mosi_pin, 0xFF}));
  trace.finish(2000);
  const Vcd vcd = read_vcd(out.str());
  ASSERT_EQ(vcd.error, "");
  EXPECT_EQ(vcd.changes_of("SCK").size(), c.clock_drawn ? 16u : 0u);
  // 0xFF raises MOSI once, at its first bit, and holds it there, so a single change proves that
  // the data was drawn.
  EXPECT_EQ(vcd.changes_of("MOSI").size(), c.data_drawn ? 1u : 0u);
}

// The two lines are judged apart, each by its own pin: with the clock on pin 14 the data still
// shows. The controller comes first, and a byte from another one draws neither line even on the
// LCD's pins.
const BusLinesCase kBusLines[] = {
    {"LcdBus", kLcdController, kSckPin, kMosiPin, true, true},
    {"OtherController", 0, kSckPin, kMosiPin, false, false},
    {"ClockPinNotInSpiFunction", kLcdController, -1, kMosiPin, false, true},
    {"DataPinNotInSpiFunction", kLcdController, kSckPin, -1, true, false},
    {"ClockOnAnotherPin", kLcdController, 14, kMosiPin, false, true},
};

INSTANTIATE_TEST_SUITE_P(Vcd, VcdBusLinesTest, ::testing::ValuesIn(kBusLines),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(VcdTraceTest, MeaninglessBitTimesAreIgnored) {
  // The last value is finite and positive, so a test for those two properties alone would let it
  // through, yet its edges lie far beyond any time that can be held.
  for (double bit : {0.0, -100.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
    std::ostringstream out;
    VcdTrace trace(out);
    trace.on_spi_write(
        sim::SpiWrite::of(sim::SpiByte{100, bit, kLcdController, kSckPin, kMosiPin, 0xFF}));
    trace.finish(1000);
    const Vcd vcd = read_vcd(out.str());
    EXPECT_EQ(vcd.error, "") << bit;
    EXPECT_TRUE(vcd.changes.empty()) << bit;
  }
}

struct CutCase {
  const char *name;
  sim::Time cut;  // offset from the first byte's start, in bit times of 100 ns
};

void PrintTo(const CutCase &c, std::ostream *os) {
  *os << c.name;
}

class VcdCutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(VcdCutTest, NothingAfterTheCut) {
  const sim::Time first = 1000;
  const sim::Time cut = first + GetParam().cut;
  std::ostringstream out;
  VcdTrace trace(out, power_on_levels(), cut);
  Board board{trace, 100, 0, 0};
  board.wait(first - 200);
  // CS goes low 200 ns ahead of the first byte, at 800, and the byte starts at 1000. With the cut
  // at offset 0 the trace thus still shows the selected panel but no clock edge.
  board.pin(kCsPin, false);
  board.wait(200);
  // The values differ from one another, wrapping past 255 near the end, so a byte lost or repeated
  // at the cut shows as a wrong value and not just as a wrong count.
  for (int i = 0; i < 20; ++i) board.byte(static_cast<std::uint8_t>(0x11 * i + 0x0F));
  board.pin(kCsPin, true);
  board.wait(500);
  board.pin(21, false);
  board.wait(5000);
  trace.finish(board.now);
  ASSERT_EQ(trace.error(), "");

  const Vcd vcd = read_vcd(out.str());
  ASSERT_EQ(vcd.error, "");
  for (const Change &c : vcd.changes) EXPECT_LE(c.t, cut) << c.wire;
  ASSERT_FALSE(vcd.stamps.empty());
  EXPECT_EQ(vcd.stamps.back(), cut) << "the dump ends at the cut";
  // A byte is whole in the trace if its last rising edge is not after the cut.
  std::size_t whole = 0;
  // The eighth rising edge comes 7.5 bits, or 750 ns, after the start of a byte. A cut right on
  // that edge of the sixth byte gives six whole bytes, and one nanosecond earlier gives five. The
  // partial count is left unchecked, as a cut may well split a byte.
  for (sim::Time s : board.byte_starts) whole += s + 750 <= cut;
  const Decoded decoded = decode_spi(vcd);
  EXPECT_EQ(decoded.bytes.size(), whole);
  for (std::size_t i = 0; i < decoded.bytes.size(); ++i) {
    EXPECT_EQ(decoded.bytes[i].value, static_cast<std::uint8_t>(0x11 * i + 0x0F)) << i;
  }
}

const CutCase kCuts[] = {
    {"BeforeAnything", 0},
    {"MidFirstByte", 420},
    {"OnARisingEdge", 5 * 800 + 750},
    {"JustBeforeARisingEdge", 5 * 800 + 749},
    {"BetweenBytes", 7 * 800},
    {"AfterTheBus", 20 * 800 + 100},
};

INSTANTIATE_TEST_SUITE_P(Vcd, VcdCutTest, ::testing::ValuesIn(kCuts),
                         [](const auto &info) { return std::string(info.param.name); });

// A stop during one long transfer ends the trace inside it, at the byte where it was seen,
// rather than after drawing every byte of it bit by bit; the file is whole.
TEST(VcdTraceTest, StopInALongTransferEndsTheTraceThere) {
  TempDir dir;
  const std::string path = dir / "t.vcd";
  bool stop = false;
  VcdTrace trace(path, power_on_levels(), kTraceWholeRun, 0, [&stop] { return stop; });
  // Long enough to hold several stop checks, so a trace that ignored the stop would run well past
  // the expected end.
  constexpr std::size_t kBytes = 3 * VcdTrace::kStopCheckBytes;
  const std::vector<std::uint8_t> data(kBytes, 0xA5);
  sim::SpiWrite w;
  // The write points at the caller's bytes, so data has to stay alive for the whole on_spi_write
  // call.
  w.data = data.data();
  w.len = data.size();
  w.clock.origin = 1000;
  w.clock.byte_ns = 800;
  w.bit_ns = 100;
  w.controller = kLcdController;
  w.sck_pin = kSckPin;
  w.mosi_pin = kMosiPin;
  trace.on_pin_level(500, kCsPin, false);
  // Set before the write, so the callback says yes the first time it is asked during the transfer.
  stop = true;
  trace.on_spi_write(w);
  // The stop is seen at the last byte of the first block. The trace ends where that byte starts,
  // which leaves the kStopCheckBytes - 1 bytes before it whole.
  const sim::Time seen = w.start(VcdTrace::kStopCheckBytes - 1);
  trace.finish(w.end());
  ASSERT_EQ(trace.error(), "");
  EXPECT_FALSE(trace.interrupted());
  const Vcd vcd = read_vcd(testsupport::read_text(path));
  ASSERT_EQ(vcd.error, "");
  ASSERT_FALSE(vcd.stamps.empty());
  EXPECT_EQ(vcd.stamps.back(), seen) << "the dump ends where the stop was seen";
  for (const Change &c : vcd.changes) EXPECT_LE(c.t, seen) << c.wire;
  EXPECT_EQ(decode_spi(vcd).bytes.size(), VcdTrace::kStopCheckBytes - 1);
}

TEST(VcdTraceTest, CutAtZeroKeepsOnlyTheStartingValues) {
  std::ostringstream out;
  VcdTrace trace(out, power_on_levels(), 0);
  trace.on_pin_level(0, kCsPin, false);
  trace.on_spi_write(
      sim::SpiWrite::of(sim::SpiByte{0, 100, kLcdController, kSckPin, kMosiPin, 0xFF}));
  trace.on_pin_level(900, kCsPin, true);
  trace.finish(5000);
  const Vcd vcd = read_vcd(out.str());
  ASSERT_EQ(vcd.error, "");
  // The clock's first rise is due at 50 and CS returns at 900, both after the cut. What happened
  // at 0 itself is kept, but as starting values and not as changes.
  EXPECT_TRUE(vcd.changes.empty());
  EXPECT_FALSE(vcd.start.at("CS"));
  EXPECT_TRUE(vcd.start.at("MOSI")) << "the first bit is on MOSI at 0";
  EXPECT_EQ(vcd.stamps.back(), 0u);
}

// Counts what reaches the stream, so that a trace writing per change is caught.
class CountingBuf : public std::stringbuf {
 public:
  std::size_t writes = 0;

 protected:
  std::streamsize xsputn(const char *s, std::streamsize n) override {
    ++writes;
    // The base class may call overflow while it copies a block. The flag keeps such a call from
    // being counted as a second write.
    inside_ = true;
    std::streamsize done = std::stringbuf::xsputn(s, n);
    inside_ = false;
    return done;
  }
  int overflow(int c) override {
    if (!inside_) ++writes;  // a single character put on its own
    return std::stringbuf::overflow(c);
  }

 private:
  bool inside_ = false;
};

TEST(VcdTraceTest, SmallTraceReachesTheStreamOnlyAtFinish) {
  CountingBuf buf;
  std::ostream out(&buf);
  VcdTrace trace(out, power_on_levels());
  Board board{trace, 100};
  board.pin(kCsPin, false);
  for (int i = 0; i < 50; ++i) board.byte(static_cast<std::uint8_t>(i * 37));
  board.wait(100);
  EXPECT_EQ(buf.writes, 0u);
  trace.finish(board.now);
  EXPECT_GT(buf.writes, 0u);
  // Allows a little more than one piece, so the way the end of the file is put out is not pinned
  // down, while writing per change is still caught.
  EXPECT_LE(buf.writes, 2u);
  EXPECT_EQ(read_vcd(buf.str()).error, "");
}

TEST(VcdTraceTest, LongTraceIsWrittenOutWhileRunning) {
  CountingBuf buf;
  std::ostream out(&buf);
  VcdTrace trace(out, power_on_levels());
  Board board{trace, 100};
  board.pin(kCsPin, false);
  for (int i = 0; i < 20000; ++i) board.byte(static_cast<std::uint8_t>(i * 37));
  board.wait(100);
  // Read before finish, as finish would hand over whatever is left and hide a trace that had kept
  // everything until then.
  const std::size_t before_finish = buf.str().size();
  EXPECT_GT(before_finish, 0u) << "the whole trace was held in memory";
  trace.finish(board.now);
  const Vcd vcd = read_vcd(buf.str());
  ASSERT_EQ(vcd.error, "");
  EXPECT_EQ(decode_spi(vcd).bytes.size(), 20000u);
  // Bounds the average piece: at more than 1000 characters a write, the stream is not called for
  // single changes.
  EXPECT_LT(buf.writes, buf.str().size() / 1000) << "written in large pieces";
}

class FailingBuf : public std::streambuf {
 protected:
  // Refuses single characters here and whole blocks below, so the failure is met whichever way the
  // trace writes.
  int overflow(int) override { return traits_type::eof(); }
  std::streamsize xsputn(const char *, std::streamsize) override { return 0; }
};

TEST(VcdTraceTest, StreamFailureIsReported) {
  FailingBuf buf;
  std::ostream out(&buf);
  VcdTrace trace(out);
  trace.on_pin_level(10, kCsPin, true);
  trace.finish(20);
  // Checks only that the message starts with the program's name, since a stream gives no system
  // error to quote.
  EXPECT_EQ(trace.error().rfind("lcdsim: ", 0), 0u) << trace.error();
}

TEST(VcdTraceFileTest, FileAppearsWhole) {
  TempDir dir;
  const std::string path = dir / "bus.vcd";
  {
    VcdTrace trace(path, power_on_levels());
    EXPECT_EQ(trace.error(), "");
    Board board{trace, 100};
    board.pin(kCsPin, false);
    board.byte(0x2C);
    board.pin(kCsPin, true);
    board.wait(100);
    EXPECT_FALSE(std::filesystem::exists(path)) << "visible before it is finished";
    trace.finish(board.now);
    EXPECT_EQ(trace.error(), "");
  }
  const Vcd vcd = read_vcd(read_text(path));
  ASSERT_EQ(vcd.error, "");
  EXPECT_EQ(decode_spi(vcd).bytes, (std::vector<Byte>{{0x2C, false}}));
  // Looked at after the trace is gone, so a working file left under another name by finish or by
  // the destructor would be listed too.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"bus.vcd"});
}

TEST(VcdTraceFileTest, UnfinishedTraceLeavesNoFile) {
  TempDir dir;
  write_text(dir / "bus.vcd", "previous run");
  {
    // Destroyed at the end of this block without finish. An abandoned trace must clean up after
    // itself and leave the earlier file with its old contents.
    VcdTrace trace(dir / "bus.vcd");
    trace.on_pin_level(10, kCsPin, true);
  }
  EXPECT_EQ(read_text(dir / "bus.vcd"), "previous run");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"bus.vcd"});
}

TEST(VcdTraceFileTest, UncreatableFileIsReportedAtOnce) {
  TempDir dir;
  write_text(dir / "file.txt", "plain");
  // Uses a plain file as a directory, which makes creation fail for any user. Taking away
  // permissions would not stop a privileged one.
  const std::string path = dir / "file.txt/bus.vcd";
  VcdTrace trace(path);
  EXPECT_EQ(trace.error(), "lcdsim: cannot write " + path + ": Not a directory");
  // Events and finish after a failed open must be harmless, and the first message has to stay: it
  // names the cause.
  trace.on_pin_level(10, kCsPin, true);
  trace.finish(20);
  EXPECT_EQ(trace.error(), "lcdsim: cannot write " + path + ": Not a directory");
  EXPECT_EQ(read_text(dir / "file.txt"), "plain");
}

}  // namespace
}  // namespace lcdsim
