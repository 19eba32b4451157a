#!/usr/bin/env bash
# Runs the benchmarks of ./build.sh bench: all of them, or the one named.
#   bench/run.sh BUILD [word|fields|view|fill|merge|mail] [--records N]
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$1
shift || true

WHICH=all
RECORDS=
while [ $# -gt 0 ]; do
  case "$1" in
    word) WHICH=word ;;
    fields) WHICH=fields ;;
    view) WHICH=view ;;
    fill) WHICH=fill ;;
    merge) WHICH=merge ;;
    mail) WHICH=mail ;;
    --records) RECORDS=$2; shift ;;
    --records=*) RECORDS=${1#--records=} ;;
    *) echo "unknown benchmark argument: $1" >&2; exit 2 ;;
  esac
  shift
done

# word_merge: our merge against docxtemplater, on the same template and data.
run_word() {
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/qdx-word-bench-XXXXXX")
  trap 'rm -rf "$work"' RETURN
  local ours theirs
  # One core for both, so the figures compare like with like.
  taskset -c 0 "$BUILD/bin/word_merge" --out "$work" --records "${RECORDS:-10000}" | tee "$work/ours.log"
  ours=$(sed -n 's/^OURS_DOCS_PER_SEC=//p' "$work/ours.log")

  local dt="$HERE/word_merge/docxtemplater"
  if [ ! -d "$dt/node_modules/docxtemplater" ]; then
    (cd "$dt" && npm install --no-audit --no-fund --silent)
  fi
  taskset -c 0 node "$dt/merge.js" "$work" | tee "$work/theirs.log"
  theirs=$(sed -n 's/^DT_DOCS_PER_SEC=//p' "$work/theirs.log")

  local ratio
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "n/a" }')
  echo "word_merge docs/s: ours=$ours docxtemplater=$theirs ratio=$ratio"
}

# word_fields: a template of 500 merge fields walked field by field (Item, Code,
# Type), as the template checks walk it; then 100,000 fields in one paragraph.
run_fields() {
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/qdx-fields-bench-XXXXXX")
  trap 'rm -rf "$work"' RETURN
  taskset -c 0 "$BUILD/bin/word_fields" --out "$work" --fields 500
  # One paragraph of 100,000 fields, opened, merged and walked: seconds, not minutes.
  taskset -c 0 "$BUILD/bin/word_fields" --out "$work" --fields 100000 --rounds 1 --one-paragraph
}

# word_view: typing into a 50-page template in the Word window (offscreen), each key
# followed by its repaint; the goal is under 16 ms a keystroke.
run_view() {
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/qdx-view-bench-XXXXXX")
  trap 'rm -rf "$work"' RETURN
  taskset -c 0 env QT_QPA_PLATFORM=offscreen "$BUILD/bin/word_view" --out "$work" --pages 50
}

# data_source_fill: the job's data source filled from a sample database (rows per
# second and peak memory); the goal is 50,000 rows per second.
run_fill() {
  taskset -c 0 "$BUILD/bin/data_source_fill" --records "${RECORDS:-100000}"
}

# merge_job: the whole job through the host, against docxtemplater on the same letter.
run_merge() {
  "$HERE/merge_job/merge_job.sh" "$BUILD" --records "${RECORDS:-10000}"
}

# mail_job: the e-mail job through the host, to the outbox and to an SMTP sink,
# against a plain smtplib loop sending the same messages.
run_mail() {
  "$HERE/mail_job/mail_job.sh" "$BUILD" ${RECORDS:+--records "$RECORDS"}
}

case "$WHICH" in
  word) run_word ;;
  fields) run_fields ;;
  view) run_view ;;
  fill) run_fill ;;
  merge) run_merge ;;
  mail) run_mail ;;
  all) run_word; run_fields; run_view; run_fill; run_merge; run_mail ;;
esac
