#!/usr/bin/python3
"""Runs every command of the user pages as written, so that the pages cannot drift from
the programs: README.md, docs/qdxhost.md, docs/settings.md and docs/windows.md.

A command is a line of a code block (indented or fenced) whose first word is a path
(`build/bin/qdxhost`, `./build.sh`) or a program of the system (`apt-get`, `lpadmin`).
A line that names one of the build's programs bare (`qdxhost merge --template NAME ...`)
is a usage line, shown for the reader and not run; it must show its placeholders (a word
such as FILE or NAME, or a bracket), else it is a command that lost its
`build/bin/` and is reported as such.

Each page runs in order, on a tree of its own: a fresh QDX_ROOT (so a fresh sample
database once the page makes it), a working folder holding `build` (the build folder
tested), Qt's offscreen platform, scripted prompts (QDX_PROMPTS=scripted: no window or
message box waits for a person), no mail relay (mail goes to the outbox folder) and a
private CUPS scheduler on 127.0.0.1 whose default queue, "Office_Laser" (the queue the
pages name), writes each job to a file. A `merge --gui` job's first window is answered
OK, as a reader would. Paths under /tmp/ in a command, the reader's scratch folder, are
moved into the page's tree, so runs in parallel and the machine's /tmp stay apart. A command passes when it exits 0 within its time; one that prints
(`--to printer`) must also have put a job in the queue.

Pages mark a code block whose commands cannot run here with a comment on the line
before it: `<!-- docs-check: skip KEY -->`, KEY one of SKIP_REASONS below, which says why.

Usage: docs_commands.py --source DIR --build DIR [--keep] [PAGE ...]
Exit code 0 when every command passed; each failure names the page, the line, the
command, its exit code and the end of its output.
"""

import argparse
import os
import re
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

PAGES = ["README.md", "docs/qdxhost.md", "docs/settings.md", "docs/windows.md"]

SKIP_REASONS = {
    "builds": "builds the very tree this run tests (CI runs `./build.sh test` itself, and the "
              "demo's steps are the commands of README.md and docs/qdxhost.md, run here)",
    "installs": "installs Debian packages and adds a queue for a network printer to the "
                "system's scheduler; this run has its own scheduler with the queue the pages name",
}

# What a page assumes a reader has done before it: windows.md opens its windows "on the
# sample database", which the README's first command makes and registers.
PAGE_SETUP = {
    "docs/windows.md": ["build/bin/qdxhost db init", "build/bin/qdxhost register"],
}

# The build's programs; named bare they make a usage line.
BUILD_PROGRAMS = {"qdxhost", "qdxreg", "qdxregsvr", "qdxwebserver", "qdxdic", "qdxbrowser"}
PLACEHOLDER = re.compile(r"[\[(|]|\.\.\.|\b(FILE|NAME|DIR|COMMAND|ID|VALUE|OPTIONS|ARGS)\b")
QUOTED = re.compile(r"\"[^\"]*\"|'[^']*'")

COMMAND_SECONDS = 240
QUEUE = "Office_Laser"

MARKER = re.compile(r"<!--\s*docs-check:\s*skip\s+(\S+)\s*-->")


class Command:
    def __init__(self, page, line, text, skip=None):
        self.page, self.line, self.text, self.skip = page, line, text, skip

    def where(self):
        return f"{self.page}:{self.line}"


