#!/usr/bin/env bash
# Runs the host program on the bundled sample content in a fresh user data folder.
set -euo pipefail
BUILD=${1:-build/release}
OUT=$BUILD/sample-run
rm -rf "$OUT" && mkdir -p "$OUT/userdata"
"$BUILD/app/tessar" --package content --user-data "$OUT/userdata" --seconds 3
