// hardware_uart beside the SDK's stdio on the same UART: the baud the divisors give, raw bytes
// with no newline translation, the time bytes take on the wire, and a line typed in.
#include <stdio.h>
#include <string.h>

#include "hardware/uart.h"
#include "pico/stdlib.h"

// Microseconds to send n bytes, from the first write to the last stop bit.
static uint64_t time_to_send(uart_inst_t *uart, const char *bytes, size_t n) {
  uart_tx_wait_blocking(uart);
  uint64_t start = time_us_64();
  uart_write_blocking(uart, (const uint8_t *)bytes, n);
  uart_tx_wait_blocking(uart);
  return time_us_64() - start;
}

int main(void) {
  stdio_init_all();
  uart_tx_wait_blocking(uart0);
  uint baud = uart_init(uart0, 115200);
  printf("uart_init(uart0, 115200): %u baud\n", baud);
  uart_puts(uart0, "uart_puts sends \\n as it is\n");
  uart_putc_raw(uart0, '\r');
  uart_putc_raw(uart0, '\n');
  uart_putc(uart0, '!');
  uart_puts(uart0, "\r\n");

  static const char line[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
      "0123456789abcdefghijklmnopqrstuvwxyz\r\n";
  _Static_assert(sizeof line - 1 == 100, "100 bytes");
  uint64_t fast = time_to_send(uart0, line, 100);

  baud = uart_set_baudrate(uart0, 9600);
  uint64_t slow = time_to_send(uart0, "at 9600\r\n", 9);
  uart_set_baudrate(uart0, 115200);
  printf("uart_set_baudrate(uart0, 9600): %u baud\n", baud);
  printf("100 bytes at 115200: %llu ms\n", (fast + 500) / 1000);
  printf("9 bytes at 9600: %llu ms\n", (slow + 500) / 1000);

  printf("type a line\n");
  char typed[32];
  size_t n = 0;
  for (;;) {
    int c = getchar();
    if (c == '\n' || c == '\r' || n == sizeof typed - 1) break;
    typed[n++] = (char)c;
  }
  typed[n] = '\0';
  printf("got \"%s\" (%u bytes), readable: %d\n", typed, (unsigned)strlen(typed),
         uart_is_readable(uart0));
  return 0;
}
