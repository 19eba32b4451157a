#!/usr/bin/env bash
# The sample job of ./build.sh demo, run in a private QDX_ROOT tree: the sample CRM
# database, the libraries registered, and the sample letter merged to a few contacts
# into files, read back by an independent reader; then merged again with history and
# attachments over both transports, each attached document read back from its row.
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
"$BIN/qdxhost" merge --db "$QDX_ROOT/crm.db" --template "Contact Letter" --contacts "$CONTACTS" \
  --to file --out "$OUT"

echo "== each letter read back: its recipient's name and address, by python-docx and LibreOffice"
# One LibreOffice run for the whole folder, with a profile of its own.
READ=$(mktemp -d /tmp/qdx-demo-read-XXXXXX)
trap 'rm -rf "$READ"' EXIT
soffice -env:UserInstallation="file://$READ/profile" --headless \
  --convert-to 'txt:Text (encoded):UTF8' --outdir "$READ/txt" "$OUT"/*.doc >/dev/null 2>&1
/usr/bin/python3 - "$QDX_ROOT/crm.db" "$OUT" "$READ/txt" "$CONTACTS" <<'PY'
import docx, os, sqlite3, sys
db, out, txt, contacts = sys.argv[1:5]
rows = sqlite3.connect(db).execute(
    "SELECT C.FIRSTNAME, C.LASTNAME, A.ADDRESS1, A.CITY FROM CONTACT C "
    "LEFT JOIN ADDRESS A ON A.ADDRESSID = C.ADDRESSID WHERE C.CONTACTID IN (%s) "
    "AND COALESCE(C.DONOTMAIL, 'F') <> 'T' AND COALESCE(C.DONOTSOLICIT, 'F') <> 'T'" % ",".join("?" * len(contacts.split(","))),
    contacts.split(",")).fetchall()
letters = sorted(f for f in os.listdir(out) if f.endswith(".doc"))
failed = 0
for first, last, address, city in rows:
    name = f"{first} {last}"
    letter = next((f for f in letters if f"({name})" in f), None)
    if letter is None:
        print(f"  {name}: no letter"); failed += 1; continue
    by_docx = "\n".join(p.text for p in docx.Document(os.path.join(out, letter)).paragraphs)
    lo_file = os.path.join(txt, letter[:-4] + ".txt")
    by_lo = open(lo_file, encoding="utf-8-sig").read() if os.path.exists(lo_file) else ""
    ok = all(v in t for t in (by_docx, by_lo) for v in (name, address or "", city or ""))
    failed += not ok
    print(f"  {letter}: {name}, {address}, {city}: " + ("found by both" if ok else "NOT FOUND"))
sys.exit(1 if failed or len(letters) != len(rows) else 0)
PY
echo "== the first letter, as python-docx reads it"
first=$(ls "$OUT"/*.doc | head -n 1)
/usr/bin/python3 -c 'import docx, sys; print("\n".join(p.text for p in docx.Document(sys.argv[1]).paragraphs))' "$first"
echo "== the same contacts merged with history and attachments, over both transports"
for TRANSPORT in native http; do
  ATTACHED="$QDX_ROOT/attached-$TRANSPORT"
  BEFORE=$(sqlite3 "$QDX_ROOT/crm.db" 'select count(*) from ATTACHMENT')
  "$BIN/qdxhost" merge --db "$QDX_ROOT/crm.db" --template "Contact Letter" --contacts "$CONTACTS" \
    --to file --history --attachments --transport "$TRANSPORT" --out "$ATTACHED"
  echo "-- $TRANSPORT: each new ATTACHMENT row's document read back from the attachment folder"
  # The CRM's attachment store is beside the database, never in the job's output folder.
  /usr/bin/python3 - "$QDX_ROOT/crm.db" "$QDX_ROOT/attachments" "$BEFORE" <<'PY'
import docx, os, sqlite3, sys
db, store, before = sys.argv[1], sys.argv[2], int(sys.argv[3])
rows = sqlite3.connect(db).execute(
    "SELECT ATTACHID, FILESIZE, FILENAME FROM ATTACHMENT ORDER BY rowid LIMIT -1 OFFSET ?",
    (before,)).fetchall()
failed = 0
for attach_id, size, name in rows:
    path = os.path.join(store, name)
    if not os.path.exists(path):
        print(f"  {attach_id}: {name}: MISSING"); failed += 1; continue
    text = "\n".join(p.text for p in docx.Document(path).paragraphs)
    ok = os.path.getsize(path) == size and "Dear" in text
    failed += not ok
    print(f"  {attach_id}: {name} ({size} bytes): " + ("read back" if ok else "WRONG"))
sys.exit(1 if failed or not rows else 0)
PY
done
echo "== merged letters are in $OUT"
