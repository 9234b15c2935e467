// The scheduler's order of events and the register blocks' alias decoding.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/register_block.h"
#include "board/scheduler.h"

namespace {

using sim::Time;

// A source that logs each call and then asks for the next of its times.
class Logged : public sim::EventSource {
 public:
  Logged(sim::Scheduler &s, char name, std::vector<Time> times, std::string &log)
      : s_(s), id_(s.add(this)), name_(name), times_(std::move(times)), log_(log) {
    ask();
  }
  void on_event(Time now) override {
    log_ += name_ + std::to_string(now) + " ";
    ask();
  }

 private:
  void ask() {
    if (next_ < times_.size()) {
      s_.schedule(id_, times_[next_++]);
    }
  }
  sim::Scheduler &s_;
  sim::Scheduler::Id id_;
  char name_;
  std::vector<Time> times_;
  std::size_t next_ = 0;
  std::string &log_;
};

TEST(Scheduler, RunsDueSourcesEarliestFirstAndEqualTimesInOrderAdded) {
  sim::Scheduler s;
  std::string log;
  Logged a(s, 'a', {5, 20}, log);
  Logged b(s, 'b', {5, 10}, log);
  Logged c(s, 'c', {3}, log);
  EXPECT_EQ(s.next(), 3u);
  EXPECT_FALSE(s.run_due(2));
  EXPECT_TRUE(s.run_due(10));
  EXPECT_EQ(log, "c10 a10 b10 b10 ");
  EXPECT_EQ(s.next(), 20u);
  s.run_due(100);
  EXPECT_EQ(s.next(), sim::kNever);
}

TEST(Scheduler, NextFollowsASourceThatMovesItsTimeLater) {
  sim::Scheduler s;
  std::string log;
  Logged a(s, 'a', {5}, log);
  Logged b(s, 'b', {9}, log);
  s.schedule(0, 30);  // a moves on: b is now the earliest
  EXPECT_EQ(s.next(), 9u);
  s.schedule(1, sim::kNever);
  EXPECT_EQ(s.next(), 30u);
}

TEST(TimedCalls, CallsAtTheirTimesAndTakesCallsAddedDuringOne) {
  sim::Scheduler s;
  sim::TimedCalls calls(s);
  std::vector<int> seen;
  calls.at(7, [&] { seen.push_back(2); });
  calls.at(4, [&] {
    seen.push_back(1);
    calls.at(4, [&] { seen.push_back(11); });  // due already: runs in the same pass
  });
  s.run_due(5);
  EXPECT_EQ(seen, (std::vector<int>{1, 11}));
  EXPECT_EQ(s.next(), 7u);
  s.run_due(7);
  EXPECT_EQ(seen, (std::vector<int>{1, 11, 2}));
  EXPECT_TRUE(calls.empty());
}

// A block with one plain register at 0x0 and one write-1-to-clear register at 0x4.
class TwoRegisters : public sim::RegisterBlock {
 public:
  const char *name() const override { return "TEST0"; }
  std::uint32_t plain = 0, w1c = 0;

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &v) override {
    if (reg == 0) v = plain;
    if (reg == 4) v = w1c;
    return reg <= 4;
  }
  bool write_reg(std::uint32_t reg, const sim::RegWrite &w) override {
    if (reg == 0) plain = w.apply(plain);
    if (reg == 4) w1c &= ~w.ones();
    return reg <= 4;
  }
  const char *reg_name(std::uint32_t reg) const override { return reg == 0 ? "PLAIN" : nullptr; }
};

struct AliasCase {
  const char *name;
  std::uint32_t offset, value;
  std::uint32_t plain, w1c;  // after, from plain 0x0ff0 and w1c 0x00ff
};

class Aliases : public ::testing::TestWithParam<AliasCase> {};

TEST_P(Aliases, ActOnTheBitsWrittenAsOne) {
  const AliasCase &c = GetParam();
  TwoRegisters b;
  b.plain = 0x0ff0;
  b.w1c = 0x00ff;
  b.write(c.offset, c.value);
  EXPECT_EQ(b.plain, c.plain);
  EXPECT_EQ(b.w1c, c.w1c);
  EXPECT_EQ(b.read(0x2000), b.plain);  // reading an alias reads the register
}

INSTANTIATE_TEST_SUITE_P(Block, Aliases,
                         ::testing::ValuesIn(std::vector<AliasCase>{
                             {"PlainWrite", 0x0000, 0x1234, 0x1234, 0x00ff},
                             {"Xor", 0x1000, 0x00ff, 0x0f0f, 0x00ff},
                             {"Set", 0x2000, 0xf000, 0xfff0, 0x00ff},
                             {"Clr", 0x3000, 0x00f0, 0x0f00, 0x00ff},
                             {"W1cPlain", 0x0004, 0x000f, 0x0ff0, 0x00f0},
                             {"W1cThroughSet", 0x2004, 0x0003, 0x0ff0, 0x00fc},
                             {"W1cThroughClrClearsNothing", 0x3004, 0x00ff, 0x0ff0, 0x00ff},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RegisterBlock, UnservedRegistersAreNamedWithTheirBlock) {
  TwoRegisters b;
  try {
    b.write(0x2008, 5);
    FAIL() << "no register at 0x8";
  } catch (const sim::UnmodelledAccess &u) {
    EXPECT_EQ(u.block, "TEST0");
    EXPECT_EQ(u.reg, "+0x008");
    EXPECT_TRUE(u.write);
    EXPECT_EQ(u.value, 5u);
  }
  EXPECT_THROW(b.read(0x0002), sim::UnmodelledAccess);  // unaligned
  EXPECT_THROW(b.read(0x4000), sim::UnmodelledAccess);  // past the aliases
}

}  // namespace
