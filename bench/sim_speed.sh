#!/bin/bash
# How fast lcdsim runs and how much memory a long run takes.
#
#   bench/sim_speed.sh [LCDSIM]          speeds (default LCDSIM: build/default/lcdsim)
#   bench/sim_speed.sh [LCDSIM] --rss    also the peak resident size of one hour of key test
#   bench/sim_speed.sh [LCDSIM] --day    ... and of 24 hours (takes as long as 24 runs of 1 h)
#
# The snake example (build/default/examples/snake/snake, beside LCDSIM's build) is measured the
# same way when it is built: 60 s of play steered round a square, a new game every 28.8 s, less
# its first 10 s; with --rss, its peak resident size after 10 minutes and after 1 hour.
# Speeds are simulated time over wall time, each run timed alone, best of three: the 12 s demo
# with --out (PNGs and report.json), and 48 s of key test alone (a --until 60 run less a
# --until 12 run). The long runs press every key in turn: each key for 0.5 s, one a second.
set -euo pipefail

lcdsim=build/default/lcdsim
rss=0
for arg in "$@"; do
  case $arg in
    --rss) rss=1 ;;
    --day) rss=2 ;;
    *) lcdsim=$arg ;;
  esac
done
[ -x "$lcdsim" ] || { echo "sim_speed.sh: no lcdsim at $lcdsim (build it first)" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Best wall time of three runs of lcdsim with the given options, in ns.
best_ns() {
  local best=0 start end
  for _ in 1 2 3; do
    start=$(date +%s%N)
    "$lcdsim" "$@" > /dev/null 2>&1
    end=$(date +%s%N)
    if [ "$best" = 0 ] || [ $((end - start)) -lt "$best" ]; then best=$((end - start)); fi
  done
  echo "$best"
}

ratio() {  # simulated seconds, wall ns
  awk -v s="$1" -v ns="$2" 'BEGIN { printf "%8.3f s wall  %6.0fx real time\n", ns / 1e9, s * 1e9 / ns }'
}

demo_out=$(best_ns --until 12 --out "$tmp/out")
demo=$(best_ns --until 12)
long=$(best_ns --until 60)
printf '12 s demo with --out:     '; ratio 12 "$demo_out"
printf 'key test alone (48 s):    '; ratio 48 $((long - demo))

# A key script pressing every key in turn from 12 s to the end.
keys() {
  awk -v end="$1" 'BEGIN {
    split("A B X Y up down left right select start L R", k, " ")
    for (t = 12; t < end; t++) printf "%d press %s\n%d.5 release %s\n", t, k[(t - 12) % 12 + 1], t, k[(t - 12) % 12 + 1]
  }'
}
peak() {  # seconds: the peak resident size of that long a run, in MiB
  keys "$1" > "$tmp/keys.txt"
  /usr/bin/time -f %M "$lcdsim" --until "$1" --keys "$tmp/keys.txt" --out "$tmp/long" \
    > /dev/null 2> "$tmp/time.txt"
  awk '{ v = $1 } END { printf "%.1f MiB\n", v / 1024 }' "$tmp/time.txt"
}
if [ "$rss" -ge 1 ]; then printf 'peak RSS, 1 h of keys:    '; peak 3600; fi
if [ "$rss" -ge 2 ]; then printf 'peak RSS, 24 h of keys:   '; peak 86400; fi

# The snake, steered round a 10-cell square (a turn every 10 ticks of 120 ms), a new game every
# 28.8 s (six rounds) so that a collision never leaves it idle.
snake=$(dirname "$lcdsim")/examples/snake/snake
snake_keys() {
  awk -v end="$1" 'BEGIN {
    split("down left up right", d, " ")
    for (i = 0; 1 + 1.2 * i < end; i++) {
      t = 1 + 1.2 * i
      printf "%.1f press %s\n%.1f release %s\n", t, d[i % 4 + 1], t + 0.05, d[i % 4 + 1]
    }
    # Half a turn before a "down", so each game runs the same square.
    for (t = 29.2; t < end; t += 28.8) printf "%.1f press start\n%.2f release start\n", t, t + 0.05
  }'
}
if [ -x "$snake" ]; then
  snake_keys 3600 > "$tmp/snake.txt"
  snake_best_ns() {  # until
    local best=0 start end
    for _ in 1 2 3; do
      start=$(date +%s%N)
      "$snake" --until "$1" --keys "$tmp/snake.txt" > /dev/null 2>&1
      end=$(date +%s%N)
      if [ "$best" = 0 ] || [ $((end - start)) -lt "$best" ]; then best=$((end - start)); fi
    done
    echo "$best"
  }
  s10=$(snake_best_ns 10)
  s70=$(snake_best_ns 70)
  printf 'snake, steady (60 s):     '; ratio 60 $((s70 - s10))
  if [ "$rss" -ge 1 ]; then
    for until in 600 3600; do
      /usr/bin/time -f %M "$snake" --until "$until" --keys "$tmp/snake.txt" > /dev/null \
        2> "$tmp/time.txt"
      printf 'snake peak RSS, %4d s:   ' "$until"
      awk '{ v = $1 } END { printf "%.1f MiB\n", v / 1024 }' "$tmp/time.txt"
    done
  fi
fi
