#!/usr/bin/env bash
# Runs every benchmark of a Release bench build one after another (each alone, so they do not
# disturb each other), keeps each one's JSON report and log under BUILD/results, and checks the
# figures against bench/goals.txt. Exits non-zero when a goal is missed or a benchmark fails.
#   scripts/run-bench.sh [BUILD]    BUILD defaults to build/bench
#   BENCH_REPETITIONS=N             repetitions of a run that sets none itself (default 3)
#   BENCH_FILTER=REGEX              only the benchmark programs whose name matches
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
results=$build/results
reps=${BENCH_REPETITIONS:-3}
mkdir -p "$results"
rm -f "$results"/*.json "$results"/*.log

mapfile -t programs < <(find "$build/bench" -type f -executable -name '*bench*' | sort)
if [ ${#programs[@]} -eq 0 ]; then
  echo "no benchmark programs under $build/bench: build them first (make bench)" >&2
  exit 2
fi
failed=0
for exe in "${programs[@]}"; do
  name=$(basename "$exe")
  if [ -n "${BENCH_FILTER:-}" ] && ! [[ $name =~ $BENCH_FILTER ]]; then continue; fi
  echo "== $name"
  # The programs' own log lines go to the log file; the console keeps the benchmark table.
  if ! "$exe" --benchmark_repetitions="$reps" --benchmark_display_aggregates_only=true \
      --benchmark_out="$results/$name.json" --benchmark_out_format=json 2>"$results/$name.log"; then
    echo "$name failed; its log: $results/$name.log" >&2
    failed=1
  fi
done
echo
echo "== goals (bench/goals.txt)"
goals=0
"$build/tools/benchgoals/tessar-bench-goals" bench/goals.txt "$results"/*.json || goals=$?
if [ $failed -ne 0 ] || [ $goals -ne 0 ]; then exit 1; fi
