#!/usr/bin/env bash
# Runs the main road on the bundled sample content: packs content/ into a package folder and a
# resource server folder (which carries one file more than the package), serves the latter on
# 127.0.0.1, then runs the host program twice on a fresh user data folder: the first run copies
# the package, checks and downloads what differs, the second finds everything up to date. A third
# run enters the sample dungeon (map 3) and plays scripts/sample-battle.input, printing the battle's
# lines as they come and, last, how the battle ended.
set -euo pipefail
BUILD=${1:-build/release}
OUT=$BUILD/sample
rm -rf "$OUT" && mkdir -p "$OUT"

# The server's content: the package's plus a notice that only the server has.
cp -r content "$OUT/server-content"
printf 'Welcome to the sample resource server.\n' > "$OUT/server-content/files/notice.txt"

# The package with its settings file; the server folder with pingip.txt and the version and
# platform folders (docs/content-formats.md).
"$BUILD/tools/pack/tessar-pack" content "$OUT/package" --settings content/settings.json
"$BUILD/tools/pack/tessar-pack" "$OUT/server-content" "$OUT/server" --server

"$BUILD/tools/serve/tessar-serve" "$OUT/server" > "$OUT/serve.out" 2> "$OUT/serve.err" &
SERVER=$!
trap 'kill $SERVER 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -s "$OUT/serve.out" ] && break
  sleep 0.05
done
PORT=$(head -n 1 "$OUT/serve.out")
URL="http://127.0.0.1:$PORT"
echo "resource server: $URL (serving $OUT/server)"

for RUN in first second; do
  echo "== $RUN run"
  "$BUILD/app/tessar" --package "$OUT/package" --user-data "$OUT/userdata" --server "$URL" --seconds 6
done
echo "== log of the second run: $OUT/userdata/Log.txt"
echo "== the sample battle"
"$BUILD/app/tessar" --package "$OUT/package" --user-data "$OUT/userdata" --server "$URL" --seconds 40 \
  --battle 3 --input scripts/sample-battle.input 2>&1 >/dev/null | grep --line-buffered '\] \[battle\]' |
  grep --line-buffered -v 'state at' | sed -u 's/^\[[A-Za-z]*\] //'
echo "== log of the battle: $OUT/userdata/Log.txt"
