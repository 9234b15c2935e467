// A key script's typing reaches a firmware's console input at its times, through
// getchar_timeout_us and through the C library's getchar.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "temp_dir.h"

namespace {

using testsupport::read_text;
using testsupport::TempDir;

TEST(ConsoleInput, TypedTextIsReadAtItsTimes) {
  const TempDir dir;
  {
    std::ofstream keys(dir / "keys.txt");
    // Each expect holds by its time only if the bytes came when typed, not later.
    keys << "0.1 type ab\n"
            "0.2 expect echo: b\n"
            "0.3 type !\n"
            "0.4 type Z\\n\n"
            "0.45 expect echo: then Z\n";
  }
  const std::string cmd = std::string(CONSOLE_ECHO_PATH) + " --until 0.6 --keys " +
                          (dir / "keys.txt") + " > " + (dir / "out") + " 2> " + (dir / "err");
  EXPECT_EQ(std::system(cmd.c_str()), 0) << read_text(dir / "err");
  // The console's line ends as the SDK's stdio sends them: "\n" as "\r\n".
  EXPECT_EQ(read_text(dir / "out"),
            "echo: ready\r\necho: a\r\necho: b\r\necho: then Z\r\necho: \r\n\r\n");
}

}  // namespace
