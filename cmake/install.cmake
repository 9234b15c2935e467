# cmake --install: lcdsim and img2array, the simulator's libraries and headers, the board's
# libraries with their headers (and their sources, which a board build compiles), the CMake
# function and the package config, so that find_package(LcdBoard) gives lcd_board_add_firmware.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(LCD_BOARD_INSTALL_SHARE ${CMAKE_INSTALL_DATADIR}/LcdBoard)
set(LCD_BOARD_INSTALL_INCLUDE ${CMAKE_INSTALL_INCLUDEDIR}/LcdBoard)

install(
  TARGETS lcd_fonts paint lcd_device lcd_keys lcd_driver sim_sdk_headers sim_sdk sim_board sim_panel
          hostio lcdsim_option_table lcdsim_core project_warnings
  EXPORT LcdBoardTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS lcdsim img2array RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT LcdBoardTargets NAMESPACE LcdBoard:: DESTINATION ${LCD_BOARD_INSTALL_SHARE}/cmake)

# Headers, where the targets' install include folders say.
install(DIRECTORY lib/Config/ lib/Infrared/ lib/LCD/ lib/GUI/ lib/Fonts/
        DESTINATION ${LCD_BOARD_INSTALL_INCLUDE} FILES_MATCHING PATTERN "*.h")
install(DIRECTORY sim/sdk/include/ DESTINATION ${LCD_BOARD_INSTALL_INCLUDE}/sdk)
install(DIRECTORY sim/app/ DESTINATION ${LCD_BOARD_INSTALL_INCLUDE}/lcdsim
        FILES_MATCHING PATTERN "*.h")
install(DIRECTORY sim/board sim/panel DESTINATION ${LCD_BOARD_INSTALL_INCLUDE}/sim
        FILES_MATCHING PATTERN "*.h")
install(DIRECTORY common/ DESTINATION ${LCD_BOARD_INSTALL_INCLUDE}/common
        FILES_MATCHING PATTERN "*.h")

# What the function uses, in the same places relative to its module as in the source tree.
install(FILES cmake/LcdBoard.cmake cmake/check_host_libc.cmake cmake/isolate_firmware.cmake
        DESTINATION ${LCD_BOARD_INSTALL_SHARE}/cmake)
install(FILES sim/app/main.cpp DESTINATION ${LCD_BOARD_INSTALL_SHARE}/sim/app)
install(PROGRAMS tools/footprint/footprint.py DESTINATION ${LCD_BOARD_INSTALL_SHARE}/tools/footprint)
install(DIRECTORY lib/ DESTINATION ${LCD_BOARD_INSTALL_SHARE}/lib)

if(LCDSIM_WITH_WINDOW)
  set(LCD_BOARD_NEEDS_SDL2 TRUE)
else()
  set(LCD_BOARD_NEEDS_SDL2 FALSE)
endif()
if(LCDSIM_WITH_WINDOW AND LCDSIM_WITH_X11)
  set(LCD_BOARD_NEEDS_X11 TRUE)
else()
  set(LCD_BOARD_NEEDS_X11 FALSE)
endif()
configure_package_config_file(cmake/LcdBoardConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/LcdBoardConfig.cmake
                              INSTALL_DESTINATION ${LCD_BOARD_INSTALL_SHARE}/cmake)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/LcdBoardConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion ARCH_INDEPENDENT)
install(FILES ${PROJECT_BINARY_DIR}/LcdBoardConfig.cmake
              ${PROJECT_BINARY_DIR}/LcdBoardConfigVersion.cmake
        DESTINATION ${LCD_BOARD_INSTALL_SHARE}/cmake)
