#!/usr/bin/env bash
# Instruction counts of the drawing workloads (bench/workloads.cpp) on x86-64 at -O2, under
# callgrind: one line per workload, "NAME instructions N per-pixel P", N for one call after a
# warm-up call. Needs a C++17 compiler (CXX, default c++) and valgrind.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"${CXX:-c++}" -std=c++17 -O2 -I"$root/lib/GUI" -I"$root/lib/Fonts" -o "$work/counts" \
  "$root/bench/count_main.cpp" "$root/bench/workloads.cpp" "$root"/lib/GUI/*.cpp \
  "$root/lib/Fonts/font16.cpp" "$root/lib/Fonts/font20.cpp"

"$work/counts" --list | while read -r name pixels; do
  if ! valgrind --tool=callgrind --collect-atstart=no --toggle-collect=bench_measured_run \
    --callgrind-out-file="$work/callgrind.out" "$work/counts" "$name" >"$work/log" 2>&1; then
    cat "$work/log" >&2
    exit 1
  fi
  awk -v name="$name" -v pixels="$pixels" '$1 == "summary:" {
    printf "%s instructions %d per-pixel %.2f\n", name, $2, $2 / pixels }' "$work/callgrind.out"
done
