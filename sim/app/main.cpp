// lcdsim running the firmware it is linked with, under the app's name and version.

#include "app_info.h"
#include "firmware_main.h"
#include "lcdsim_main.h"

// lcd_board_add_firmware defines them, as the board build hands them to picotool info.
#if !defined(LCD_BOARD_APP_NAME) || !defined(LCD_BOARD_APP_VERSION)
#error "LCD_BOARD_APP_NAME and LCD_BOARD_APP_VERSION are set by lcd_board_add_firmware"
#endif

namespace {

// The C library runs the constructors of a lower priority first, and gives them main's arguments:
// --help and --version are answered before any constructor of the firmware's (the default
// priority), which may call the SDK before there is a board and so end the program.
[[gnu::constructor(101)]] void answer_before_the_firmware(int argc, char **argv, char **) {
  lcdsim_answer_early(argc, argv, lcdsim::AppInfo{LCD_BOARD_APP_NAME, LCD_BOARD_APP_VERSION});
}

}  // namespace

int main(int argc, char **argv) {
  return lcdsim_main(argc, argv, firmware_main,
                     lcdsim::AppInfo{LCD_BOARD_APP_NAME, LCD_BOARD_APP_VERSION});
}
