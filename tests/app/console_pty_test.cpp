// What a terminal program types on --console-pty reaches the firmware's console input.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "console_pty.h"

namespace {

TEST(PtyInput, TypedBytesArriveAtTheNextLookAndInOrder) {
  std::string error;
  std::unique_ptr<lcdsim::ConsolePty> pty = lcdsim::ConsolePty::open(&error);
  if (!pty) GTEST_SKIP() << error;
  sim::Board board;
  lcdsim::PtyInput input(board, *pty);
  board.console().start();
  const int far = ::open(pty->path().c_str(), O_WRONLY | O_NOCTTY);
  ASSERT_GE(far, 0);
  ASSERT_EQ(::write(far, "hi", 2), 2);
  // Nothing is seen before the first look, 10 ms in.
  EXPECT_EQ(board.console_getchar(5'000'000), -1);
  EXPECT_EQ(board.console_getchar(10'000'000), 'h');
  EXPECT_EQ(board.now(), lcdsim::PtyInput::kPollNs);
  EXPECT_EQ(board.console_getchar(0), 'i');
  EXPECT_EQ(board.console_getchar(30'000'000), -1) << "nothing more was typed";
  ::close(far);
}

}  // namespace
