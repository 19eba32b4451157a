#!/usr/bin/python3
"""The docs check (docs_commands.py) catches a page that shows what the programs do not:
each page below plants one fault of the kind a page drifts by (a window on another record,
in another state or mode, a page that does not exist, a file that is not there, an
output the program does not print) next to a picture or a block that does not show it,
and the check must fail it; the last page is the same windows as the pages show them,
which must pass.

Usage: docs_check_test.py --source DIR --build DIR
Exit code 0 when every planted page failed and the true one passed.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

SETUP = "    build/bin/qdxhost db init && build/bin/qdxhost register\n"


def window(command, picture):
    return (SETUP + f"    build/bin/qdxhost gui {command}\n\n"
            f"![window](pictures/qdxhost-gui-{picture}.png)\n")


# (name, page text): each page but the last holds one fault.
PAGES = [
    ("another-contact", window("mailmerge --contact CQDX10000002", "mailmerge")),
    ("template-chosen", window("templates --select 'Contact Letter'", "templates")),
    ("another-group", window("labels --group 'Texas Contacts'", "labels")),
    ("another-account", window("select-name --account AQDX10000002", "select-name")),
    ("another-mode", window("addressbook --mode 4", "addressbook")),
    ("no-such-page",
     SETUP + "    build/bin/qdxwebserver --pages host/webserver/pages --port 8080 &\n"
     "    build/bin/qdxbrowser http://127.0.0.1:8080/pages/no-such-page.html\n"),
    ("no-such-file", SETUP + "    build/bin/qdxhost gui library --select 'No Such File.pdf'\n"),
    ("another-output",
     "    build/bin/qdxhost merge --tempalte 'Contact Letter' --contacts C1 --out /tmp/l\n\n"
     "<!-- docs-check: output exit=2 -->\n\n"
     "    qdxhost merge: unknown option '--template'\n"),
    ("as-shown",
     window("mailmerge --contact CQDX10000001", "mailmerge") + "\n" +
     "    build/bin/qdxhost merge --tempalte 'Contact Letter' --contacts C1 --out /tmp/l\n\n"
     "<!-- docs-check: output exit=2 -->\n\n"
     "    qdxhost merge: unknown option '--tempalte'\n"),
]
TRUE_PAGE = "as-shown"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    source = os.path.abspath(args.source)
    # A source tree whose docs/ holds the planted pages beside the real pictures.
    tree = tempfile.mkdtemp(prefix="qdx-docs-planted-")
    try:
        for name in os.listdir(source):
            if name not in ("docs", ".git") and not name.startswith("build"):
                os.symlink(os.path.join(source, name), os.path.join(tree, name))
        os.makedirs(os.path.join(tree, "docs"))
        os.symlink(os.path.join(source, "docs", "pictures"),
                   os.path.join(tree, "docs", "pictures"))
        pages = []
        for name, text in PAGES:
            page = f"docs/planted-{name}.md"
            with open(os.path.join(tree, page), "w") as f:
                f.write(f"# {name}\n\n{text}")
            pages.append(page)
        ran = subprocess.run(
            [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                          "docs_commands.py"),
             "--source", tree, "--build", os.path.abspath(args.build), *pages],
            capture_output=True, text=True)
    finally:
        shutil.rmtree(tree, ignore_errors=True)
    print(ran.stdout[-20000:])
    failed = {m.group(1) for m in re.finditer(r"^FAIL\S* .*?docs/planted-([\w-]+)\.md:", ran.stdout,
                                               re.M)}
    wrong = [f"the planted page '{name}' passed the check" for name, _ in PAGES
             if name != TRUE_PAGE and name not in failed]
    if TRUE_PAGE in failed:
        wrong.append(f"the page '{TRUE_PAGE}', which shows what the programs do, failed")
    for line in wrong:
        print("WRONG: " + line)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
