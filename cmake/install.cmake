# cmake --install: lcdsim and img2array, the simulator's libraries and headers, the board's
# libraries with their headers (and their sources, which a board build compiles), the CMake
# function and the package config, so that find_package(LcdBoard) gives lcd_board_add_firmware.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(LCD_BOARD_INSTALL_SHARE ${CMAKE_INSTALL_DATADIR}/LcdBoard)
set(LCD_BOARD_INSTALL_INCLUDE ${CMAKE_INSTALL_INCLUDEDIR}/LcdBoard)
# The package's config where find_package looks for an architecture's packages; the function and
# the sources a board build compiles stay in share/.
set(LCD_BOARD_INSTALL_CONFIG ${CMAKE_INSTALL_LIBDIR}/cmake/LcdBoard)

install(
  TARGETS lcd_fonts paint lcd_device lcd_keys lcd_driver sim_sdk_headers sim_sdk sim_board sim_runner
          sim_panel hostio lcdsim_option_table lcdsim_core
  EXPORT LcdBoardTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(program IN ITEMS lcdsim img2array)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(EXPORT LcdBoardTargets NAMESPACE LcdBoard:: DESTINATION ${LCD_BOARD_INSTALL_CONFIG})

# Headers, where the targets' install include folders say.
install(DIRECTORY lib/Config/ lib/Infrared/ lib/LCD/ lib/GUI/ lib/Fonts/
        DESTINATION ${LCD_BOARD_INSTALL_INCLUDE} FILES_MATCHING PATTERN "*.h")
install(DIRECTORY sim/sdk/include/ DESTINATION ${LCD_BOARD_INSTALL_INCLUDE}/sdk)
install(DIRECTORY sim/app/ DESTINATION ${LCD_BOARD_INSTALL_INCLUDE}/lcdsim
        FILES_MATCHING PATTERN "*.h")
install(DIRECTORY sim/board sim/runner sim/panel DESTINATION ${LCD_BOARD_INSTALL_INCLUDE}/sim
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
if(LCDSIM_WITH_GIF)
  set(LCD_BOARD_NEEDS_GIF TRUE)
else()
  set(LCD_BOARD_NEEDS_GIF FALSE)
endif()
configure_package_config_file(cmake/LcdBoardConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/LcdBoardConfig.cmake
                              INSTALL_DESTINATION ${LCD_BOARD_INSTALL_CONFIG}
                              PATH_VARS LCD_BOARD_INSTALL_SHARE)
# The host libraries are built for this machine, so a host build of another architecture must not
# take them (no ARCH_INDEPENDENT); a board build takes only the sources, for any host.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/LcdBoardConfigVersionHost.cmake
                                 COMPATIBILITY SameMinorVersion)
file(WRITE ${PROJECT_BINARY_DIR}/LcdBoardConfigVersion.cmake
     "include(\${CMAKE_CURRENT_LIST_DIR}/LcdBoardConfigVersionHost.cmake)\n"
     "# A board build (the Pico SDK imported) compiles the board libraries' sources only.\n"
     "if(COMMAND pico_sdk_init AND PACKAGE_VERSION_UNSUITABLE)\n"
     "  set(PACKAGE_VERSION \"${PROJECT_VERSION}\")\n"
     "  set(PACKAGE_VERSION_UNSUITABLE FALSE)\n"
     "endif()\n")
install(FILES ${PROJECT_BINARY_DIR}/LcdBoardConfig.cmake
              ${PROJECT_BINARY_DIR}/LcdBoardConfigVersion.cmake
              ${PROJECT_BINARY_DIR}/LcdBoardConfigVersionHost.cmake
        DESTINATION ${LCD_BOARD_INSTALL_CONFIG})
