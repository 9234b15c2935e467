# Firmware for the 1.3-inch LCD board, built for the board (Pico SDK) or for lcdsim (host).
#
#   lcd_board_add_firmware(NAME SOURCES file... [LIBRARIES target...] [INCLUDES dir...]
#                          [HOST_NAME name] [DESCRIPTION text] [VERSION text] [URL text])
#
# Board build (after pico_sdk_init()): the SDK executable NAME with pico_stdlib, hardware_spi,
# hardware_pwm and hardware_i2c, USB and UART stdio, NAME.uf2, .elf, .elf.map, .bin, .hex, .dis,
# the footprint line after every link, and its name, description, version and URL for picotool
# info. Host build: the executable NAME (or HOST_NAME), lcdsim running this firmware with every
# option lcdsim has; the target NAME_firmware is the same firmware as a library, for tests.
#
# Both link the board's libraries (device layer, key input, driver, drawing library, fonts) and
# LIBRARIES. On the host the firmware's main becomes firmware_main, its console, heap, exit and
# assert calls are renamed to the simulated board's at link level, every other name it defines but
# the board libraries' API is made local to it, and the build fails if it calls anything the board
# does not offer (a C library call that would reach the host, a missing SDK call).
#
# LIBRARIES may name the SDK's libraries (pico_stdlib, hardware_dma, ...) as on the board: on the
# host those the simulated SDK provides are taken as it, and one it does not provide stops the
# configuration naming it. The host build defines PICO_ON_DEVICE 0 and LCDSIM 1 (the board build's
# SDK defines PICO_ON_DEVICE 1).
#
#   lcd_board_add_scenario(NAME FIRMWARE firmware [SCRIPT file] [UNTIL seconds]
#                          [EXPECT_TEXT text...] [FAIL_TEXT text...] [EXPECT_PNG file]
#                          [WORKING_DIRECTORY dir] [ELF file])
#
# A CTest test NAME that runs the firmware's lcdsim (host build) with a key script, to UNTIL
# seconds, with its checks, its outputs in NAME.out in the build folder; it passes when lcdsim
# exits 0. With ELF, that lcdsim runs the board build's binary FILE (lcdsim --elf) instead, under
# the same script and checks. Relative paths (SCRIPT, EXPECT_PNG, and the paths inside the script) are taken from
# WORKING_DIRECTORY, by default the calling CMakeLists' folder. In a board build it adds nothing.
#
#   lcd_board_add_library(NAME SOURCES file... [INCLUDES dir...] [LIBRARIES target...])
#
# A library of firmware code for both builds: static on the host (against the simulated SDK's
# headers), an SDK-style interface library on the board (compiled into each firmware).
include_guard(GLOBAL)

# The project's files the function uses sit in the same places relative to this module in the
# source tree and in an installed package (PREFIX/share/LcdBoard). Kept globally: the function is
# called from directories that do not see this file's variables.
set_property(GLOBAL PROPERTY LCD_BOARD_MODULE_DIR ${CMAKE_CURRENT_LIST_DIR})

macro(_lcd_board_paths)
  get_property(_LCD_BOARD_MODULE_DIR GLOBAL PROPERTY LCD_BOARD_MODULE_DIR)
  cmake_path(GET _LCD_BOARD_MODULE_DIR PARENT_PATH _LCD_BOARD_ROOT)
  set(_LCD_BOARD_RUNNER_MAIN ${_LCD_BOARD_ROOT}/sim/app/main.cpp)
  set(_LCD_BOARD_TOOLS_DIR ${_LCD_BOARD_ROOT}/tools)
endmacro()

# Warnings for firmware code: LCD_BOARD_WARNINGS where the caller sets it (the project makes
# them errors), else these.
macro(_lcd_board_warnings out)
  if(DEFINED LCD_BOARD_WARNINGS)
    set(${out} ${LCD_BOARD_WARNINGS})
  else()
    set(${out} -Wall -Wextra)
  endif()
endmacro()


function(_lcd_board_is_board out)
  if(COMMAND pico_add_extra_outputs)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The Pico SDK's libraries whose calls the simulated SDK provides: on the host, naming them in
# LIBRARIES links the simulated SDK (always linked anyway), so one CMakeLists serves both builds.
set(_LCD_BOARD_SIM_SDK_LIBRARIES
    pico_stdlib pico_stdio pico_time pico_platform pico_base pico_binary_info pico_sync
    hardware_base hardware_clocks hardware_dma hardware_gpio hardware_i2c hardware_irq
    hardware_pwm hardware_spi hardware_sync hardware_timer
    CACHE INTERNAL "SDK libraries the simulated SDK stands for")

