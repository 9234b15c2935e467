# Fails when the firmware's host object still calls the C library's console, heap or exit, or
# any other call that would go past the simulated board to the host (fprintf, realloc, the
# fortified printf, ...). Run as: cmake -DNM=nm -DOBJECT=firmware.o -P this file.
execute_process(COMMAND ${NM} -u ${OBJECT} OUTPUT_VARIABLE undefined RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} -u ${OBJECT} failed")
endif()
string(REGEX MATCHALL
       "[ \t]U _?(printf|vprintf|puts|putchar|putc|_IO_putc|getchar|getc|_IO_getc|fgetc|fgets|scanf|fputc|fputs|fwrite|fprintf|vfprintf|malloc|calloc|realloc|free|exit|__printf_chk|__fprintf_chk|__vprintf_chk)\n"
       direct "${undefined}\n")
if(direct)
  string(REGEX REPLACE "[ \tU\n]+" "" direct "${direct}")
  list(REMOVE_DUPLICATES direct)
  list(JOIN direct ", " direct)
  message(FATAL_ERROR "The firmware's host build calls the C library directly, past the simulated "
                      "board: ${direct}. The board's console takes printf, puts, putchar and "
                      "getchar; its heap malloc, calloc and free; and exit ends the run.")
endif()
