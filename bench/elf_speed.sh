#!/bin/bash
# How fast lcdsim --elf runs the demo's pico2 binary, beside the host build of the same firmware.
#
#   bench/elf_speed.sh [LCDSIM [DEMO_ELF]]
#
# Defaults: build/elf/lcdsim and build/elf/pico2/lcd_1in3_demo.elf (cmake --workflow --preset
# elf builds both). Each run timed alone, best of three: the 12 s demo with --out (PNGs and
# report.json), and 48 s of key test alone (a --until 60 run less a --until 12 run) against real
# time. A key-test pass is the twelve squares drawn and sent and the keys read: its simulated
# time is 48 s over the passes between 12 s and 60 s (report.json's window_writes / 12); under
# --elf it includes the firmware's own drawing, which the host build runs in no simulated time.
set -euo pipefail

lcdsim=${1:-build/elf/lcdsim}
elf=${2:-build/elf/pico2/lcd_1in3_demo.elf}
[ -x "$lcdsim" ] || { echo "elf_speed.sh: no lcdsim at $lcdsim (build it first)" >&2; exit 2; }
[ -f "$elf" ] || { echo "elf_speed.sh: no demo ELF at $elf (build it first)" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Best wall time of three runs of lcdsim with the given options, in ns.
best_ns() {
  local best=0 start end
  for _ in 1 2 3; do
    start=$(date +%s%N)
    "$lcdsim" "$@" > /dev/null 2> "$tmp/stderr" || {
      echo "elf_speed.sh: lcdsim $* failed:" >&2
      cat "$tmp/stderr" >&2
      exit 1
    }
    end=$(date +%s%N)
    if [ "$best" = 0 ] || [ $((end - start)) -lt "$best" ]; then best=$((end - start)); fi
  done
  echo "$best"
}

ratio() {  # simulated seconds, wall ns
  awk -v s="$1" -v ns="$2" 'BEGIN { printf "%8.3f s wall  %7.1fx real time", ns / 1e9, s * 1e9 / ns }'
}

window_writes() {  # report.json
  sed -n 's/^ *"window_writes": \([0-9]*\),*$/\1/p' "$1"
}

pass_ms() {  # window writes at 12 s, at 60 s
  awk -v a="$1" -v b="$2" 'BEGIN { if (b > a) printf "%7.2f ms a pass (%d passes)", 48000 / ((b - a) / 12), (b - a) / 12; else printf "no passes" }'
}

for mode in host elf; do
  run=()
  [ "$mode" = elf ] && run=(--elf "$elf")
  demo_out=$(best_ns "${run[@]}" --until 12 --out "$tmp/$mode-12")
  demo=$(best_ns "${run[@]}" --until 12)
  long=$(best_ns "${run[@]}" --until 60 --out "$tmp/$mode-60")
  printf '%-4s 12 s demo with --out:    ' "$mode"; ratio 12 "$demo_out"; echo
  printf '%-4s key test alone (48 s):   ' "$mode"; ratio 48 $((long - demo))
  printf '  %s\n' "$(pass_ms "$(window_writes "$tmp/$mode-12/report.json")" \
    "$(window_writes "$tmp/$mode-60/report.json")")"
done
