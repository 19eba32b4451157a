#!/usr/bin/env bash
# merge_job: the whole job as the CRM client runs it (qdxhost merge: the engine made
# through COM, the data source filled from the sample database, one document per
# recipient, the files delivered to a folder) for every mailable contact of a sample
# database, in documents per second and peak memory; then the same letter and the same
# recipients merged by docxtemplater, for comparison.
#
#   merge_job.sh BUILD [--records N]
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$1
shift
RECORDS=10000
while [ $# -gt 0 ]; do
  case "$1" in
    --records) RECORDS=$2; shift ;;
    --records=*) RECORDS=${1#--records=} ;;
    *) echo "unknown merge_job argument: $1" >&2; exit 2 ;;
  esac
  shift
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/qdx-merge-job-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export QDX_ROOT=$WORK/root
HOST=$BUILD/bin/qdxhost
TEMPLATE="Contact Letter"

"$HOST" db init "$WORK/crm.db" --contacts "$RECORDS" >/dev/null
"$HOST" register >/dev/null

now() { date +%s.%N; }

# One core for both sides, so the figures compare like with like.
start=$(now)
taskset -c 0 /usr/bin/time -f "%M" -o "$WORK/ours.rss" \
  "$HOST" merge --db "$WORK/crm.db" --template "$TEMPLATE" --group "All Contacts" \
  --to file --out "$WORK/letters" >/dev/null
seconds=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }')
docs=$(find "$WORK/letters" -maxdepth 1 -name '*.doc' | wc -l)
peak=$(awk '{ printf "%.1f", $1 / 1024 }' "$WORK/ours.rss")
ours=$(awk -v n="$docs" -v s="$seconds" 'BEGIN { printf "%.0f", n / s }')
echo "merge_job: $RECORDS contacts, $docs documents in $seconds s: $ours docs/s, peak memory $peak MB"

dt="$HERE/../word_merge/docxtemplater"
if [ ! -d "$dt/node_modules/docxtemplater" ]; then
  (cd "$dt" && npm install --no-audit --no-fund --silent)
fi
/usr/bin/python3 "$HERE/docxtemplater_input.py" "$WORK/crm.db" "$TEMPLATE" "$WORK"
taskset -c 0 node "$dt/merge.js" "$WORK" | tee "$WORK/theirs.log"
theirs=$(sed -n 's/^DT_DOCS_PER_SEC=//p' "$WORK/theirs.log")

ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "n/a" }')
echo "merge_job docs/s: ours=$ours docxtemplater=$theirs ratio=$ratio"
