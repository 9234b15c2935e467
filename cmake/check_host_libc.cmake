# Fails when the firmware's host object calls anything outside the simulated board: every call it
# leaves undefined must be the simulated SDK's (the names SDK_ARCHIVE defines, the board's console,
# heap, exit and assert among them), a C library call of the kind the board's own C library offers
# without reaching the host (memory and strings, formatting into a buffer, conversions, maths,
# sorting), or the C++ runtime, iostreams, files, threads and host clocks excepted. Run as:
#   cmake -DNM=nm -DOBJECT=firmware.o [-DSDK_ARCHIVE=libsim_sdk.a] -P this file
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} -u --format=posix ${OBJECT} OUTPUT_VARIABLE undefined
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} -u ${OBJECT} failed")
endif()
set(sdk_names)
if(SDK_ARCHIVE)
  execute_process(COMMAND ${NM} --defined-only --extern-only --format=posix ${SDK_ARCHIVE}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} --defined-only ${SDK_ARCHIVE} failed")
  endif()
  string(REGEX MATCHALL "(^|\n)[^ \n]+ [TDBRVW] " sdk_names "${listing}")
  list(TRANSFORM sdk_names REPLACE "^\n?([^ ]+) .*$" "\\1")
endif()

# The board's C library: calls that neither print, read, allocate, touch files nor read a clock.
set(math "sin|cos|tan|asin|acos|atan|atan2|sinh|cosh|tanh|exp|exp2|expm1|log|log2|log10|log1p")
string(APPEND math "|pow|sqrt|cbrt|hypot|floor|ceil|round|lround|llround|trunc|rint|lrint")
string(APPEND math "|nearbyint|fmod|remainder|modf|frexp|ldexp|scalbn|fabs|fmin|fmax|fdim|fma")
string(APPEND math "|copysign|nan|erf|erfc|tgamma|lgamma")
set(c_library
    "mem(cpy|move|set|cmp|chr)"
    "str(len|nlen|cpy|ncpy|cat|ncat|cmp|ncmp|chr|rchr|str|spn|cspn|pbrk|tok|tok_r|coll|xfrm)"
    "ato(i|l|ll|f)" "strto(l|ll|ul|ull|d|f|ld)" "abs|labs|llabs|div|ldiv|lldiv"
    "v?sn?printf" "(__isoc99_|__isoc23_)?sscanf"
    "(${math})[fl]?" "__(${math})[fl]?_finite"
    "qsort|bsearch|rand|srand|setjmp|_setjmp|__sigsetjmp|longjmp|_longjmp"
    "__ctype_b_loc|__ctype_tolower_loc|__ctype_toupper_loc|tolower|toupper|__errno_location"
    "__stack_chk_fail|stdin|stdout|stderr"
    # What the compiler's instrumentation calls: sanitizers, coverage, profiling.
    "__(asan|ubsan|lsan|tsan|msan|sanitizer|sancov)_[A-Za-z0-9_]+|__gcov_[a-z_]+"
    "__llvm_[a-z_]+|__cyg_profile_func_(enter|exit)|__fentry__|mcount|__stack_chk_guard"
    # The C++ runtime: exceptions, guards, unwinding.
    "__cxa_[a-z_]+|__gxx_personality_v0|_Unwind_Resume|__dso_handle|__tls_get_addr"
    "_GLOBAL_OFFSET_TABLE_")
# C++ names are allowed but for what reaches the host: streams, files, threads, clocks.
set(cpp_host
    "St4cout|St4cerr|St4clog|St3cin|St5wcout|NSo|NSi|NSt8ios_base|St16__ostream_insert"
    "|basic_ostream|basic_istream|basic_ofstream|basic_ifstream|basic_fstream|basic_filebuf"
    "|NSt6chrono3_V212system_clock|NSt6chrono3_V212steady_clock|NSt6thread|this_thread"
    "|random_device|filesystem|NSt13basic_filebuf|St7getline")
list(JOIN cpp_host "" cpp_host)

# The same list demangled, line for line, for the message.
execute_process(COMMAND ${NM} -u -C --format=posix ${OBJECT} OUTPUT_VARIABLE readable
                RESULT_VARIABLE status)
string(REGEX MATCHALL "[^\n]+ U" lines "${undefined}")
string(REGEX MATCHALL "[^\n]+ U" readable_lines "${readable}")
list(LENGTH lines count)
list(LENGTH readable_lines readable_count)
set(escapes)
set(index -1)
foreach(line IN LISTS lines)
  math(EXPR index "${index} + 1")
  string(REGEX REPLACE " U$" "" name "${line}")
  set(shown ${name})
  if(status EQUAL 0 AND readable_count EQUAL count)
    list(GET readable_lines ${index} shown)
    string(REGEX REPLACE " U$" "" shown "${shown}")
  endif()
  if(name IN_LIST sdk_names)
    continue()
  endif()
  # One pattern at a time: CMake's regular expressions are small.
  set(offered FALSE)
  foreach(pattern IN LISTS c_library)
    if(name MATCHES "^(${pattern})$")
      set(offered TRUE)
      break()
    endif()
  endforeach()
  if(offered)
    continue()
  endif()
  if(name MATCHES "^_Z" AND NOT name MATCHES "^_Z.*(${cpp_host})")
    continue()
  endif()
  list(APPEND escapes "${shown}")
endforeach()
if(escapes)
  list(REMOVE_DUPLICATES escapes)
  list(JOIN escapes ", " escapes)
  message(FATAL_ERROR "The firmware's host build calls what the simulated board does not offer: "
                      "${escapes}. These would reach the host past the board (its console, heap, "
                      "files or clock) or are no SDK call lcdsim has. The board's console takes "
                      "printf, puts, putchar and getchar; its heap malloc, calloc and free; exit "
                      "and assert end the run.")
endif()
