#!/usr/bin/env bash
# mail_job: the e-mail job as the CRM client runs it (qdxhost merge --to email: one HTML
# message per mailable contact of a sample database, built in the Outlook stand-in,
# a copy kept in its Sent Items), in messages per second: once left in the outbox
# folder, once sent to a local SMTP sink; then the same messages sent to the sink by
# a plain Python smtplib loop, for comparison.
#
#   mail_job.sh BUILD [--records N]
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$1
shift
RECORDS=500
while [ $# -gt 0 ]; do
  case "$1" in
    --records) RECORDS=$2; shift ;;
    --records=*) RECORDS=${1#--records=} ;;
    *) echo "unknown mail_job argument: $1" >&2; exit 2 ;;
  esac
  shift
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/qdx-mail-job-bench-XXXXXX")
SINK_PID=
cleanup() {
  if [ -n "$SINK_PID" ]; then kill "$SINK_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
export QDX_ROOT=$WORK/root
HOST=$BUILD/bin/qdxhost
TEMPLATE="Contact E-mail"

"$HOST" db init "$WORK/crm.db" --contacts "$RECORDS" >/dev/null
"$HOST" register >/dev/null
"$BUILD/bin/qdxreg" add 'HKCU\Software\Quendrel\Mail\Profiles\Outlook' /v EmailAddress \
  /d merge@example.com /f >/dev/null

now() { date +%s.%N; }
outbox() { find "$QDX_ROOT" -path '*/mail/outbox/*.eml' | wc -l; }

# One job; prints messages per second ($1 names the run, the rest goes to the host).
run_job() {
  local name=$1 before after start seconds
  shift
  start=$(now)
  "$HOST" merge --db "$WORK/crm.db" --template "$TEMPLATE" --group "All Contacts" \
    --to email --out "$WORK/$name" "$@" >/dev/null 2>"$WORK/$name.err" || true
  seconds=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }')
  echo "$seconds"
}

# To the outbox folder: no relay.
unset QDX_SMTP_RELAY
seconds=$(run_job outbox)
messages=$(outbox)
rate_outbox=$(awk -v n="$messages" -v s="$seconds" 'BEGIN { printf "%.0f", n / s }')
echo "mail_job outbox: $messages messages in $seconds s: $rate_outbox messages/s"

/usr/bin/python3 "$HERE/smtp_sink.py" "$WORK/port" >"$WORK/sink.log" &
SINK_PID=$!
for _ in $(seq 100); do [ -s "$WORK/port" ] && break; sleep 0.05; done
PORT=$(cat "$WORK/port")

export QDX_SMTP_RELAY=smtp://127.0.0.1:$PORT
seconds=$(run_job smtp)
unset QDX_SMTP_RELAY
rate_smtp=$(awk -v n="$messages" -v s="$seconds" 'BEGIN { printf "%.0f", n / s }')
echo "mail_job smtp: $messages messages in $seconds s: $rate_smtp messages/s"

/usr/bin/python3 "$HERE/smtplib_loop.py" "$PORT" "$(dirname "$(find "$QDX_ROOT" -path '*/mail/outbox/*.eml' | head -1)")" | tee "$WORK/py.log"
kill "$SINK_PID"
wait "$SINK_PID" || true
SINK_PID=
sink=$(sed -n 's/^SINK_MESSAGES=//p' "$WORK/sink.log")
python=$(sed -n 's/^PY_MESSAGES_PER_SEC=//p' "$WORK/py.log")
echo "mail_job messages/s: outbox=$rate_outbox smtp=$rate_smtp smtplib=$python (sink took $sink)"