# On the host, LIBRARIES without the SDK's libraries that the simulated SDK stands for; an SDK
# library it does not provide (pico_*, hardware_*, tinyusb_*) stops the configuration naming it.
function(_lcd_board_host_libraries out caller)
  set(kept)
  foreach(lib IN LISTS ARGN)
    list(FIND _LCD_BOARD_SIM_SDK_LIBRARIES "${lib}" at)
    if(at GREATER -1)
      continue()
    endif()
    if(lib MATCHES "^(pico|hardware|tinyusb|boot|cmsis)_" AND NOT TARGET ${lib})
      list(JOIN _LCD_BOARD_SIM_SDK_LIBRARIES " " provided)
      message(FATAL_ERROR "${caller}: LIBRARIES names ${lib}, an SDK library that lcdsim's "
                          "simulated SDK does not provide (it provides: ${provided})")
    endif()
    list(APPEND kept ${lib})
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# Prefers the namespaced name (an installed package), else the project's own target.
function(_lcd_board_target out name)
  if(TARGET LcdBoard::${name})
    set(${out} LcdBoard::${name} PARENT_SCOPE)
  elseif(TARGET ${name})
    set(${out} ${name} PARENT_SCOPE)
  else()
    message(FATAL_ERROR "lcd_board: no target ${name}: include the project with add_subdirectory "
                        "or find_package(LcdBoard) first")
  endif()
endfunction()

function(lcd_board_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;INCLUDES;LIBRARIES")
  set(sources)
  foreach(source IN LISTS arg_SOURCES)
    cmake_path(ABSOLUTE_PATH source NORMALIZE)
    list(APPEND sources ${source})
  endforeach()
  set(includes)
  foreach(dir IN LISTS arg_INCLUDES)
    cmake_path(ABSOLUTE_PATH dir NORMALIZE)
    list(APPEND includes ${dir})
  endforeach()
  _lcd_board_warnings(warnings)
  _lcd_board_is_board(board)
  if(board)
    # As the SDK's own libraries: the sources compile into each firmware that links them, with
    # that firmware's settings.
    add_library(${name} INTERFACE)
    add_library(LcdBoard::${name} ALIAS ${name})
    target_sources(${name} INTERFACE ${sources})
    target_include_directories(${name} INTERFACE ${includes})
    target_link_libraries(${name} INTERFACE pico_stdlib hardware_spi hardware_pwm hardware_i2c
                                            ${arg_LIBRARIES})
    target_compile_features(${name} INTERFACE cxx_std_17)
    set_property(GLOBAL APPEND PROPERTY LCD_BOARD_LIBRARY_SOURCES ${sources})
  else()
    _lcd_board_target(sdk_headers sim_sdk_headers)
    _lcd_board_host_libraries(arg_LIBRARIES "lcd_board_add_library(${name})" ${arg_LIBRARIES})
    add_library(${name} STATIC ${sources})
    add_library(LcdBoard::${name} ALIAS ${name})
    set(build_includes)
    foreach(dir IN LISTS includes)
      list(APPEND build_includes $<BUILD_INTERFACE:${dir}>)
    endforeach()
    target_include_directories(${name} PUBLIC ${build_includes}
                                              $<INSTALL_INTERFACE:include/LcdBoard>)
    target_link_libraries(${name} PUBLIC ${sdk_headers} ${arg_LIBRARIES})
    target_compile_features(${name} PUBLIC cxx_std_17)
    # The board's C library has no fortified variants, and their names would bypass the board.
    target_compile_options(${name} PRIVATE ${warnings} -U_FORTIFY_SOURCE)
  endif()
endfunction()

function(lcd_board_add_firmware name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "HOST_NAME;DESCRIPTION;VERSION;URL"
                        "SOURCES;LIBRARIES;INCLUDES")
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "lcd_board_add_firmware(${name}): no SOURCES")
  endif()
  set(libraries)
  foreach(lib IN ITEMS lcd_device lcd_keys lcd_driver paint lcd_fonts)
    _lcd_board_target(t ${lib})
    list(APPEND libraries ${t})
  endforeach()

  _lcd_board_warnings(warnings)
  _lcd_board_paths()
  _lcd_board_is_board(board)
  if(NOT board)
    _lcd_board_host_libraries(arg_LIBRARIES "lcd_board_add_firmware(${name})" ${arg_LIBRARIES})
  endif()
  list(APPEND libraries ${arg_LIBRARIES})
  if(board)
    _lcd_board_add_board_firmware()
  else()
    _lcd_board_add_host_firmware()
  endif()
