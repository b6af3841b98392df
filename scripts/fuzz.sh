#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs each over its corpus in
# fuzz/corpus/<name>/ (the seeds and the inputs that once broke it): a regression run of seconds.
# FUZZ_SECONDS=N then fuzzes each target for N seconds more, adding what it finds to a copy of
# the corpus under the build folder (the checked-in corpus is left as it is).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_FUZZ:-build/fuzz}
JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${FUZZ_SECONDS:-0}
CC=${FUZZ_CC:-clang-14} CXX=${FUZZ_CXX:-clang++-14} \
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSAR_TESTS=OFF -DTESSAR_FUZZ=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target fuzz_all
# Bounded memory: an input that makes a reader allocate what an entry merely claims fails here.
LIMITS=(-rss_limit_mb=1536 -malloc_limit_mb=512 -timeout=20 -artifact_prefix="$BUILD/fuzz/")
failed=()
for dir in fuzz/corpus/*/; do
  name=$(basename "$dir")
  bin="$BUILD/fuzz/fuzz_$name"
  if [ ! -x "$bin" ]; then
    echo "no fuzz target for corpus $name" >&2
    failed+=("$name")
    continue
  fi
  if ! "$bin" "${LIMITS[@]}" -runs=0 "$dir" >"$BUILD/fuzz/$name.log" 2>&1; then
    echo "fuzz_$name failed on its corpus; see $BUILD/fuzz/$name.log" >&2
    tail -30 "$BUILD/fuzz/$name.log" >&2
    failed+=("$name")
    continue
  fi
  echo "fuzz_$name: corpus of $(ls "$dir" | wc -l) inputs ran clean"
  if [ "$FUZZ_SECONDS" -gt 0 ]; then
    work="$BUILD/fuzz/corpus-$name"
    mkdir -p "$work"
    cp -n "$dir"* "$work"/ 2>/dev/null || true
    if ! ("$bin" "${LIMITS[@]}" -max_total_time="$FUZZ_SECONDS" "$work" \
          >"$BUILD/fuzz/$name.explore.log" 2>&1); then
      echo "fuzz_$name found a fault; the input is in $BUILD/fuzz (crash-*, leak-*, timeout-*, oom-*)" >&2
      tail -30 "$BUILD/fuzz/$name.explore.log" >&2
      failed+=("$name")
    fi
  fi
done
for bin in "$BUILD"/fuzz/fuzz_*; do
  [ -d "fuzz/corpus/$(basename "$bin" | sed 's/^fuzz_//')" ] || { echo "$(basename "$bin") has no corpus" >&2; failed+=("$bin"); }
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzz: ${#failed[@]} failed: ${failed[*]}" >&2; exit 1; }
