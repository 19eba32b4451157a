#!/usr/bin/env bash
# merge_job: the whole job as the CRM client runs it (qdxhost merge: the engine made
# through COM, the data source filled from the sample database, one document per
# recipient, the files delivered to a folder) for every mailable contact of a sample
# database, in documents per second and peak memory; the same letter and the same
# recipients merged by docxtemplater, for comparison; the job again with --history;
# the peak memory of a job a tenth the size (at least 1,000 contacts); one letter
# from a template of 500 merge fields; and one letter natively, over HTTP through the
# web server stand-in the host starts for the job, and over HTTP to a server already
# running, as a deployment has it, to the first mailable contact.
#
# Both sides are timed alike, from process start to exit, on one core; the runs of
# each round alternate (ours, theirs, with --history) and the median is reported.
#
#   merge_job.sh BUILD [--records N] [--rounds R]
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$1
shift
RECORDS=10000
ROUNDS=3
while [ $# -gt 0 ]; do
  case "$1" in
    --records) RECORDS=$2; shift ;;
    --records=*) RECORDS=${1#--records=} ;;
    --rounds) ROUNDS=$2; shift ;;
    --rounds=*) ROUNDS=${1#--rounds=} ;;
    *) echo "unknown merge_job argument: $1" >&2; exit 2 ;;
  esac
  shift
done
SMALL=$((RECORDS / 10 > 1000 ? RECORDS / 10 : 1000))
FIELDS=500

WORK=$(mktemp -d "${TMPDIR:-/tmp}/qdx-merge-job-bench-XXXXXX")
SERVER_PID=
stopServer() {
  [ -n "$SERVER_PID" ] || return 0
  kill "$SERVER_PID" 2>/dev/null || true
  wait "$SERVER_PID" 2>/dev/null || true
}
trap 'stopServer; rm -rf "$WORK"' EXIT
export QDX_ROOT=$WORK/root
HOST=$BUILD/bin/qdxhost
TEMPLATE="Contact Letter"
MANY="Many Fields"

"$HOST" db init "$WORK/crm.db" --contacts "$RECORDS" >/dev/null
"$HOST" db init "$WORK/small.db" --contacts "$SMALL" >/dev/null
/usr/bin/python3 "$HERE/many_fields.py" "$WORK/crm.db" "$TEMPLATE" "$MANY" "$FIELDS"
"$HOST" register >/dev/null
# The one-letter cases' contact: the first the sample data lets be mailed (which
# contacts it marks not to be depends on the count).
ONE=$(/usr/bin/python3 - "$WORK/crm.db" <<'PY'
import sqlite3, sys
row = sqlite3.connect(sys.argv[1]).execute(
    "SELECT CONTACTID FROM CONTACT WHERE DONOTSOLICIT <> 'T' AND DONOTMAIL <> 'T' "
    "ORDER BY CONTACTID LIMIT 1").fetchone()
sys.exit("no mailable contact") if row is None else print(row[0])
PY
)

# The running server: started once and not timed, on any core, as a server on another
# machine would be; the job reaches it with the session it was given.
SESSION=$(cat /proc/sys/kernel/random/uuid)
export QDX_MERGE_SESSION=$SESSION
mkdir -p "$WORK/attachments" "$WORK/library"
QDX_WEBSERVER_SESSION=$SESSION "$BUILD/bin/qdxwebserver" --database "$WORK/crm.db" \
  --attachments "$WORK/attachments" --library "$WORK/library" --log /dev/null \
  >"$WORK/server.out" &
SERVER_PID=$!
for _ in $(seq 100); do
  grep -q '^listening on ' "$WORK/server.out" && break
  sleep 0.1
done
LISTENING=$(sed -n 's/^listening on //p' "$WORK/server.out")
[ -n "$LISTENING" ] || { echo "the web server did not start" >&2; exit 1; }
PAGE="http://$LISTENING/crm/QDXMailMergeServer.ashx"

dt="$HERE/../word_merge/docxtemplater"
if [ ! -d "$dt/node_modules/docxtemplater" ]; then
  (cd "$dt" && npm install --no-audit --no-fund --silent)
fi
/usr/bin/python3 "$HERE/docxtemplater_input.py" "$WORK/crm.db" "$TEMPLATE" "$WORK"

