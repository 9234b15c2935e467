#include <sstream>
#include <string>
#include <vector>

#include "board/console.h"
#include "support.h"

namespace boardtest {
namespace {

using boardtest::operator<<;  // cases print as their name

TEST_F(BoardTest, ConsoleDropsTextBeforeStartAndSaysWhat) {
  sim_puts("LCD_1in3_test Demo\r");
  sim_printf("%s=%d", "x", 5);
  EXPECT_EQ(dropped, (std::vector<std::string>{"LCD_1in3_test Demo\r\n", "x=5"}));
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(board.console().text(), "");
  EXPECT_EQ(board.console().dropped_bytes(), 20u + 3);
}

TEST_F(BoardTest, ConsolePassesTextThroughAfterStart) {
  sim_puts("lost\r");
  EXPECT_TRUE(stdio_init_all());
  const std::vector<std::string> before = dropped;
  sim_puts("DEV_Module_Init OK \r");
  sim_printf("gpio =%d\r\n", 21);
  sim_putchar('!');
  sim_putchar(0x1ff);  // only the low byte goes out, as putchar's unsigned char
  const std::string expected = std::string("DEV_Module_Init OK \r\ngpio =21\r\n!") + '\xff';
  EXPECT_EQ(out.str(), expected);
  EXPECT_EQ(board.console().text(), expected);
  EXPECT_EQ(dropped, before) << "text dropped after the start";
}

TEST(ConsoleCap, LongTextKeepsItsStartAndEndAndCountsWhatIsLeftOut) {
  std::ostringstream out;
  sim::Console console(&out, nullptr, false, 10);  // 5 bytes from the start, 5 from the end
  console.start();
  std::string all;
  for (int i = 0; i < 3000; ++i) {
    const std::string line = "line " + std::to_string(i) + "\r\n";
    console.write(line);
    all += line;
  }
  EXPECT_EQ(out.str(), all) << "everything still goes out";
  EXPECT_EQ(console.text(), all.substr(0, 5) + all.substr(all.size() - 5));
  EXPECT_EQ(console.omitted_bytes(), all.size() - 10);
}

TEST(ConsoleCap, TextThatFitsIsKeptWhole) {
  sim::Console console(nullptr, nullptr, false, 10);
  console.start();
  console.write("0123");
  console.write("456789");
  EXPECT_EQ(console.text(), "0123456789");
  EXPECT_EQ(console.omitted_bytes(), 0u);
}

TEST_F(BoardTest, ConsoleKeepsBytesIncludingNul) {
  stdio_init_all();
  EXPECT_EQ(sim_printf("a%cb", 0), 3);
  EXPECT_EQ(out.str(), std::string("a\0b", 3));
}

TEST_F(BoardTest, ConsolePrintfOfAnyLength) {
  stdio_init_all();
  const std::string body(100'000, 'q');
  const int n = sim_printf("<%s|%05d>", body.c_str(), 42);
  const std::string expected = "<" + body + "|00042>";
  EXPECT_EQ(n, static_cast<int>(expected.size()));
  EXPECT_EQ(out.str(), expected);
}

TEST_F(BoardTest, ConsoleNullStringPanics) {
  stdio_init_all();
  EXPECT_EQ(panic_text([] { sim_puts(nullptr); }), "puts: null string");
  EXPECT_EQ(out.str(), "");
}

struct EscapeCase {
  const char *name;
  std::string text;
  std::string escaped;
};

void PrintTo(const EscapeCase &c, std::ostream *os) {
  *os << c.name;
}

class ConsoleDropped : public BoardTest, public ::testing::WithParamInterface<EscapeCase> {};

// What lcdsim quotes of dropped text: every byte comes back, what cannot be shown in quotes is
// escaped.
TEST_P(ConsoleDropped, ComesBackWholeAndEscapesWhatCannotBeShownInQuotes) {
  const EscapeCase &c = GetParam();
  board.console().write(c.text);
  EXPECT_EQ(dropped, std::vector<std::string>{c.text});
  EXPECT_EQ(sim::escape_text(c.text), c.escaped);
}

INSTANTIATE_TEST_SUITE_P(Texts, ConsoleDropped,
                         ::testing::ValuesIn(std::vector<EscapeCase>{
                             {"Plain", "abc 123", "abc 123"},
                             {"LineEnds", "a\r\nb\n", "a\\r\\nb\\n"},
                             {"Tab", "\t", "\\t"},
                             {"QuoteAndBackslash", "say \"\\\"", "say \\\"\\\\\\\""},
                             {"OtherControls", std::string("\x01\x1b\x7f\0", 4),
                              "\\x01\\x1b\\x7f\\x00"},
                             {"HighBytesKept", "\xc3\xa9", "\xc3\xa9"},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoardTest, ConsoleEmptyWriteDropsNothing) {
  sim_printf("%s", "");
  EXPECT_TRUE(dropped.empty());
}

}  // namespace
}  // namespace boardtest

namespace boardtest {
namespace {

using boardtest::operator<<;

struct Arrival {
  Time t;
  std::string bytes;
};

struct Read {
  std::uint32_t timeout_us;
  int result;
  Time at;  // when the call returns
};

struct InputCase {
  const char *name;
  std::vector<Arrival> arrivals;
  bool started;  // stdio_init_all before the reads
  std::vector<Read> reads;
};

class ConsoleInput : public BoardTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(ConsoleInput, GetcharTimeoutTakesBytesAtTheirTimes) {
  const InputCase &c = GetParam();
  for (const Arrival &a : c.arrivals) board.console().receive_at(a.t, a.bytes);
  if (c.started) stdio_init_all();
  for (std::size_t i = 0; i < c.reads.size(); ++i) {
    const Read &r = c.reads[i];
    EXPECT_EQ(getchar_timeout_us(r.timeout_us), r.result) << "read " << i;
    EXPECT_EQ(board.now(), r.at) << "read " << i;
  }
}

constexpr int kTimeout = PICO_ERROR_TIMEOUT;
constexpr Time kPoll = sim::Board::kPollCallNs;

INSTANTIATE_TEST_SUITE_P(
    Reads, ConsoleInput,
    ::testing::ValuesIn(std::vector<InputCase>{
        // A read with no timeout costs a poll's time, so that a loop of them sees time pass.
        {"WaitingBytesComeInOrderAtOnce",
         {{0, "ab"}},
         true,
         {{0, 'a', kPoll}, {0, 'b', 2 * kPoll}, {0, kTimeout, 3 * kPoll}}},
        {"ZeroTimeoutOnlyLooks", {}, true, {{0, kTimeout, kPoll}}},
        {"ZeroTimeoutSeesAByteComeAfterPolls",
         {{100, "z"}},
         true,
         {{0, kTimeout, kPoll},
          {0, kTimeout, 2 * kPoll},
          {0, kTimeout, 3 * kPoll},
          {0, 'z', 4 * kPoll}}},
        {"WaitsUntilTheByteArrives", {{3 * kMs, "x"}}, true, {{5000, 'x', 3 * kMs}}},
        {"ByteArrivingAtTheTimeoutIsSeen", {{5 * kMs, "x"}}, true, {{5000, 'x', 5 * kMs}}},
        {"LateByteWaitsForTheNextRead",
         {{7 * kMs, "x"}},
         true,
         {{5000, kTimeout, 5 * kMs}, {5000, 'x', 7 * kMs}}},
        {"ArrivalsOutOfOrderAreSorted",
         {{4 * kMs, "b"}, {2 * kMs, "a"}},
         true,
         {{10'000, 'a', 2 * kMs}, {10'000, 'b', 4 * kMs}}},
        {"HighBytesAreNotNegative", {{0, "\xff"}}, true, {{0, 255, kPoll}}},
        {"NothingBeforeStdioInitAll", {{0, "x"}}, false, {{1000, kTimeout, 1 * kMs}}},
    }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoardTest, BytesTypedBeforeStdioInitAllWaitForIt) {
  board.console().receive_at(0, "hi");
  EXPECT_EQ(getchar_timeout_us(1000), PICO_ERROR_TIMEOUT);
  stdio_init_all();
  EXPECT_EQ(stdio_getchar_timeout_us(0), 'h');
  EXPECT_EQ(sim_getchar(), 'i');
}

TEST_F(BoardTest, GetcharWaitsUntilTheRunsEnd) {
  stdio_init_all();
  board.set_deadline(30 * kMs);
  EXPECT_THROW(sim_getchar(), sim::RunEnd);
  EXPECT_EQ(board.now(), 30 * kMs);
}

TEST_F(BoardTest, RawOutputIsWrittenAsIs) {
  stdio_init_all();
  EXPECT_EQ(putchar_raw('\n'), '\n');
  EXPECT_EQ(puts_raw("ab"), 2);
  stdio_flush();
  EXPECT_EQ(out.str(), "\nab\n");
}

}  // namespace
}  // namespace boardtest
