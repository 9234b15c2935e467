# LIBRARIES on the host: the SDK's library names the simulated SDK provides are taken as it and
# dropped; another SDK library stops the configuration naming it; other names pass. Run as:
#   cmake -DMODULE=path/to/LcdBoard.cmake "-DLIBS=a;b" -P this file
cmake_minimum_required(VERSION 3.25)
include(${MODULE})
string(REPLACE "|" ";" libs "${LIBS}")
_lcd_board_host_libraries(kept "lcd_board_add_firmware(app)" ${libs})
message(STATUS "kept: ${kept}")
