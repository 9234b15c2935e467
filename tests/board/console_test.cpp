#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "board/console.h"
#include "host_printf.h"
#include "pico/stdio_uart.h"
#include "pico/stdio_usb.h"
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
  if (c.started) stdio_init_all();
  // Times count from here, after stdio_init_all's own cost.
  const Time t0 = board.now();
  for (const Arrival &a : c.arrivals) board.console().receive_at(t0 + a.t, a.bytes);
  for (std::size_t i = 0; i < c.reads.size(); ++i) {
    const Read &r = c.reads[i];
    EXPECT_EQ(getchar_timeout_us(r.timeout_us), r.result) << "read " << i;
    EXPECT_EQ(board.now() - t0, r.at) << "read " << i;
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

namespace boardtest {
namespace {

using boardtest::operator<<;

// The SDK's stdio: "\n" goes out as "\r\n" unless a "\r" came just before it, in the same call
// or the last one that printed; raw output and translation turned off pass bytes as they are.
struct CrlfCase {
  const char *name;
  std::function<void()> print;  // after stdio_init_all
  std::string out;
};

class ConsoleCrlf : public BoardTest, public ::testing::WithParamInterface<CrlfCase> {};

TEST_P(ConsoleCrlf, TranslatesAsTheSdksStdio) {
  stdio_init_all();
  GetParam().print();
  EXPECT_EQ(sim::escape_text(out.str()), sim::escape_text(GetParam().out));
  EXPECT_EQ(board.console().text(), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Prints, ConsoleCrlf,
    ::testing::ValuesIn(std::vector<CrlfCase>{
        {"PrintfLineEnds", [] { sim_printf("one\ntwo\n"); }, "one\r\ntwo\r\n"},
        {"BlankLines", [] { sim_printf("\n\n"); }, "\r\n\r\n"},
        {"CrLfAlreadyThere", [] { sim_printf("a\r\nb\r\n"); }, "a\r\nb\r\n"},
        {"CrInOneCallLfInTheNext", [] { sim_printf("a\r"), sim_printf("\nb\n"); }, "a\r\nb\r\n"},
        {"LoneCrStays", [] { sim_printf("a\rb\n"); }, "a\rb\r\n"},
        {"PutsNewline", [] { sim_puts("x"), sim_puts("y\r"); }, "x\r\ny\r\n"},
        {"PutsOfALineEnd", [] { sim_puts("\n"); }, "\r\n\r\n"},
        {"Putchar",
         [] { sim_putchar('a'), sim_putchar('\n'), sim_putchar('\r'), sim_putchar('\n'); },
         "a\r\n\r\n"},
        {"EmptyPrintKeepsTheLastByte",
         [] { sim_printf("a\r"), sim_printf("%s", ""), sim_printf("\n"); }, "a\r\n"},
        // Raw output is not the stdio's own: the byte before it still counts.
        {"RawBytesAsTheyAre", [] { putchar_raw('\n'), puts_raw("r"); }, "\nr\n"},
        {"RawBetweenCrAndLf", [] { sim_printf("a\r"), putchar_raw('x'), sim_printf("\n"); },
         "a\rx\n"},
        {"TurnedOff",
         [] {
           stdio_set_translate_crlf(&stdio_uart, false);
           sim_printf("a\nb\n");
         },
         "a\nb\n"},
        {"EitherDriverIsTheOneConsole",
         [] {
           stdio_set_translate_crlf(&stdio_usb, false);
           sim_printf("a\n");
           stdio_set_translate_crlf(&stdio_uart, true);
           sim_printf("b\n");
         },
         "a\nb\r\n"},
        // Turned on again, it forgets the "\r" printed before, as the SDK does.
        {"TurnedOnForgetsTheCr",
         [] {
           sim_printf("a\r");
           stdio_set_translate_crlf(&stdio_uart, false);
           stdio_set_translate_crlf(&stdio_uart, true);
           sim_printf("\n");
         },
         "a\r\r\n"},
        {"OnWhileOnKeepsTheCr",
         [] {
           sim_printf("a\r");
           stdio_set_translate_crlf(&stdio_uart, true);
           sim_printf("\n");
         },
         "a\r\n"},
        // printf hands its text on in pieces: a "\r" ending one and the "\n" starting the next
        // are one line end.
        {"CrAndLfInTwoPieces",
         [] { sim_printf("%s\r\n", std::string(sim::sdk::kPrintPiece - 1, 'a').c_str()); },
         std::string(sim::sdk::kPrintPiece - 1, 'a') + "\r\n"},
    }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoardTest, ConsoleDroppedTextIsToldAsPrintedAndLeavesNoCr) {
  sim_printf("lost\r");
  stdio_init_all();
  sim_printf("\n");
  EXPECT_EQ(dropped, std::vector<std::string>{"lost\r"});
  EXPECT_EQ(out.str(), "\r\n") << "the dropped \\r never reached the console";
}

TEST_F(BoardTest, TranslateCrlfOfNoDriverPanics) {
  EXPECT_EQ(panic_text([] { stdio_set_translate_crlf(nullptr, false); }),
            "stdio_set_translate_crlf: not a console driver (&stdio_uart or &stdio_usb)");
}

// printf's formatter against the C library's own, whole, in pieces of several sizes.
using Sink = std::function<void(std::string_view)>;

int in_pieces(const Sink &sink, std::size_t piece, const char *format, ...) {
  va_list args;
  va_start(args, format);
  const int n = sim::sdk::format_in_pieces(sink, piece, format, args);
  va_end(args);
  return n;
}

struct FormatCase {
  const char *name;
  std::function<int(const Sink &, std::size_t)> pieces;
  std::function<std::string()> whole;
};

template <typename... Args>
FormatCase format_case(const char *name, const char *format, Args... args) {
  return {
      name,
      [=](const Sink &sink, std::size_t piece) { return in_pieces(sink, piece, format, args...); },
      [=] {
        std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, format, args...)),
                         '\0');
        std::snprintf(text.data(), text.size() + 1, format, args...);
        return text;
      }};
}

class PrintfPieces : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PrintfPieces, AreTheCLibrarysTextInBoundedPieces) {
  const FormatCase &c = GetParam();
  const std::string expected = c.whole();
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, sim::sdk::kPrintPiece}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    std::string text;
    std::size_t largest = 0;
    const int n = c.pieces(
        [&](std::string_view p) {
          EXPECT_FALSE(p.empty());
          largest = std::max(largest, p.size());
          text += p;
        },
        piece);
    EXPECT_EQ(n, static_cast<int>(expected.size()));
    EXPECT_EQ(text.size(), expected.size());
    const auto differ = std::mismatch(text.begin(), text.end(), expected.begin(), expected.end());
    EXPECT_TRUE(text == expected) << "first difference at byte " << (differ.first - text.begin())
                                  << " of " << expected.size();
    EXPECT_LE(largest, piece);
  }
}

