# Fails naming each name the simulated SDK's archive defines with C++ linkage outside lcdsim's
# own namespace: every SDK call and object has C linkage (its header declares it inside
# extern "C"), so a definition with a mangled name is one a C program cannot reach, a header's
# declaration it does not match, or a call no header declares. Run as:
#   cmake -DNM=nm -DARCHIVE=libsim_sdk.a -P this file
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} --defined-only --extern-only --format=posix ${ARCHIVE}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} --defined-only ${ARCHIVE} failed")
endif()
# Strong definitions only: templates and inline functions of the C++ library come weak.
string(REGEX MATCHALL "(^|\n)_Z[^ \n]+ [TDBR] " mangled "${listing}")
list(TRANSFORM mangled REPLACE "^\n?([^ ]+) .*$" "\\1")
set(strays)
foreach(name IN LISTS mangled)
  # _ZN3sim / _ZNK3sim: a name inside namespace sim.
  if(NOT name MATCHES "^_ZNK?3sim")
    list(APPEND strays ${name})
  endif()
endforeach()
list(LENGTH mangled count)
if(strays)
  list(JOIN strays " " strays)
  message(FATAL_ERROR "Defined with C++ linkage outside namespace sim: ${strays}")
endif()
message(STATUS "C linkage: ${count} C++ definitions, all in namespace sim")
