#!/bin/bash
# Instructions of the 12 s demo with --out, all threads, under callgrind (exact on one machine),
# and how many of them go to the PNGs and to the snapshots of the glass they are made from.
#
#   bench/output_instructions.sh [LCDSIM]     (default LCDSIM: build/default/lcdsim)
#
# Prints "total N", "png_encoding N (P %)" and "snapshots N (P %)". Needs valgrind.
set -euo pipefail

lcdsim=${1:-build/default/lcdsim}
[ -x "$lcdsim" ] || { echo "output_instructions.sh: no lcdsim at $lcdsim (build it first)" >&2; exit 2; }
lcdsim=$(cd "$(dirname "$lcdsim")" && pwd)/$(basename "$lcdsim")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# callgrind_annotate names a source under the current folder by a shorter path, and then counts
# a function under both names: from an empty folder each has one.
cd "$work"

if ! valgrind --tool=callgrind --trace-children=no --callgrind-out-file="$work/callgrind.out" \
  "$lcdsim" --until 12 --out "$work/out" >/dev/null 2>"$work/log"; then
  cat "$work/log" >&2
  exit 1
fi
callgrind_annotate --inclusive=yes --auto=no "$work/callgrind.out" >"$work/annotated"
awk '
  function count(s) { gsub(",", "", s); return s + 0 }
  /PROGRAM TOTALS/ && !total { total = count($1) }
  /hostio::encode_png/ && !png { png = count($1) }
  /sim::snapshot\(sim::Panel const&\)/ && !snap { snap = count($1) }
  END {
    printf "total %d\n", total
    printf "png_encoding %d (%.1f %%)\n", png, 100 * png / total
    printf "snapshots %d (%.1f %%)\n", snap, 100 * snap / total
  }' "$work/annotated"
