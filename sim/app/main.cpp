// lcdsim running the firmware it is linked with, under the app's name and version.

#include "app_info.h"
#include "firmware_main.h"
#include "lcdsim_main.h"

// lcd_board_add_firmware defines them, as the board build hands them to picotool info.
#if !defined(LCD_BOARD_APP_NAME) || !defined(LCD_BOARD_APP_VERSION)
#error "LCD_BOARD_APP_NAME and LCD_BOARD_APP_VERSION are set by lcd_board_add_firmware"
#endif

int main(int argc, char **argv) {
  return lcdsim_main(argc, argv, firmware_main,
                     lcdsim::AppInfo{LCD_BOARD_APP_NAME, LCD_BOARD_APP_VERSION});
}
