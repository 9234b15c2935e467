// The C library's console, heap and exit for the firmware's host build (see sim_libc.h).
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#include "sdk_board.h"

#include "sim_libc.h"

using sim::sdk::Call;

int sim_printf(const char *format, ...) {
  if (format == nullptr) sim::end_run(sim::Panic{"printf: null format"});
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return n;
  }
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  text.resize(static_cast<std::size_t>(n));
  Call call;
  call.board().console().write(text);
  return n;
}

int sim_puts(const char *s) {
  // One write, so a dropped line is noted whole with its newline.
  if (s == nullptr) sim::end_run(sim::Panic{"puts: null string"});
  std::string line(s);
  line += '\n';
  Call call;
  call.board().console().write(line);
  return static_cast<int>(line.size());
}

int sim_putchar(int c) {
  const char byte = static_cast<char>(static_cast<unsigned char>(c));
  Call call;
  call.board().console().write(std::string_view(&byte, 1));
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
  return call.board().heap().allocate(size);
}

void *sim_calloc(size_t count, size_t size) {
  Call call;
  return call.board().heap().allocate_zeroed(count, size);
}

void sim_free(void *p) {
  Call call;
  call.board().heap().release(p);
}

void sim_exit(int status) {
  sim::end_run(sim::ProgramExit{status});
}