now() { date +%s.%N; }

# timed NAME COMMAND...: runs the command on one core; appends its seconds (from
# process start to exit) to NAME.s and its peak memory in MB to NAME.mb. The seconds
# keep their milliseconds: a ratio of two short runs is taken before any rounding.
timed() {
  local name=$1 start
  shift
  start=$(now)
  taskset -c 0 /usr/bin/time -f "%M" -o "$WORK/rss" "$@" >"$WORK/$name.log"
  awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.4f\n", b - a }' >>"$WORK/$name.s"
  awk '{ printf "%.1f\n", $1 / 1024 }' "$WORK/rss" >>"$WORK/$name.mb"
}

median() { sort -n "$WORK/$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# job NAME DB OUT [ARGS...]: the job for every mailable contact of DB, its letters in OUT.
job() {
  local name=$1 db=$2 out=$3
  shift 3
  rm -rf "${WORK:?}/$out"
  timed "$name" "$HOST" merge --db "$WORK/$db" --template "$TEMPLATE" --group "All Contacts" \
    --to file --out "$WORK/$out" "$@"
}

for _ in $(seq "$ROUNDS"); do
  job ours crm.db letters
  rm -rf "$WORK/docxtemplater"
  timed theirs node "$dt/merge.js" "$WORK"
  job history crm.db letters-history --history
  job small small.db letters-small
  rm -rf "$WORK/many"
  timed many "$HOST" merge --db "$WORK/crm.db" --template "$MANY" --contacts "$ONE" \
    --to file --out "$WORK/many"
  for transport in native http; do
    rm -rf "$WORK/one-$transport"
    timed "one-$transport" "$HOST" merge --db "$WORK/crm.db" --template "$TEMPLATE" \
      --contacts "$ONE" --to file --out "$WORK/one-$transport" --transport "$transport"
  done
  rm -rf "$WORK/one-server"
  timed one-server "$HOST" merge --db "$WORK/crm.db" --server "$PAGE" --template "$TEMPLATE" \
    --contacts "$ONE" --to file --out "$WORK/one-server"
done
stopServer

docs=$(find "$WORK/letters" -maxdepth 1 -name '*.doc' | wc -l)
theirDocs=$(find "$WORK/docxtemplater" -maxdepth 1 -name '*.docx' | wc -l)
rate() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.0f", n / s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
# The median of NAME.s to hundredths, or to milliseconds for a run under a second.
seconds() { awk -v s="$(median "$1")" 'BEGIN { printf(s < 1 ? "%.3f" : "%.2f", s) }'; }
ourSeconds=$(median ours.s)
theirSeconds=$(median theirs.s)
historySeconds=$(median history.s)
ourRate=$(rate "$docs" "$ourSeconds")
theirRate=$(rate "$theirDocs" "$theirSeconds")
echo "merge_job: $RECORDS contacts, $docs documents in $(seconds ours.s) s: $ourRate docs/s," \
  "peak memory $(median ours.mb) MB (median of $ROUNDS, from process start)"
echo "docxtemplater: $theirDocs documents in $(seconds theirs.s) s: $theirRate docs/s," \
  "peak memory $(median theirs.mb) MB (from process start)"
echo "merge_job --history: $(seconds history.s) s, $(ratio "$historySeconds" "$ourSeconds")x the job without"
echo "merge_job peak memory: $(median small.mb) MB at $SMALL contacts, $(median ours.mb) MB at" \
  "$RECORDS: $(ratio "$(median ours.mb)" "$(median small.mb)")x"
echo "merge_job $FIELDS fields: one letter in $(seconds many.s) s, peak memory $(median many.mb) MB"
echo "merge_job one letter: $(seconds one-native.s) s native, $(seconds one-http.s) s over HTTP:" \
  "$(ratio "$(median one-http.s)" "$(median one-native.s)")x"
echo "merge_job one letter to a running server: $(seconds one-server.s) s over HTTP:" \
  "$(ratio "$(median one-server.s)" "$(median one-native.s)")x native"
echo "merge_job docs/s: ours=$ourRate docxtemplater=$theirRate ratio=$(ratio "$ourRate" "$theirRate")"
