#!/usr/bin/env bash
# The differential test (tests/paint/differential.cpp) built by arm-none-eabi-g++ for the
# Cortex-M33 at -O2, as the board builds the library, and run under QEMU's mps2-an505. Exits 0
# when every call matched, else 1 with the first mismatch on standard error. Needs
# arm-none-eabi-g++ with newlib and qemu-system-arm; fails when either is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
for tool in arm-none-eabi-g++ qemu-system-arm; do
  command -v "$tool" >/dev/null || { echo "m33 differential: $tool not found" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

arm-none-eabi-g++ -mcpu=cortex-m33 -mthumb -O2 -std=c++17 -fno-exceptions -fno-rtti \
  -Wall -Wextra -Werror -I"$root/lib/GUI" -I"$root/lib/Fonts" -I"$root/tests/paint" \
  -I"$root/tests/support/m33" -nostartfiles --specs=nano.specs --specs=nosys.specs \
  -T"$root/tests/support/m33/link.ld" -o "$work/differential.elf" \
  "$root/tests/paint/m33/main.cpp" "$root/tests/support/m33/boot.cpp" \
  "$root/tests/paint/differential.cpp" "$root/tests/paint/plain_walk.cpp" \
  "$root/tests/paint/random_calls.cpp" "$root"/lib/GUI/*.cpp -lm

# QEMU writes the semihosting console to standard error and exits with the program's status.
timeout 1200 qemu-system-arm -machine mps2-an505 -cpu cortex-m33 \
  -semihosting-config enable=on,target=native -display none -serial none -monitor none \
  -kernel "$work/differential.elf"