endfunction()

macro(_lcd_board_add_board_firmware)
  add_executable(${name} ${arg_SOURCES})
  target_include_directories(${name} PRIVATE ${arg_INCLUDES})
  target_link_libraries(${name} PRIVATE ${libraries})
  # Warnings apply to the firmware's and the board libraries' sources only: the SDK's compile into
  # the same target with its own settings.
  get_property(library_sources GLOBAL PROPERTY LCD_BOARD_LIBRARY_SOURCES)
  set_source_files_properties(${arg_SOURCES} PROPERTIES COMPILE_OPTIONS "${warnings}")
  set_source_files_properties(${library_sources} TARGET_DIRECTORY ${name}
                              PROPERTIES COMPILE_OPTIONS "${warnings}")
  pico_enable_stdio_usb(${name} 1)
  pico_enable_stdio_uart(${name} 1)

  # What picotool info shows.
  pico_set_program_name(${name} ${name})
  if(arg_DESCRIPTION)
    pico_set_program_description(${name} "${arg_DESCRIPTION}")
  endif()
  if(arg_VERSION)
    pico_set_program_version(${name} "${arg_VERSION}")
  elseif(PROJECT_VERSION)
    pico_set_program_version(${name} "${PROJECT_VERSION}")
  endif()
  if(arg_URL)
    pico_set_program_url(${name} "${arg_URL}")
  endif()
  pico_add_extra_outputs(${name})

  # Where the flash and RAM go, from the ELF and its map, after every link.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_custom_command(
    TARGET ${name} POST_BUILD
    COMMAND Python3::Interpreter ${_LCD_BOARD_TOOLS_DIR}/footprint/footprint.py
            $<TARGET_FILE:${name}> --board ${PICO_BOARD}
    VERBATIM)
endmacro()

macro(_lcd_board_add_host_firmware)
  _lcd_board_target(sdk sim_sdk)
  _lcd_board_target(runner lcdsim_core)
  set(exe ${name})
  if(arg_HOST_NAME)
    set(exe ${arg_HOST_NAME})
  endif()

  # 1. The firmware's objects and what it takes from its libraries, linked into one relocatable
  #    object (the linker's own -r: CMake works out the libraries, archives give only the members
  #    used, as in a normal link).
  set(raw ${name}_firmware_objects)
  add_executable(${raw} ${arg_SOURCES})
  target_include_directories(${raw} PRIVATE ${arg_INCLUDES})
  target_link_libraries(${raw} PRIVATE ${libraries})
  target_compile_options(${raw} PRIVATE ${warnings} -U_FORTIFY_SOURCE)
  # After the caller's CMAKE_EXE_LINKER_FLAGS: a partial link keeps every section (it is no
  # program yet) and is no position-independent executable.
  target_link_options(${raw} PRIVATE -r -nostdlib -no-pie -Wl,--no-gc-sections)
  set_target_properties(${raw} PROPERTIES OUTPUT_NAME ${name}-unrenamed SUFFIX .o
                                          RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

  # 2. Its main and C library calls renamed to the simulated board's, then checked: a call the
  #    board does not route (fprintf, realloc, ...) fails the build here, naming it.
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${name}-firmware.o)
  # The C library calls that the simulated board provides: NAME becomes sim_NAME. putc and getc
  # are here because glibc's optimised putchar and getchar are putc(c, stdout) and getc(stdin).
  # A failed assert is the board's panic.
  set(renames --redefine-sym main=firmware_main --redefine-sym __assert_fail=sim___assert_fail)
  foreach(call IN ITEMS printf puts putchar putc getchar getc malloc calloc free exit)
    list(APPEND renames --redefine-sym ${call}=sim_${call})
  endforeach()
  # 3. Every name it defines made local but its entry and the board libraries' API, so that none
  #    of them can stand in for a host library's inside lcdsim.
  set(board_archives)
  foreach(lib IN ITEMS lcd_device lcd_keys lcd_driver paint lcd_fonts)
    _lcd_board_target(t ${lib})
    list(APPEND board_archives $<TARGET_FILE:${t}>)
  endforeach()
  list(JOIN board_archives "|" board_archives)
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${CMAKE_OBJCOPY} ${renames} $<TARGET_FILE:${raw}> ${object}.tmp
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJCOPY=${CMAKE_OBJCOPY} -DOBJECT=${object}.tmp
            "-DKEEP_FROM=${board_archives}" -P ${_LCD_BOARD_MODULE_DIR}/isolate_firmware.cmake
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJECT=${object}.tmp
            -DSDK_ARCHIVE=$<TARGET_FILE:${sdk}> -P ${_LCD_BOARD_MODULE_DIR}/check_host_libc.cmake
    COMMAND ${CMAKE_COMMAND} -E rename ${object}.tmp ${object}
    DEPENDS ${raw} ${sdk} ${_LCD_BOARD_MODULE_DIR}/check_host_libc.cmake
            ${_LCD_BOARD_MODULE_DIR}/isolate_firmware.cmake
    COMMENT "Routing ${name}'s C library calls to the simulated board"
    VERBATIM)

  # 4. The firmware as a library (tests link it) and lcdsim running it.
  set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  add_library(${name}_firmware STATIC ${object})
  set_target_properties(${name}_firmware PROPERTIES LINKER_LANGUAGE CXX)
  target_include_directories(${name}_firmware
                             INTERFACE $<TARGET_PROPERTY:${raw},INCLUDE_DIRECTORIES>)
  target_link_libraries(${name}_firmware INTERFACE ${sdk})

  add_executable(${exe} ${_LCD_BOARD_RUNNER_MAIN})
  target_link_libraries(${exe} PRIVATE ${name}_firmware ${runner})
  # Its --version, window title and report.json name the app as picotool info does on the board,
  # under the executable's name: VERSION, else the calling project's version.
  set(version "${PROJECT_VERSION}")
  if(NOT "${arg_VERSION}" STREQUAL "")
    set(version "${arg_VERSION}")
  endif()
  string(REPLACE "\\" "\\\\" version "${version}")
  string(REPLACE "\"" "\\\"" version "${version}")
  target_compile_definitions(${exe} PRIVATE "LCD_BOARD_APP_NAME=\"${exe}\""
                                            "LCD_BOARD_APP_VERSION=\"${version}\"")
  # For lcd_board_add_scenario: the lcdsim that runs this firmware.
  set_target_properties(${name}_firmware PROPERTIES LCD_BOARD_RUNNER ${exe})
