#!/usr/bin/env bash
# The pictures of ./build.sh screens that come from qdxhost: each window a `qdxhost gui`
# command opens, shot on the sample database in a private QDX_ROOT tree; then a page of
# every picture in the folder (index.html) and the copies docs/ shows (docs/pictures).
# Run under an X display (xvfb-run), after the library's own pictures were saved.
set -euo pipefail
BUILD=$1      # the build folder
SHOTS=$2      # where the pictures go (build/screens)
DOCS=$3       # docs/pictures: the pictures the documentation shows
BIN=$BUILD/bin
# No printer scheduler, as the docs check shoots them: no machine's queues show.
export QDX_ROOT CUPS_SERVER
CUPS_SERVER=/nonexistent/cups.sock
QDX_ROOT=$(mktemp -d /tmp/qdx-screens-XXXXXX)
trap 'rm -rf "$QDX_ROOT"' EXIT
mkdir -p "$SHOTS"

"$BIN/qdxhost" db init >/dev/null
"$BIN/qdxhost" register >/dev/null
DB=$(find "$QDX_ROOT" -name crm.db | head -n 1)
CONTACT=$(sqlite3 "$DB" "select min(CONTACTID) from CONTACT")
ACCOUNT=$(sqlite3 "$DB" "select ACCOUNTID from CONTACT where CONTACTID = '$CONTACT'")
# The letter as docs/windows.md opens it: the merge's own file, named after its recipient.
"$BIN/qdxhost" merge --template 'Contact Letter' --contacts "$CONTACT" --out "$QDX_ROOT/out" >/dev/null
LETTER=$(ls "$QDX_ROOT"/out/*.doc | head -n 1)

# The picture's name, then the command's arguments after `qdxhost gui`.
shoot() {
  local name=$1
  shift
  "$BIN/qdxhost" gui "$@" --screenshot "$SHOTS/$name.png" >/dev/null ||
    echo "could not shoot $name (qdxhost gui $*)" >&2
}
shoot qdxhost-gui-mailmerge mailmerge --contact "$CONTACT"
shoot qdxhost-gui-templates templates
shoot qdxhost-gui-labels labels --contact "$CONTACT"
shoot qdxhost-gui-library library
shoot qdxhost-gui-select-name select-name --account "$ACCOUNT"
shoot qdxhost-gui-select-names select-names --group 'Texas Contacts'
shoot qdxhost-gui-select-printer select-printer
shoot qdxhost-gui-address-type address-type
shoot qdxhost-gui-addressbook addressbook
shoot qdxhost-gui-faxoptions faxoptions
shoot qdxhost-gui-word word "$LETTER"

# Every picture of the folder with the window's name, for a reviewer's browser.
{
  echo '<!DOCTYPE html><html><head><meta charset="utf-8"><title>Screens</title></head><body>'
  for png in "$SHOTS"/*.png; do
    name=$(basename "$png" .png)
    echo "<h2>$name</h2><p><img src=\"$name.png\" alt=\"$name\"></p>"
  done
  echo '</body></html>'
} >"$SHOTS/index.html"

# The documentation shows the qdxhost windows only, as this run shot them, each with the
# text of what it shows beside it (which the docs check compares).
rm -rf "$DOCS"
mkdir -p "$DOCS"
cp "$SHOTS"/qdxhost-gui-*.png "$SHOTS"/qdxhost-gui-*.txt "$DOCS/"
echo "saved $(ls "$SHOTS"/*.png | wc -l) pictures in $SHOTS (index.html), $(ls "$DOCS"/*.png | wc -l) in $DOCS"
