#!/usr/bin/env bash
# The sample job of ./build.sh demo, run in a private QDX_ROOT tree. Until the merge
# engine exists it runs the steps that do: settings in the registry, the sample CRM
# database, and a merge document made and read through COM.
set -euo pipefail
BUILD=$1
BIN=$BUILD/bin
export QDX_ROOT=${QDX_ROOT:-$(mktemp -d /tmp/qdx-demo-XXXXXX)}
echo "== demo tree: $QDX_ROOT"
echo "The merge engine is not built yet; this demo runs the steps of a merge that exist."

echo "== registry: set and read an engine switch"
"$BIN/qdxreg" add 'HKCU\Software\Quendrel\MailMerge' /v DebugMode /t REG_DWORD /d 1 /f
"$BIN/qdxreg" query 'HKCU\Software\Quendrel\MailMerge' /v DebugMode

echo "== CRM database: create the sample database and count its contacts"
"$BIN/qdxhost" db init "$QDX_ROOT/crm.db" --contacts 500
echo "contacts: $(sqlite3 "$QDX_ROOT/crm.db" 'select count(*) from CONTACT')"

echo "== merge document: register the libraries, create a document through COM and show it"
"$BIN/qdxhost" register
rm -f "$QDX_ROOT/demo.qmd"
"$BIN/qdxhost" doc new "$QDX_ROOT/demo.qmd" EmailSubject=Hello UserID=ADMIN OutputTo=1 Title="Spring offer"
"$BIN/qdxhost" doc show "$QDX_ROOT/demo.qmd"
