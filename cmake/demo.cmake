# The board's demonstration firmware: lcd_1in3_demo.uf2 on the board, lcdsim on the host.

# The project names no home of its own; a fork with one sets it for picotool info.
set(LCD_BOARD_DEMO_URL "" CACHE STRING "URL that the board build records for picotool info")

lcd_board_add_firmware(
  lcd_1in3_demo
  HOST_NAME lcdsim
  SOURCES ${PROJECT_SOURCE_DIR}/main.cpp ${PROJECT_SOURCE_DIR}/examples/LCD_1in3_test.cpp
          ${PROJECT_SOURCE_DIR}/examples/ImageData.cpp
  INCLUDES ${PROJECT_SOURCE_DIR}/examples
  DESCRIPTION "1.3-inch LCD board demo: test page, two pictures, key test"
  URL "${LCD_BOARD_DEMO_URL}")

if(NOT COMMAND pico_add_extra_outputs AND PROJECT_IS_TOP_LEVEL)
  # cmake --workflow --preset demo: the demo's whole run, its pictures and report in the build
  # folder's out/, or where LCDSIM_DEMO_OUT says (the demo test preset: the source tree's out/).
  add_test(NAME demo COMMAND sh -c "exec \"$0\" --until 12 --out \"\${LCDSIM_DEMO_OUT:-$1}\""
                             $<TARGET_FILE:lcdsim> ${PROJECT_BINARY_DIR}/out)
  set_tests_properties(demo PROPERTIES LABELS demo)
endif()
