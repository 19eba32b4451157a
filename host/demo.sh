#!/usr/bin/env bash
# The sample job of ./build.sh demo, run in a private QDX_ROOT tree.
# It shows what the system can do so far; it grows into a full merge.
set -euo pipefail
BUILD=$1
BIN=$BUILD/bin
export QDX_ROOT=${QDX_ROOT:-$(mktemp -d /tmp/qdx-demo-XXXXXX)}
echo "== demo tree: $QDX_ROOT"
echo "The merge itself is not built yet; this demo runs the parts that exist."
ran=0
if [ -x "$BIN/qdxreg" ]; then
  echo "== registry: set and read an engine switch"
  "$BIN/qdxreg" add 'HKCU\Software\Quendrel\MailMerge' /v DebugMode /t REG_DWORD /d 1 /f
  "$BIN/qdxreg" query 'HKCU\Software\Quendrel\MailMerge' /v DebugMode
  ran=1
fi
[ $ran -eq 1 ] || echo "(nothing runnable yet: only the platform base is built)"
if [ -x "$BIN/qdxhost" ]; then
  echo "== CRM database: create the sample database and count its contacts"
  "$BIN/qdxhost" db init "$QDX_ROOT/crm.db" --contacts 500
  if command -v sqlite3 >/dev/null; then
    echo "contacts: $(sqlite3 "$QDX_ROOT/crm.db" 'select count(*) from CONTACT')"
  fi
fi
if [ -x "$BIN/qdxhost" ] && [ -f "$BUILD/lib/QDXDocW.so" ]; then
  echo "== merge document: register the libraries, create a document through COM and show it"
  "$BIN/qdxhost" register
  rm -f "$QDX_ROOT/demo.qmd"
  "$BIN/qdxhost" doc new "$QDX_ROOT/demo.qmd" EmailSubject=Hello UserID=ADMIN OutputTo=1 Title="Spring offer"
  "$BIN/qdxhost" doc show "$QDX_ROOT/demo.qmd"
fi
