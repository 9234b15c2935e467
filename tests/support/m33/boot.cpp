#include "boot.h"

#include <errno.h>
#include <stddef.h>
#include <string.h>

int main();

namespace {

const uint32_t SYS_WRITE0 = 0x04;
const uint32_t SYS_EXIT = 0x18;
const uint32_t ADP_Stopped_ApplicationExit = 0x20026;
const uint32_t ADP_Stopped_RunTimeErrorUnknown = 0x20023;

uint32_t semihost(uint32_t op, uint32_t arg) {
  register uint32_t r0 __asm__("r0") = op;
  register uint32_t r1 __asm__("r1") = arg;
  __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
  return r0;
}

}  // namespace

void m33_put(const char *text) {
  semihost(SYS_WRITE0, reinterpret_cast<uintptr_t>(text));
}

void m33_put_number(uint64_t value) {
  char digits[24];
  char *p = digits + sizeof digits;
  *--p = '\0';
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  m33_put(p);
}

void m33_finish(bool ok) {
  semihost(SYS_EXIT, ok ? ADP_Stopped_ApplicationExit : ADP_Stopped_RunTimeErrorUnknown);
  for (;;) {
  }
}

extern "C" {
// What crtbegin would give: the handle under which static destructors are registered (they
// never run: the program ends through semihosting).
void *__dso_handle = nullptr;

// There is no entropy source on this machine; libstdc++'s random_device, linked in beside the
// random engines, asks for one.
int getentropy(void * /*buffer*/, size_t /*length*/) {
  errno = ENOSYS;
  return -1;
}
}

// Start-up: QEMU has loaded the image, so only .bss needs clearing; then the C++ constructors.
extern "C" {
extern uint32_t __bss_start[], __bss_end[], __stack_top[];
extern void (*__init_array_start[])(), (*__init_array_end[])();

[[noreturn]] void reset_handler() {
  memset(__bss_start, 0, static_cast<size_t>(__bss_end - __bss_start) * sizeof(uint32_t));
  for (void (**f)() = __init_array_start; f != __init_array_end; f++) (*f)();
  m33_finish(main() == 0);
}

// Any fault, an unaligned access the core refuses among them, ends the run as failed.
[[noreturn]] void fault_handler() {
  m33_put("fault\n");
  m33_finish(false);
}

__attribute__((section(".vectors"), used)) void *const vectors[16] = {
    __stack_top,
    reinterpret_cast<void *>(reset_handler),
    reinterpret_cast<void *>(fault_handler),  // NMI
    reinterpret_cast<void *>(fault_handler),  // HardFault
    reinterpret_cast<void *>(fault_handler),  // MemManage
    reinterpret_cast<void *>(fault_handler),  // BusFault
    reinterpret_cast<void *>(fault_handler),  // UsageFault
    reinterpret_cast<void *>(fault_handler),  // SecureFault
};
}
