#!/usr/bin/env bash
# mail_job: e-mail delivery in messages per second. First the Outlook stand-in alone
# (mail_submit: messages built and submitted as the engine's e-mail step does), to
# the outbox folder and to a local SMTP sink, against a plain Python smtplib loop
# sending the same messages to the same sink over one connection; then the whole job
# as the CRM client runs it (qdxhost merge --to email, one HTML message per mailable
# contact of a sample database), to the outbox and to the sink. The stand-in and the
# loop take turns on one sink for each round (the order swapped every round, so that
# a machine slowing down or speeding up favours neither) and the medians are compared.
#
#   mail_job.sh BUILD [--records N] [--rounds R]
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$1
shift
RECORDS=1000
ROUNDS=5
while [ $# -gt 0 ]; do
  case "$1" in
    --records) RECORDS=$2; shift ;;
    --records=*) RECORDS=${1#--records=} ;;
    --rounds) ROUNDS=$2; shift ;;
    --rounds=*) ROUNDS=${1#--rounds=} ;;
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
HOST=$BUILD/bin/qdxhost

/usr/bin/python3 "$HERE/smtp_sink.py" "$WORK/port" >"$WORK/sink.log" &
SINK_PID=$!
for _ in $(seq 200); do [ -s "$WORK/port" ] && break; sleep 0.1; done
RELAY=smtp://127.0.0.1:$(cat "$WORK/port")

# A private tree (QDX_ROOT) with the libraries registered and the profile's address.
fresh_root() {
  export QDX_ROOT=$WORK/root-$1
  "$HOST" register >/dev/null
  "$BUILD/bin/qdxreg" add 'HKCU\Software\Quendrel\Mail\Profiles\Outlook' /v EmailAddress \
    /d merge@example.com /f >/dev/null
}
outbox_files() { find "$QDX_ROOT" -path '*/mail/outbox/*.eml' | wc -l; }

fresh_root submit-outbox
env -u QDX_SMTP_RELAY "$BUILD/bin/mail_submit" --messages "$RECORDS" | tee "$WORK/outbox.log"
outbox=$(dirname "$(find "$QDX_ROOT" -path '*/mail/outbox/*.eml' | head -1)")
rate() { sed -n 's/^[A-Z_]*_PER_SEC=//p' "$1"; }
median() { sort -n "$WORK/$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
run_ours() {
  fresh_root "submit-smtp-$1"
  QDX_SMTP_RELAY=$RELAY "$BUILD/bin/mail_submit" --messages "$RECORDS" >"$WORK/smtp.log"
  rate "$WORK/smtp.log" >>"$WORK/ours.rate"
}
run_theirs() {
  /usr/bin/python3 "$HERE/smtplib_loop.py" "${RELAY##*:}" "$outbox" >"$WORK/py.log"
  rate "$WORK/py.log" >>"$WORK/theirs.rate"
}
for round in $(seq "$ROUNDS"); do
  if [ $((round % 2)) -eq 1 ]; then run_ours "$round"; run_theirs; else run_theirs; run_ours "$round"; fi
  echo "round $round messages/s: smtp=$(tail -1 "$WORK/ours.rate") smtplib=$(tail -1 "$WORK/theirs.rate")"
done
ours=$(median ours.rate)
theirs=$(median theirs.rate)
echo "mail_submit messages/s: outbox=$(rate "$WORK/outbox.log") smtp=$ours smtplib=$theirs" \
  "(medians of $ROUNDS alternating rounds): $(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')x"

# The whole job; prints its seconds.
run_job() {
  local start
  start=$(date +%s.%N)
  # Contacts without an address are reported on stderr and fail the job's status.
  "$HOST" merge --db "$WORK/crm.db" --template "Contact E-mail" --group "All Contacts" \
    --to email --out "$WORK/$1" >/dev/null 2>"$WORK/$1.err" || true
  awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }'
}
"$HOST" db init "$WORK/crm.db" --contacts "$RECORDS" >/dev/null
fresh_root job-outbox
seconds_outbox=$(env -u QDX_SMTP_RELAY bash -c "$(declare -f run_job); HOST='$HOST' WORK='$WORK' run_job job-outbox")
messages=$(outbox_files)
fresh_root job-smtp
seconds_smtp=$(QDX_SMTP_RELAY=$RELAY bash -c "$(declare -f run_job); HOST='$HOST' WORK='$WORK' run_job job-smtp")
per() { awk -v n="$messages" -v s="$1" 'BEGIN { printf "%.0f", n / s }'; }
echo "mail_job: $messages messages per job; messages/s: outbox=$(per "$seconds_outbox")" \
  "smtp=$(per "$seconds_smtp")"
