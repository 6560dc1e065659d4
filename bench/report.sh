#!/usr/bin/env bash
# Runs the benchmark binary with repetitions, prints the medians as Markdown tables (time
# per sample and ratio to the floor, per case, entry and block size) and draws time per
# sample against block size for each case.
#   bench/report.sh [BUILD_DIR [PNG]]     defaults: build, docs/bench-blocks.png
# REPETITIONS and MIN_TIME (seconds) tune the run; CPU pins it to one core with taskset.
# The repetitions of all cases run in random order, so that a burst of load from elsewhere
# costs each case at most one of them.
set -euo pipefail
build=${1:-build}
png=${2:-docs/bench-blocks.png}
csv=$(mktemp)
data=$(mktemp)
trap 'rm -f "$csv" "$data"' EXIT

pin=()
[ -n "${CPU:-}" ] && pin=(taskset -c "$CPU")
log=$(mktemp)
controls=$(mktemp)
trap 'rm -f "$csv" "$data" "$log" "$controls"' EXIT
run() {  # output file, then benchmark options
  local out=$1
  shift
  "${pin[@]}" "$build/bench/zem_bench" --benchmark_repetitions="${REPETITIONS:-5}" \
    --benchmark_min_time="${MIN_TIME:-0.2}" --benchmark_report_aggregates_only=true \
    --benchmark_out="$out" --benchmark_out_format=csv "$@" >"$log" 2>&1 || { cat "$log"; exit 1; }
}
run "$csv" --benchmark_filter=process --benchmark_enable_random_interleaving=true
run "$controls" --benchmark_filter=-process

# The processing cases' medians: case entry block ns_per_sample floor_ratio.
awk -F, '/_median"/ && /process/ {
  name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
  split(name, part, "/"); print part[1], part[2], part[3], $NF, $(NF-1)
}' "$csv" | awk 'BEGIN { n = split("Floor FourPoleSine FourPoleSweepOff TwoPoleTriangle FastestSweep", c)
                       for (i = 1; i <= n; i++) rank[c[i]] = i }
                 { print rank[$1], $0 }' | sort -k1,1n -k3,3 -k4,4n | cut -d' ' -f2- >"$data"

table() {  # entry, column (4 ns per sample, 5 ratio), format
  awk -v entry="$1" -v column="$2" -v format="$3" '
    $2 == entry { value[$1, $3] = $column; if (!($1 in seen)) { seen[$1]; order[n++] = $1 }
                  if (!($3 in known)) { known[$3]; blocks[m++] = $3 } }
    END {
      line = "| case |"; rule = "|---|"
      for (j = 0; j < m; j++) { line = line " " blocks[j] " |"; rule = rule "---:|" }
      print line; print rule
      for (i = 0; i < n; i++) {
        line = "| " order[i] " |"
        for (j = 0; j < m; j++) line = line " " sprintf(format, value[order[i], blocks[j]]) " |"
        print line
      }
    }' "$data"
}

for entry in processReplacing process; do
  echo "ns per sample, $entry, by block size:"
  echo
  table "$entry" 4 "%.2f"
  echo
  echo "ratio to the floor, $entry, by block size:"
  echo
  table "$entry" 5 "%.2f"
  echo
done

echo "control calls, ns per call (median):"
echo
echo "| call | ns |"
echo "|---|---:|"
awk -F, '/_median"/ {
  name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); printf "| %s | %.1f |\n", name, $3
}' "$controls"
echo

mkdir -p "$(dirname "$png")"
cases=$(awk '{print $1}' "$data" | awk '!seen[$0]++')
# One colour per case; processReplacing solid, process dashed.
plots=""
colour=0
for c in $cases; do
  colour=$((colour + 1))
  for entry in processReplacing process; do
    dash=1
    [ "$entry" = process ] && dash=2
    plots="$plots '< awk -v c=$c -v e=$entry \"\\\$1 == c && \\\$2 == e {print \\\$3, \\\$4}\" $data'"
    plots="$plots using 1:2 with linespoints lc $colour dt $dash pt $colour title '$c, $entry',"
  done
done
gnuplot <<GNUPLOT
set terminal pngcairo size 1000,560 font ",11"
set output '$png'
set title 'ZEM1\_03: time per sample against block size, beside the floor of its arithmetic'
set xlabel 'block size (samples per processing call)'
set ylabel 'ns per sample'
set logscale x 2
set logscale y 2
set xtics (1, 16, 64, 512, 4096)
set xrange [0.8:5000]
set grid
set key outside right top font ',10'
plot ${plots%,}
GNUPLOT
echo "plot: $png"
