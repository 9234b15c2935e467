// Opening the window where there is no display to open it on.
#include "window.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "board/board.h"
#include "panel/panel.h"

namespace lcdsim {
namespace {

// Sets DISPLAY for one test and puts it back.
class DisplayEnv {
 public:
  explicit DisplayEnv(const char *value) {
    if (const char *old = std::getenv("DISPLAY")) old_ = old;
    if (value == nullptr) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", value, 1);
    }
  }
  ~DisplayEnv() {
    if (old_) {
      setenv("DISPLAY", old_->c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }

 private:
  std::optional<std::string> old_;
};

struct NoDisplayCase {
  const char *name;
  const char *display;  // null: unset
  const char *says;     // with SDL2
};

void PrintTo(const NoDisplayCase &c, std::ostream *os) {
  *os << c.name;
}

class NoDisplayTest : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplayTest, OpenFailsWithOneLine) {
  const NoDisplayCase &c = GetParam();
  DisplayEnv env(c.display);
  sim::Board board;
  sim::Panel panel;
  std::string error;
  std::unique_ptr<PanelWindow> window = PanelWindow::open(board, panel, WindowConfig{}, &error);
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(error.rfind("lcdsim: ", 0), 0u) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  if (window_available()) {
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  } else {
    EXPECT_EQ(error, "lcdsim: this lcdsim was built without SDL2: --window is not available");
  }
}

const NoDisplayCase kNoDisplay[] = {
    {"Unset", nullptr, "lcdsim: cannot open a window: no display"},
    {"Empty", "", "lcdsim: cannot open a window: no display"},
    // A display number no server listens on: the connection is refused at once.
    {"NoServer", ":917", "(DISPLAY is ':917')"},
};

INSTANTIATE_TEST_SUITE_P(Window, NoDisplayTest, ::testing::ValuesIn(kNoDisplay),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lcdsim