def code_blocks(path):
    """(first line number, [(line number, text)], skip key) of each code block."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    blocks, skip, i = [], None, 0
    while i < len(lines):
        line = lines[i]
        marker = MARKER.search(line)
        if marker:
            skip = marker.group(1)
            i += 1
            continue
        if line.startswith("```"):
            body, i = [], i + 1
            while i < len(lines) and not lines[i].startswith("```"):
                body.append((i + 1, lines[i]))
                i += 1
            blocks.append((body, skip))
            skip, i = None, i + 1
            continue
        # An indented block starts after a blank line (or at the top).
        if line.startswith("    ") and line.strip() and (i == 0 or not lines[i - 1].strip()):
            body = []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                if lines[i].strip():
                    body.append((i + 1, lines[i][4:]))
                i += 1
            blocks.append((body, skip))
            skip = None
            continue
        if line.strip():
            skip = None if not line.lstrip().startswith("<!--") else skip
        i += 1
    return blocks


def page_commands(source, page, problems):
    commands = []
    for body, skip in code_blocks(os.path.join(source, page)):
        if skip is not None and skip not in SKIP_REASONS:
            problems.append(f"{page}:{body[0][0] if body else '?'}: unknown skip key '{skip}'")
        pending = None
        for number, text in body:
            if pending:  # a line continued with a backslash
                pending[1] += "\n" + text
                if not text.endswith("\\"):
                    commands.append(Command(page, pending[0], pending[1], skip))
                    pending = None
                continue
            try:
                first = shlex.split(text, comments=True)[0] if text.strip() else ""
            except ValueError:
                first = text.split()[0]
            if not first:
                continue
            if first in BUILD_PROGRAMS:
                if not PLACEHOLDER.search(QUOTED.sub("", text.split("#")[0])):
                    problems.append(f"{page}:{number}: '{text}' names {first} without its folder "
                                    f"(build/bin/{first}): a reader's shell does not find it")
                continue
            if "/" not in first and shutil.which(first) is None:
                continue  # not a command (output shown in a block, a file's text)
            if text.endswith("\\"):
                pending = [number, text]
                continue
            commands.append(Command(page, number, text, skip))
    return commands


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


BACKEND = """#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct qdxfile "Unknown" "File backend"'; exit 0; fi
dir=${DEVICE_URI#qdxfile:}
if [ -n "$6" ]; then cat "$6" > "$dir/.job-$1"; else cat > "$dir/.job-$1"; fi
mv "$dir/.job-$1" "$dir/job-$1.pdf"
"""


class PrivateCups:
    """A scheduler of its own with one default queue that writes each job to a file."""

    def __init__(self, folder):
        self.folder, self.process, self.error = folder, None, None
        self.jobs = os.path.join(folder, "jobs")
        if not os.access("/usr/sbin/cupsd", os.X_OK):
            self.error = "cupsd is not installed (Debian package cups)"
            return
        for sub in ("etc/ppd", "bin/backend", "spool", "cache", "state", "tmp", "log", "jobs"):
            os.makedirs(os.path.join(folder, sub), exist_ok=True)
        for sub in ("filter", "daemon", "cgi-bin", "notifier", "monitor", "driver"):
            if os.path.exists(f"/usr/lib/cups/{sub}"):
                os.symlink(f"/usr/lib/cups/{sub}", os.path.join(folder, "bin", sub))
        backend = os.path.join(folder, "bin/backend/qdxfile")
        with open(backend, "w") as f:
            f.write(BACKEND)
        # The scheduler runs a backend that only its owner may use as that owner.
        os.chmod(backend, 0o700)
        os.chmod(self.jobs, 0o777)
        self.server = f"127.0.0.1:{free_port()}"
        group = "root"
        try:
            import grp
            group = grp.getgrgid(os.getgid()).gr_name
        except (KeyError, ImportError):
            pass
        p = lambda sub: os.path.join(folder, sub)
        with open(p("etc/cups-files.conf"), "w") as f:
            f.write(f"ServerRoot {p('etc')}\nServerBin {p('bin')}\nDataDir /usr/share/cups\n"
                    f"RequestRoot {p('spool')}\nCacheDir {p('cache')}\nStateDir {p('state')}\n"
                    f"TempDir {p('tmp')}\nAccessLog {p('log/access_log')}\n"
                    f"ErrorLog {p('log/error_log')}\nPageLog {p('log/page_log')}\n"
                    f"SystemGroup {group}\nPrintcap {p('state/printcap')}\nFileDevice No\n")
        with open(p("etc/cupsd.conf"), "w") as f:
            f.write(f"Listen {self.server}\nLogLevel warn\nBrowsing No\nWebInterface No\n"
                    "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow 127.0.0.1\n"
                    "</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                    "  </Limit>\n</Policy>\n")
        with open(p("etc/printers.conf"), "w") as f:
            f.write(f"<DefaultPrinter {QUEUE}>\nInfo Documentation queue\n"
                    f"DeviceURI qdxfile:{self.jobs}\nState Idle\nAccepting Yes\nShared No\n"
                    "JobSheets none none\nOpPolicy default\nErrorPolicy abort-job\n"
                    "</DefaultPrinter>\n")
        self.process = subprocess.Popen(
            ["/usr/sbin/cupsd", "-f", "-c", p("etc/cupsd.conf"), "-s", p("etc/cups-files.conf")],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 30
        while time.time() < deadline:
            if self.process.poll() is not None:
                self.error = "cupsd ended: " + open(p("log/error_log")).read()[-2000:]
                self.process = None
                return
            listed = subprocess.run(["lpstat", "-h", self.server, "-d"], capture_output=True,
                                    text=True)
            if QUEUE in listed.stdout:
                return
            time.sleep(0.2)
        self.error = "cupsd did not list its queue in time"

    def job_count(self):
        return sum(1 for n in os.listdir(self.jobs) if n.endswith(".pdf"))

    def stop(self):
        if self.process:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def base_environment(work, cups):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("QDX_", "XDG_", "CUPS_", "QT_"))}
    env.update({
        "HOME": os.path.join(work, "home"),
        "TMPDIR": os.path.join(work, "tmpdir"),
        "XDG_RUNTIME_DIR": os.path.join(work, "runtime"),
        "QT_QPA_PLATFORM": "offscreen",
        "QDX_PROMPTS": "scripted",
        "QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu",
        "LC_ALL": "C.UTF-8",
    })
    if not cups.error:
        env["CUPS_SERVER"] = cups.server
    for folder in (env["HOME"], env["TMPDIR"], env["XDG_RUNTIME_DIR"]):
        os.makedirs(folder, mode=0o700, exist_ok=True)
    return env


def run_one(text, cwd, env):
    """(exit code or None on timeout, seconds, output)."""
    started = time.time()
    process = subprocess.Popen(["bash", "-c", text], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               start_new_session=True)
    try:
        output, _ = process.communicate(timeout=COMMAND_SECONDS)
        code = process.returncode
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        output, _ = process.communicate()
        code = None
    # What the command left running in its own session (a renderer, a server) ends with it.
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    return code, time.time() - started, output.decode("utf-8", "replace")


def in_tree(text, scratch):
    return re.sub(r"(?<![\w.])/tmp/", scratch.rstrip("/") + "/", text)


def as_a_person_answers(text):
    """A `merge --gui` job first asks, in its address-type window, which address to use:
    with no person at the screen a scripted run presses OK there, as a reader would."""
    if re.search(r"\bqdxhost merge\b.*\s--gui\b", text) and "--press" not in text:
        return text + " --press cmdOk"
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("pages", nargs="*", default=PAGES)
    args = parser.parse_args()
    source, build = os.path.abspath(args.source), os.path.abspath(args.build)

    problems, commands = [], []
    for page in args.pages:
        commands += page_commands(source, page, problems)

    work = tempfile.mkdtemp(prefix="qdx-docs-")
    cups = PrivateCups(os.path.join(work, "cups"))
    env0 = base_environment(work, cups)
    failures, passed, skipped = list(problems), 0, 0
    try:
        for page in args.pages:
            tree = os.path.join(work, page.replace("/", "_"))
            cwd, scratch = os.path.join(tree, "cwd"), os.path.join(tree, "tmp")
            os.makedirs(cwd)
            os.makedirs(scratch)
            os.symlink(build, os.path.join(cwd, "build"))
            env = dict(env0, QDX_ROOT=os.path.join(tree, "root"))
            for step in PAGE_SETUP.get(page, []):
                code, _, output = run_one(step, cwd, env)
                if code != 0:
                    failures.append(f"{page}: the page's setup '{step}' failed ({code}):\n{output}")
            for command in (c for c in commands if c.page == page):
                if command.skip:
                    skipped += 1
                    print(f"skip       {command.where()}: {command.text}  "
                          f"[{SKIP_REASONS.get(command.skip, command.skip)}]")
                    continue
                prints = "--to printer" in command.text
                if prints and cups.error:
                    failures.append(f"{command.where()}: {command.text}\n  no private "
                                    f"scheduler to print to: {cups.error}")
                    continue
                jobs = cups.job_count() if prints else 0
                text = as_a_person_answers(in_tree(command.text, scratch))
                code, seconds, output = run_one(text, cwd, env)
                why = None
                if code is None:
                    why = f"still running after {COMMAND_SECONDS} s"
                elif code != 0:
                    why = f"exit code {code}"
                elif prints:
                    deadline = time.time() + 60
                    while cups.job_count() == jobs and time.time() < deadline:
                        time.sleep(0.2)
                    if cups.job_count() == jobs:
                        why = f"exit code 0 but no job reached the queue {QUEUE}"
                if why:
                    tail = "\n".join("  | " + line for line in output.rstrip().split("\n")[-25:])
                    failures.append(f"{command.where()}: {command.text}\n  {why}; its output:\n"
                                    f"{tail}")
                    print(f"FAIL {seconds:5.1f}s {command.where()}: {command.text}  [{why}]")
                else:
                    passed += 1
                    print(f"ok   {seconds:5.1f}s {command.where()}: {command.text}")
                sys.stdout.flush()
    finally:
        cups.stop()
        if args.keep:
            print(f"work folder kept: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)

    print(f"\n{passed} passed, {len(failures)} failed, {skipped} skipped")
    for failure in failures:
        print("\nFAILED " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
