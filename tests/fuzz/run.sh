#!/usr/bin/env bash
# Runs every fuzz target for a bounded time (FUZZ_SECONDS, default 60) from its seed corpus.
set -euo pipefail
BUILD=$1
SECONDS_EACH=${FUZZ_SECONDS:-60}
HERE=$(cd "$(dirname "$0")" && pwd)
status=0
for bin in "$BUILD"/bin/fuzz_*; do
  [ -x "$bin" ] || continue
  name=${bin##*/fuzz_}
  corpus=$(mktemp -d)
  [ -d "$HERE/corpus/$name" ] && cp -r "$HERE/corpus/$name/." "$corpus/"
  echo "== fuzz $name for ${SECONDS_EACH}s"
  if ! "$bin" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -max_len=65536 "$corpus" 2>"$corpus.log"; then
    tail -40 "$corpus.log"; status=1
  else
    grep -E '^(Done|#[0-9]+ *DONE)' "$corpus.log" | tail -1 || true
  fi
  rm -rf "$corpus" "$corpus.log"
done
exit $status
