#include "name_hint.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lcdsim {
namespace {

struct HintCase {
  const char *name;
  std::string text;
  std::vector<std::string_view> candidates;
  const char *hint;  // "": none
};

void PrintTo(const HintCase &c, std::ostream *os) {
  *os << c.name;
}

class DidYouMeanTest : public ::testing::TestWithParam<HintCase> {};

TEST_P(DidYouMeanTest, NamesTheNearestOnlyWhenItIsASlip) {
  const HintCase &c = GetParam();
  EXPECT_EQ(did_you_mean(c.text, c.candidates), c.hint);
}

const std::vector<std::string_view> kSomeOptions{"--until",  "--trace", "--trace-until",
                                                 "--window", "-h",      "--help"};
const std::vector<std::string_view> kSomeKeys{"A", "B", "X", "up", "select", "start", "right"};

const HintCase kHints[] = {
    {"OneLetterMore", "--untill", kSomeOptions, " (did you mean '--until'?)"},
    {"TwoLettersSwapped", "--tarce", kSomeOptions, " (did you mean '--trace'?)"},
    {"OnlyTheCase", "--WINDOW", kSomeOptions, " (did you mean '--window'?)"},
    {"OneLetterLessInALongName", "--trace-untl", kSomeOptions, " (did you mean '--trace-until'?)"},
    {"AnotherWord", "--colour", kSomeOptions, ""},
    {"ShortNameIsNoSlipForAnother", "-u", kSomeOptions, ""},
    {"ShortNameInOtherCase", "-H", kSomeOptions, " (did you mean '-h'?)"},
    {"OneLetterIsNoSlipForAnother", "x", {"y"}, ""},
    {"OneLetterInOtherCase", "x", kSomeKeys, " (did you mean 'X'?)"},
    {"KeySwappedLetters", "rigth", kSomeKeys, " (did you mean 'right'?)"},
    {"KeyMissingLetter", "selct", kSomeKeys, " (did you mean 'select'?)"},
    {"TwoLettersOfThree", "upp", {"up", "A"}, " (did you mean 'up'?)"},
    {"HalfTheLetters", "stop", kSomeKeys, ""},
    {"NoCandidates", "x", {}, ""},
    {"LongTextIsNoSlip", std::string(1000, 'a'), kSomeKeys, ""},
};

INSTANTIATE_TEST_SUITE_P(Keys, DidYouMeanTest, ::testing::ValuesIn(kHints),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lcdsim
