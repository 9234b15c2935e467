// hardware_flash in the last sector of the pico2's 4 MB flash, read back through XIP: an erase
// leaves 0xff, a program writes a page, and programming again without an erase only clears bits,
// as NOR flash does.
#include <stdio.h>
#include <string.h>

#include "hardware/flash.h"
#include "hardware/sync.h"
#include "pico/stdlib.h"

#define OFFSET (PICO_FLASH_SIZE_BYTES - FLASH_SECTOR_SIZE)

static const uint8_t *const contents = (const uint8_t *)(XIP_BASE + OFFSET);

static size_t bytes_equal_to(uint8_t value, size_t from, size_t to) {
  size_t n = 0;
  for (size_t i = from; i < to; i++) n += contents[i] == value;
  return n;
}

int main(void) {
  stdio_init_all();
  static uint8_t page[FLASH_PAGE_SIZE];
  for (size_t i = 0; i < sizeof page; i++) page[i] = (uint8_t)(i * 7 + 3);

  uint32_t ints = save_and_disable_interrupts();
  flash_range_erase(OFFSET, FLASH_SECTOR_SIZE);
  restore_interrupts(ints);
  printf("erased at 0x%x: %zu of %u bytes 0xff\n", OFFSET,
         bytes_equal_to(0xff, 0, FLASH_SECTOR_SIZE), FLASH_SECTOR_SIZE);

  ints = save_and_disable_interrupts();
  flash_range_program(OFFSET, page, sizeof page);
  restore_interrupts(ints);
  printf("programmed page 0: %s, rest erased: %zu bytes\n",
         memcmp(contents, page, sizeof page) == 0 ? "reads back" : "differs",
         bytes_equal_to(0xff, FLASH_PAGE_SIZE, FLASH_SECTOR_SIZE));

  memset(page, 0xf0, sizeof page);
  ints = save_and_disable_interrupts();
  flash_range_program(OFFSET + FLASH_PAGE_SIZE, page, sizeof page);
  restore_interrupts(ints);
  memset(page, 0x3c, sizeof page);
  ints = save_and_disable_interrupts();
  flash_range_program(OFFSET + FLASH_PAGE_SIZE, page, sizeof page);
  restore_interrupts(ints);
  printf("page 1 programmed 0xf0 then 0x3c: %zu bytes 0x30\n",
         bytes_equal_to(0x30, FLASH_PAGE_SIZE, 2 * FLASH_PAGE_SIZE));
  return 0;
}