endmacro()

function(lcd_board_add_scenario name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FIRMWARE;SCRIPT;UNTIL;EXPECT_PNG;WORKING_DIRECTORY;ELF"
                        "EXPECT_TEXT;FAIL_TEXT")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "lcd_board_add_scenario(${name}): unknown arguments "
                        "${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_FIRMWARE)
    message(FATAL_ERROR "lcd_board_add_scenario(${name}): no FIRMWARE")
  endif()
  _lcd_board_is_board(board)
  if(board)
    return()  # scenarios run under lcdsim, in the host build
  endif()
  if(NOT TARGET ${arg_FIRMWARE}_firmware)
    message(FATAL_ERROR "lcd_board_add_scenario(${name}): ${arg_FIRMWARE} is no firmware made "
                        "by lcd_board_add_firmware (before this call)")
  endif()
  get_target_property(exe ${arg_FIRMWARE}_firmware LCD_BOARD_RUNNER)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(arg_WORKING_DIRECTORY)
    cmake_path(ABSOLUTE_PATH arg_WORKING_DIRECTORY NORMALIZE OUTPUT_VARIABLE dir)
  endif()
  set(args --out ${CMAKE_CURRENT_BINARY_DIR}/${name}.out)
  if(arg_ELF)
    cmake_path(ABSOLUTE_PATH arg_ELF BASE_DIRECTORY ${dir} NORMALIZE)
    list(PREPEND args --elf ${arg_ELF})
  endif()
  if(DEFINED arg_UNTIL)
    list(APPEND args --until ${arg_UNTIL})
  endif()
  if(arg_SCRIPT)
    cmake_path(ABSOLUTE_PATH arg_SCRIPT BASE_DIRECTORY ${dir} NORMALIZE)
    list(APPEND args --keys ${arg_SCRIPT})
  endif()
  foreach(text IN LISTS arg_EXPECT_TEXT)
    list(APPEND args --expect-text ${text})
  endforeach()
  foreach(text IN LISTS arg_FAIL_TEXT)
    list(APPEND args --fail-text ${text})
  endforeach()
  if(arg_EXPECT_PNG)
    cmake_path(ABSOLUTE_PATH arg_EXPECT_PNG BASE_DIRECTORY ${dir} NORMALIZE)
    list(APPEND args --expect-png ${arg_EXPECT_PNG})
  endif()
  add_test(NAME ${name} COMMAND ${exe} ${args} WORKING_DIRECTORY ${dir})
endfunction()
