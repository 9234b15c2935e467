// The C library's console, heap and exit for the firmware's host build (see sim_libc.h).
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>

#include "host_printf.h"
#include "sdk_board.h"

#include "sim_libc.h"

using sim::sdk::Call;

namespace {

// A long printf looks for a stop (a signal) once per this many bytes, as a call that moves time
// would.
constexpr std::uint64_t kStopCheckBytes = std::uint64_t{1} << 20;

}  // namespace

int sim_printf(const char *format, ...) {
  if (format == nullptr) sim::end_run(sim::Panic{"printf: null format"});
  // The whole printf is one call: formatting a long result takes real time, which is the
  // board's, not the firmware's own code stalling.
  Call call;
  sim::Console &console = call.board().console();
  std::uint64_t since_check = 0;
  const std::function<void(std::string_view)> sink = [&](std::string_view piece) {
    console.print(piece);
    since_check += piece.size();
    if (since_check >= kStopCheckBytes) {
      since_check = 0;
      const sim::Handover *handover = sim::Handover::current();
      if (handover != nullptr && handover->stop_requested()) sim::end_run(sim::RunStopped{});
    }
  };
  va_list args;
  va_start(args, format);
  struct End {
    va_list &args;
    ~End() { va_end(args); }
  } end{args};
  const int n = sim::sdk::format_in_pieces(sink, sim::sdk::kPrintPiece, format, args);
  call.write_cost();
  return n;
}

int sim_puts(const char *s) {
  if (s == nullptr) sim::end_run(sim::Panic{"puts: null string"});
  Call call;
  sim::Console &console = call.board().console();
  const std::size_t n = std::strlen(s);
  // A line that fits a piece goes as one, so that a dropped one is told whole with its newline.
  if (n < sim::sdk::kPrintPiece) {
    char line[sim::sdk::kPrintPiece];
    std::memcpy(line, s, n);
    line[n] = '\n';
    console.print(std::string_view(line, n + 1));
  } else {
    console.print(std::string_view(s, n));
    console.print("\n");
  }
  call.write_cost();
  return static_cast<int>(n + 1);
}

int sim_putchar(int c) {
  const char byte = static_cast<char>(static_cast<unsigned char>(c));
  Call call;
  call.board().console().print(std::string_view(&byte, 1));
  call.write_cost();
  return static_cast<unsigned char>(c);
}

int sim_putc(int c, FILE *stream) {
  // On the board stdout and stderr both reach the SDK's console; there are no files.
  if (stream != stdout && stream != stderr)
    sim::end_run(sim::Panic{"putc: a stream the board has not"});
  return sim_putchar(c);
}

int sim_getchar(void) {
  Call call;
  // The board's getchar waits for ever; the run's end stops it.
  return call.board().console_getchar(sim::kNever);
}

int sim_getc(FILE *stream) {
  if (stream != stdin) sim::end_run(sim::Panic{"getc: a stream the board has not"});
  return sim_getchar();
}

void *sim_malloc(size_t size) {
  Call call;
  void *p = call.board().heap().allocate(size);
  call.write_cost();
  return p;
}

void *sim_calloc(size_t count, size_t size) {
  Call call;
  void *p = call.board().heap().allocate_zeroed(count, size);
  call.write_cost();
  return p;
}

void sim_free(void *p) {
  Call call;
  call.board().heap().release(p);
  call.write_cost();
}

void sim_exit(int status) {
  sim::end_run(sim::ProgramExit{status});
}
