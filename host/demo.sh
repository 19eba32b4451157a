#!/usr/bin/env bash
# The sample job of ./build.sh demo, run in a private QDX_ROOT tree: the sample CRM
# database, the libraries registered, and the sample letter merged to a few contacts
# into files, read back by an independent reader.
set -euo pipefail
BUILD=$1
BIN=$BUILD/bin
export QDX_ROOT=${QDX_ROOT:-$(mktemp -d /tmp/qdx-demo-XXXXXX)}
echo "== demo tree: $QDX_ROOT"

echo "== CRM database: create the sample database"
"$BIN/qdxhost" db init "$QDX_ROOT/crm.db" --contacts 500
echo "contacts: $(sqlite3 "$QDX_ROOT/crm.db" 'select count(*) from CONTACT')"
echo "templates: $(sqlite3 "$QDX_ROOT/crm.db" "select group_concat(NAME, ', ') from PLUGIN where TYPE = 25")"

echo "== register the libraries"
"$BIN/qdxhost" register

echo "== merge the sample letter to four contacts into files (one asked not to be mailed)"
CONTACTS=$(sqlite3 "$QDX_ROOT/crm.db" \
  "select group_concat(CONTACTID) from (select CONTACTID from CONTACT order by CONTACTID limit 4)")
OUT="$QDX_ROOT/letters"
"$BIN/qdxhost" merge --template "Contact Letter" --contacts "$CONTACTS" --to file --out "$OUT"

echo "== the first letter, as python-docx reads it"
first=$(ls "$OUT"/*.doc | head -n 1)
/usr/bin/python3 -c 'import docx, sys; print("\n".join(p.text for p in docx.Document(sys.argv[1]).paragraphs))' "$first"
echo "== merged letters are in $OUT"
