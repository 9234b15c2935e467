# Fails when the firmware's host objects call the C library's console, heap or exit directly:
# those calls would bypass the simulated board (a header that #undefs a redirection of
# sim/sdk/libc would do it). Run as: cmake -DNM=nm -DARCHIVE=libfirmware_host.a -P this file.
execute_process(COMMAND ${NM} -u ${ARCHIVE} OUTPUT_VARIABLE undefined RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} -u ${ARCHIVE} failed")
endif()
string(REGEX MATCHALL
       "[ \t]U _?(printf|vprintf|puts|putchar|malloc|calloc|realloc|free|exit|__printf_chk)\n"
       direct "${undefined}\n")
if(direct)
  string(REGEX REPLACE "[ \tU\n]+" " " direct "${direct}")
  string(STRIP "${direct}" direct)
  message(FATAL_ERROR "The firmware's host build calls the C library directly, past the simulated "
                      "board: ${direct}. See sim/sdk/libc.")
endif()
