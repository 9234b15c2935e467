# Makes every symbol the firmware's host object defines local to it, but its entry and the board
# libraries' own API: a firmware's function or global named like one of the host's (crc32, say)
# then cannot replace the host library's inside lcdsim. Run as:
#   cmake -DNM=nm -DOBJCOPY=objcopy -DOBJECT=firmware.o -DKEEP_FROM=a.a|b.a -P this file
# KEEP_FROM: the board libraries' archives ('|' between them), whose defined names stay global so
# that tests can call the routed driver. The entry is firmware_main.
cmake_minimum_required(VERSION 3.25)
set(keep firmware_main)
string(REPLACE "|" ";" archives "${KEEP_FROM}")
foreach(archive IN LISTS archives)
  if(archive STREQUAL "")
    continue()
  endif()
  execute_process(COMMAND ${NM} --defined-only --extern-only --format=posix ${archive}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} --defined-only ${archive} failed")
  endif()
  string(REGEX MATCHALL "(^|\n)[^ \n]+ [TDBRVW] " names "${listing}")
  foreach(name IN LISTS names)
    string(REGEX REPLACE "^\n?([^ ]+) .*$" "\\1" name "${name}")
    list(APPEND keep ${name})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES keep)
list(JOIN keep "\n" keep_text)
file(WRITE ${OBJECT}.keep "${keep_text}\n")
execute_process(COMMAND ${OBJCOPY} --keep-global-symbols=${OBJECT}.keep ${OBJECT}
                RESULT_VARIABLE status)
file(REMOVE ${OBJECT}.keep)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJCOPY} --keep-global-symbols on ${OBJECT} failed")
endif()