const std::string kLongText(100'000, 'q');

INSTANTIATE_TEST_SUITE_P(
    Formats, PrintfPieces,
    ::testing::ValuesIn(std::vector<FormatCase>{
        format_case("PlainText", "hello, world\n"),
        format_case("Integers", "%d %i %u %x %X %o %+d % d %05d %-5d| %#x %#o %.0d|", -12, 34, 56u,
                    255u, 255u, 8u, 7, 7, -42, 3, 0x1fu, 8u, 0),
        format_case("Lengths", "%hhd %hhu %hd %hu %ld %lu %lld %llu %jd %zu %zd %td", 300, 257u,
                    70000, 70000u, -1L, 1UL, -2LL, 3ULL, std::intmax_t{-4}, std::size_t{5},
                    std::size_t{6}, std::ptrdiff_t{-7}),
        format_case("Floats", "%f %.3e %g %G %a %10.4f %-10.2e| %Lf %#.0f", 3.25, 12345.678, 0.0001,
                    1e20, 1.5, -2.5, 6.02e23, 1.0L / 3, 2.0),
        format_case("CharsStringsAndPercent", "[%s][%10s][%-10s][%.2s][%c][%5c][%%][%5%]", "abc",
                    "right", "left", "cut", 'x', 'y'),
        format_case("NullString", "[%s][%.3s][%8s]", static_cast<const char *>(nullptr),
                    static_cast<const char *>(nullptr), static_cast<const char *>(nullptr)),
        format_case("Pointer", "[%p][%20p]", reinterpret_cast<void *>(0x1234),
                    reinterpret_cast<void *>(0xbeef)),
        format_case("NotAConversion", "[%y][%5k]"),
        format_case("WideCharacters", "[%ls][%8ls][%-8ls][%.2ls][%lc]", L"wide", L"ab", L"cd",
                    L"abc", static_cast<std::wint_t>(L'q')),
        format_case("LongString", "<%s|%05d>", kLongText.c_str(), 42),
        // Wider than a conversion is formatted with: the padding is added in pieces.
        format_case("WideWidthSpaces", "[%6000d]", 42),
        format_case("WideWidthOnTheRight", "[%-6000d]", -42),
        format_case("WideWidthZerosAfterTheSign", "[%06000d]", -42),
        format_case("WideWidthZerosAfterThePrefix", "[%#06000x]", 0x1fu),
        format_case("WideWidthFromTheArguments", "[%*d][%*d]", 6000, 1, -6000, 2),
        format_case("WideWidthFloat", "[%+06000.2f][%6000g]", -3.5, 1e-10),
        format_case("WideWidthInfinity", "[%06000f][%-6000f]", INFINITY, -NAN),
        format_case("WideWidthString", "[%6000s][%-6000s][%06000s]", "ab", "cd", "ef"),
        format_case("WideWidthCharacterAndPointer", "[%6000c][%-6000p]", 'x',
                    reinterpret_cast<void *>(0x1234)),
        format_case("WideWidthWideString", "[%6000ls]", L"wide"),
        // Past every digit a value has: the zeros are added in pieces.
        format_case("LongPrecisionInteger", "[%.20000d][%.20000x][%#.20000o]", -7, 255u, 8u),
        format_case("LongPrecisionFixed", "[%.20000f][%.20000f]", 0.1, 1e300),
        format_case("LongPrecisionExponent", "[%.20000e][%.20000E]", 6.02e23, -1e-300),
        format_case("LongPrecisionGeneral", "[%.20000g][%#.20000g][%#.20000g]", 0.1, 0.1, 1e30),
        format_case("LongPrecisionHex", "[%.20000a]", 1.5),
        format_case("LongPrecisionLongDouble", "[%.20000Lf][%.20000Le]", 1.0L / 3, 1e-4000L),
        format_case("LongPrecisionInfinity", "[%.20000f][%020000.20000f]", -INFINITY, NAN),
        format_case("LongPrecisionString", "[%.20000s][%.20000ls]", "short", L"wide"),
        format_case("LongPrecisionAndWideWidth", "[%30000.20000f][%-30000.20000d][%030000.20000e]",
                    2.5, 9, -1.25),
        format_case("LongPrecisionFromTheArguments", "[%*.*f][%.*d]", -25000, 20001, 0.5, 20001, 3),
    }),
    [](const auto &info) { return std::string(info.param.name); });

// Half a gigabyte of padding, never held: the pieces stay small.
TEST(PrintfPiecesAlone, HalfAGigabyteWideIsPaddedInPieces) {
  std::uint64_t bytes = 0, spaces = 0;
  std::size_t largest = 0;
  char last = 0;
  const int n = in_pieces(
      [&](std::string_view p) {
        bytes += p.size();
        largest = std::max(largest, p.size());
        for (char c : p) spaces += c == ' ';
        last = p.back();
      },
      sim::sdk::kPrintPiece, "%*d", 500'000'000, 1);
  EXPECT_EQ(n, 500'000'000);
  EXPECT_EQ(bytes, 500'000'000u);
  EXPECT_EQ(spaces, 499'999'999u);
  EXPECT_EQ(last, '1');
  EXPECT_LE(largest, sim::sdk::kPrintPiece);
}

TEST(PrintfPiecesAlone, PastIntMaxIsMinusOneWithEoverflowAndWhatCameBefore) {
  std::string text;
  const Sink keep = [&](std::string_view p) { text += p; };
  errno = 0;
  EXPECT_EQ(in_pieces(keep, sim::sdk::kPrintPiece, "ab%2147483647d", 1), -1);
  EXPECT_EQ(errno, EOVERFLOW);
  EXPECT_EQ(text, "ab");
  text.clear();
  errno = 0;
  EXPECT_EQ(in_pieces(keep, sim::sdk::kPrintPiece, "cd%99999999999d", 1), -1);
  EXPECT_EQ(errno, EOVERFLOW);
  EXPECT_EQ(text, "cd");
}

TEST(PrintfPiecesAlone, CountSoFarIsStored) {
  int three = 0;
  signed char eight = 0;
  std::string text;
  EXPECT_EQ(
      in_pieces([&](std::string_view p) { text += p; }, 2, "abc%n%5d%hhn", &three, 42, &eight), 8);
  EXPECT_EQ(text, "abc   42");
  EXPECT_EQ(three, 3);
  EXPECT_EQ(eight, 8);
}

TEST(PrintfPiecesAlone, PositionalArgumentsPanic) {
  EXPECT_EQ(panic_text([] { in_pieces([](std::string_view) {}, 16, "%1$d", 5); }),
            "printf: positional arguments (%1$d) are not supported: the board's printf has none");
  EXPECT_EQ(panic_text([] { in_pieces([](std::string_view) {}, 16, "%*2$d", 5, 6); }),
            "printf: positional arguments (%1$d) are not supported: the board's printf has none");
}

TEST(PrintfPiecesAlone, FormatEndingInsideAConversionIsMinusOne) {
  std::string text;
  errno = 0;
  EXPECT_EQ(in_pieces([&](std::string_view p) { text += p; }, 16, "abc%5"), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(text, "abc");
}

}  // namespace
}  // namespace boardtest
