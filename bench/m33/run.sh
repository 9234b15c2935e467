#!/usr/bin/env bash
# Instruction counts of the drawing workloads (bench/workloads.cpp) on the Cortex-M33 at -O2,
# under QEMU's mps2-an505 with -icount shift=0: one line per workload, "NAME instructions N
# per-pixel P". Needs arm-none-eabi-g++ with newlib and qemu-system-arm.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

arm-none-eabi-g++ -mcpu=cortex-m33 -mthumb -O2 -std=c++17 -fno-exceptions -fno-rtti \
  -Wall -Wextra -Werror -I"$root/lib/GUI" -I"$root/lib/Fonts" -I"$root/bench" \
  -I"$root/tests/support/m33" -nostartfiles --specs=nano.specs --specs=nosys.specs \
  -T"$root/tests/support/m33/link.ld" -o "$work/bench.elf" "$root/bench/m33/main.cpp" \
  "$root/tests/support/m33/boot.cpp" "$root/bench/workloads.cpp" "$root"/lib/GUI/*.cpp \
  "$root/lib/Fonts/font16.cpp" "$root/lib/Fonts/font20.cpp" -lm

timeout 600 qemu-system-arm -machine mps2-an505 -cpu cortex-m33 -icount shift=0 \
  -semihosting-config enable=on,target=native -display none -serial none -monitor none \
  -kernel "$work/bench.elf" 2>&1  # QEMU writes the semihosting console to standard error
