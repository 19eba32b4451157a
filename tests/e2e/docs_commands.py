#!/usr/bin/python3
"""Runs every page of the documentation as a reader would, so that the pages cannot drift
from the programs: README.md and every page of docs/.

What a page holds, and what is done with it:

- A command is a line of a code block (indented or fenced) whose program (after any
  NAME=VALUE words) is a path (`build/bin/qdxhost`, `./build.sh`), a program of the system
  (`psql`, `mkdir`) or a shell word that changes the shell (`export`, `for`). A line that
  ends in a backslash goes on on the next; a here-document runs to its end word; `for`,
  `while`, `until`, `if` and `case` run to their closing word. A line that names one of the
  build's programs bare (`qdxhost merge --template NAME ...`) is a usage line, shown for the
  reader and not run; it must show its placeholders (a word such as FILE or NAME, or a
  bracket), else it is a command that lost its `build/bin/` and is reported as such.
- Each page runs in order, in one shell's state (what a command exports, the next one
  sees), on a tree of its own: a fresh QDX_ROOT, a working folder holding the source's
  folders and `build` (the build tested), Qt's offscreen platform, scripted prompts
  (QDX_PROMPTS=scripted), no mail relay (mail goes to the outbox folder) and a private CUPS
  scheduler whose default queue, "Office_Laser", writes each job to a file.
- A command passes when it exits 0 within its time (or the code its shown output says, see
  below) and prints none of the browser engine's own lines (ENGINE_CHATTER). One that
  prints (`--to printer`) must also have put a job in the queue. A `merge --gui` job's
  first window is answered OK, as a reader would. A command that shows a page (`qdxbrowser
  URL`, `gui script ShowModalDialog URL`) passes when the page it names loads in the
  browser as its server serves it: answered 200, shown with its title and some text, read
  through the engine's debugging port. A command that leaves a program running (`... &`)
  is ready when the ports it names take connections; what it left running is stopped when
  its page ends. `./build.sh demo` runs the demo's sample job on the build tested
  (STAND_INS), without installing or building.
- What a reader's machine has is the page's tree here: paths under /tmp/ and /srv/ move into
  the tree, the fixed ports a page names (PORTS) become free ones, servers listen on
  127.0.0.1 only, and the system's PostgreSQL cluster is a private one: `pg_ctlcluster N
  main start` starts it (on 127.0.0.1, with passwords, as Debian's cluster lets a login in)
  and `su postgres -c CMD` runs CMD as its superuser. The system user a page adds for its
  servers (`useradd ... NAME`, marked not to run) is this machine's unprivileged user
  `nobody`: `setpriv --reuid=NAME` (or `runuser -u NAME`) runs as it, `chown NAME:NAME`
  and `install -o NAME` hand it files. A command that would reach the machine's own cluster otherwise, find processes by
  name (`pgrep`, `pkill`: other runs' too) or start a server on every interface
  (`--address 0.0.0.0`) is refused: its block is to be marked as one that cannot run here,
  or mended.
- The pictures after a code block (`![...](pictures/X.png)`, `<img src=...>`) are the
  windows of that block's `qdxhost gui` commands, in order. Each such command is run once
  more with `--screenshot` under a private X server, as `./build.sh screens` shoots them,
  and the window shot is compared with the page's picture: by what it shows (its texts,
  the rows of its lists and trees, what is checked, selected and enabled, which
  `--screenshot` writes beside the picture as text, kept beside the page's picture: see
  same_window_text), and by how it looks (see same_picture).
- What a page shows a program printing is compared with what it printed. A block after
  `<!-- docs-check: output -->` shows what the command before it printed: its lines must
  appear in the output in order (see shown_lines_appear); `<!-- docs-check: output
  exit=N -->` shows a command that ends with exit code N (an error the page shows), which
  then passes with N and no other. A block after
  `<!-- docs-check: log FILE -->` shows the form of the lines of FILE: every line the
  page's run wrote there must have the form of one shown line (see log_forms).
- A block of a haproxy configuration (its first line `global`, `defaults`, `frontend`,
  `backend` or `listen`) is checked with `haproxy -c`, with a throw-away certificate for
  the files it names, when haproxy is installed; else it is skipped with that reason.
- A setting a page sets is seen to take effect (EFFECTS): an area code on a phone field of
  a merged letter, the sender's address on a sent mail, the temporary folder used, a
  scrambler key that locks a job out until it is deleted.

Pages mark a code block whose commands cannot run here with a comment on the line
before it: `<!-- docs-check: skip KEY -->`, KEY one of SKIP_REASONS below, which says why.

Usage: docs_commands.py --source DIR --build DIR [--keep] [PAGE ...]
Exit code 0 when every check passed; each failure names the page, the line, the command,
what went wrong and the end of its output. Whatever it started (servers, the cluster, the
schedulers) is stopped however it ends; a run that was killed is cleaned up by the next.
"""

import argparse
import base64
import difflib
import glob
import html
import itertools
import json
import os
import re
import shlex
import shutil
import signal
import socket
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request
import zipfile
import zlib

SKIP_REASONS = {
    "builds": "builds the very tree this run tests (CI runs `./build.sh test` itself, and the "
              "demo's steps are the commands of README.md and docs/qdxhost.md, run here)",
    "installs": "installs Debian packages and adds a queue for a network printer to the "
                "system's scheduler; this run has its own scheduler with the queue the pages name",
    "other-machines": "reaches machines other than this one (their addresses, a balancer's "
                      "name); this run stays on the loopback interface",
    "system-user": "adds a system user to this machine and hands it folders; this run "
                   "changes nothing outside its own tree",
    "machine-processes": "acts on every process of a name on this machine; this run acts only "
                         "on the processes it started",
}

# What a page assumes a reader has done before it: windows.md opens its windows "on the
# sample database", which the README's first command makes and registers; the settings'
# effects are seen on jobs over the sample database.
PAGE_SETUP = {
    "docs/windows.md": ["build/bin/qdxhost db init", "build/bin/qdxhost register"],
    "docs/settings.md": ["build/bin/qdxhost db init", "build/bin/qdxhost register"],
}

# The build's programs; named bare they make a usage line.
BUILD_PROGRAMS = {"qdxhost", "qdxreg", "qdxregsvr", "qdxwebserver", "qdxdic", "qdxbrowser"}
PLACEHOLDER = re.compile(r"[\[(|]|\.\.\.|\b(FILE|NAME|DIR|COMMAND|ID|VALUE|OPTIONS|ARGS)\b")
QUOTED = re.compile(r"\"[^\"]*\"|'[^']*'")
ASSIGNMENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*=")
# Words of the shell itself that a page's command may start with.
SHELL_WORDS = {"export", "unset", "cd", "for", "while", "until", "if", "case", "kill", "wait"}
COMPOUND_END = {"for": "done", "while": "done", "until": "done", "if": "fi", "case": "esac"}
HEREDOC = re.compile(r"<<-?\s*(['\"]?)([A-Za-z_][A-Za-z0-9_]*)\1")
# Programs whose window stays open until a person closes it.
STAYS_OPEN = {"qdxbrowser"}
# What the browser engine prints of its own (how it started, its graphics, Chromium's
# log lines): a program of ours prints none of it.
ENGINE_CHATTER = re.compile(
    r"Sandboxing disabled by user\.$|qt\.webengine[\w.]*:|No suitable graphics backend found$|"
    r"(GL Type|Surface Type|Surface Profile|Surface Version|QSG RHI Backend|"
    r"Using Supported QSG Backend|Using Software Dynamic GL|Using Multithreaded OpenGL|"
    r"Init Parameters):|\[\d+:\d+:\d{4}/\d{6}\.\d+:(VERBOSE\d*|INFO|WARNING|ERROR|FATAL):")
# A system user a page adds (`useradd ... NAME`, which this run does not do) is this
# machine's unprivileged user, with its group, as the tests' unprivileged runs are.
STAND_IN_USER = ("nobody", "nogroup")
SYSTEM_USER = re.compile(r"^useradd\b.*\s([a-z_][a-z0-9_-]*)\s*$")
# What a command that builds does after its build, run on the build tested instead.
STAND_INS = {
    "./build.sh demo": "QDX_ROOT=$(mktemp -d /tmp/qdx-demo-XXXXXX) host/demo.sh build",
}
# The fixed ports the pages name; each page gets free ones in their place.
PORTS = (8080, 8081, 8082, 5432)
HAPROXY_SECTIONS = {"global", "defaults", "frontend", "backend", "listen"}

COMMAND_SECONDS = 240
OPEN_WINDOW_SECONDS = 15
READY_SECONDS = 60
QUEUE = "Office_Laser"

MARKER = re.compile(r"<!--\s*docs-check:\s*(skip|output|log)\b\s*(\S*)\s*-->")
PICTURE = re.compile(r"!\[[^\]]*\]\(([^)\s]+\.png)\)|<img\s[^>]*src=\"([^\"]+\.png)\"")


class Command:
    def __init__(self, page, line, text, skip=None):
        self.page, self.line, self.text, self.skip = page, line, text, skip
        self.pictures = []  # the page's pictures of the windows it opens
        self.exit_code = 0  # the exit code the page shows it ending with

    def where(self):
        return f"{self.page}:{self.line}"

    def opens_window(self):
        return re.search(r"\bqdxhost gui\s", self.text) is not None


class Shown:
    """A block that shows what a program printed (output) or the form of a file (log)."""

    def __init__(self, page, line, kind, target, lines):
        self.page, self.line, self.kind, self.target, self.lines = page, line, kind, target, lines

    def where(self):
        return f"{self.page}:{self.line}"


class HaproxyConfig:
    def __init__(self, page, line, text):
        self.page, self.line, self.text = page, line, text

    def where(self):
        return f"{self.page}:{self.line}"


def code_blocks(path):
    """([(line number, text)], marker, [(line number, picture path)]) of each code block:
    the marker of the comment before it and the pictures after it, up to the next block."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    blocks, marker, i = [], None, 0
    while i < len(lines):
        line = lines[i]
        found = MARKER.search(line)
        if found:
            marker = (found.group(1), found.group(2))
            i += 1
            continue
        for picture in PICTURE.finditer(line):
            if blocks:
                blocks[-1][2].append((i + 1, picture.group(1) or picture.group(2)))
        if line.startswith("```"):
            body, i = [], i + 1
            while i < len(lines) and not lines[i].startswith("```"):
                body.append((i + 1, lines[i]))
                i += 1
            blocks.append((body, marker, []))
            marker, i = None, i + 1
            continue
        # An indented block starts after a blank line (or at the top); inside it a blank
        # line is kept, since it may belong to a here-document or a configuration.
        if line.startswith("    ") and line.strip() and (i == 0 or not lines[i - 1].strip()):
            body = []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                body.append((i + 1, lines[i][4:]))
                i += 1
            while body and not body[-1][1].strip():
                body.pop()
            blocks.append((body, marker, []))
            marker = None
            continue
        if line.strip() and not line.lstrip().startswith("<!--"):
            marker = None
        i += 1
    return blocks


def first_words(text):
    """The words of a line up to a comment, split as the shell splits them."""
    try:
        return shlex.split(text, comments=True)
    except ValueError:  # an open quote: the line goes on below
        return text.split()


def program_word(text):
    """The program a line runs: its first word after NAME=VALUE words, or ''."""
    for word in first_words(text):
        if not ASSIGNMENT.match(word):
            return word
    return ""


def compound_depth(line):
    """How many compound commands a line opens (for, while, until, if, case) less those it
    closes (done, fi, esac)."""
    words = [w for word in first_words(line) for w in word.split(";") if w]
    return (sum(1 for w in words if w in COMPOUND_END) -
            sum(1 for w in words if w in COMPOUND_END.values()))


def shell_statements(body):
    """[(line number, text)] of the shell's statements in a block: continued lines,
    here-documents and compound commands each make one statement."""
    statements, i = [], 0
    while i < len(body):
        number, text = body[i]
        i += 1
        if not text.strip():
            continue
        lines, depth = [text], compound_depth(text)
        ends = [m.group(2) for m in HEREDOC.finditer(text)]
        while i < len(body) and (lines[-1].endswith("\\") or ends or depth > 0):
            line = body[i][1]
            i += 1
            lines.append(line)
            if ends:
                if line.strip() == ends[0]:
                    ends.pop(0)
                continue
            ends += [m.group(2) for m in HEREDOC.finditer(line)]
            depth += compound_depth(line)
        statements.append((number, "\n".join(lines)))
    return statements


def is_haproxy_config(body):
    words = [program_word(text) for _, text in body if text.strip()]
    return bool(words) and words[0] in HAPROXY_SECTIONS and any(t.startswith(" ")
                                                                for _, t in body)


def page_items(source, page, problems):
    """The page's commands, shown outputs and configurations, in the page's order."""
    items = []
    for body, marker, pictures in code_blocks(os.path.join(source, page)):
        first = body[0][0] if body else "?"
        kind, key = marker if marker else (None, None)
        if kind == "skip" and key not in SKIP_REASONS:
            problems.append(f"{page}:{first}: unknown skip key '{key}'")
        if kind in ("output", "log"):
            items.append(Shown(page, first, kind, key, [t for _, t in body if t.strip()]))
            if kind == "log" and not key:
                problems.append(f"{page}:{first}: a log block names no file")
            if kind == "output" and key:
                # `exit=N`: the command before ends with N, as the page says.
                ran = [i for i in items if isinstance(i, Command)]
                if not re.fullmatch(r"exit=\d+", key) or not ran:
                    problems.append(f"{page}:{first}: an output block's '{key}' is not "
                                    "exit=N after a command")
                else:
                    ran[-1].exit_code = int(key[len("exit="):])
            continue
        if is_haproxy_config(body):
            items.append(HaproxyConfig(page, first, "\n".join(t for _, t in body)))
            continue
        windows = []
        for number, text in shell_statements(body):
            word = program_word(text)
            if not word:
                continue
            if word in BUILD_PROGRAMS:
                if not PLACEHOLDER.search(QUOTED.sub("", text.split("#")[0])):
                    problems.append(f"{page}:{number}: '{text}' names {word} without its folder "
                                    f"(build/bin/{word}): a reader's shell does not find it")
                continue
            if "/" not in word and word not in SHELL_WORDS and shutil.which(word) is None:
                continue  # not a command (a file's text shown in a block)
            command = Command(page, number, text, key if kind == "skip" else None)
            items.append(command)
            if command.opens_window():
                windows.append(command)
        # The pictures after a block are the windows of its commands, in order.
        page_dir = os.path.dirname(page)
        for index, (number, picture) in enumerate(pictures):
            path = os.path.normpath(os.path.join(page_dir, picture))
            if index < len(windows):
                windows[index].pictures.append((number, path))
            else:
                problems.append(f"{page}:{number}: the picture {picture} follows no command of "
                                "the block before it that opens a window")
            if not os.path.exists(os.path.join(source, path)):
                problems.append(f"{page}:{number}: the picture {picture} does not exist")
    return items


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def port_open(port):
    with socket.socket() as s:
        s.settimeout(1)
        return s.connect_ex(("127.0.0.1", port)) == 0


def server_user():
    """Under root the servers that refuse root run as this user, else as this process."""
    if os.geteuid() != 0:
        return None
    import pwd
    for name in ("postgres", "nobody"):
        try:
            return pwd.getpwnam(name)
        except KeyError:
            pass
    return None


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
        # Its folder is its working folder, so that a later run finds it if this one is killed.
        self.process = subprocess.Popen(
            ["/usr/sbin/cupsd", "-f", "-c", p("etc/cupsd.conf"), "-s", p("etc/cups-files.conf")],
            cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
        stop_process(self.process)


class PrivateX:
    """An X server of its own for the pictures, as `./build.sh screens` shoots under Xvfb:
    a 1024x768 screen of 24 bits, reached through its local socket only."""

    def __init__(self, folder):
        self.process, self.display, self.error = None, None, None
        if shutil.which("Xvfb") is None:
            self.error = "Xvfb is not installed (Debian package xvfb)"
            return
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            cwd=folder, pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            self.error = "Xvfb did not start"
            stop_process(self.process)
            self.process = None
            return
        self.display = ":" + number

    def stop(self):
        stop_process(self.process)


class PrivateCluster:
    """The PostgreSQL cluster a page's reader has on their machine, as a private one: made
    by initdb in the run's folder, listening on 127.0.0.1 at a free port and on a socket
    in its folder; logins over TCP need their password, as with Debian's cluster."""

    SUPERUSER = "postgres"

    def __init__(self, folder, port):
        self.folder, self.port, self.error, self.started = folder, port, None, False
        self.data, self.socket_dir = os.path.join(folder, "data"), os.path.join(folder, "run")
        versions = sorted(glob.glob("/usr/lib/postgresql/*/bin/postgres"),
                          key=lambda p: int(p.split("/")[4]))
        if not versions:
            self.error = "the PostgreSQL server programs are missing (Debian package postgresql)"
            return
        self.bin = os.path.dirname(versions[-1])
        owner = server_user()
        self.run_as = ["runuser", "-u", owner.pw_name, "--"] if owner else []
        os.makedirs(self.socket_dir, mode=0o700)
        if owner:
            for path in (folder, self.socket_dir):
                os.chown(path, owner.pw_uid, owner.pw_gid)
        made = subprocess.run(
            self.run_as + [os.path.join(self.bin, "initdb"), "-D", self.data, "-U",
                           self.SUPERUSER, "--auth-local=trust", "--auth-host=scram-sha-256",
                           "-N", "-E", "UTF8", "--no-locale"],
            cwd=folder, capture_output=True, text=True)
        if made.returncode != 0:
            self.error = "initdb failed: " + made.stdout[-1000:] + made.stderr[-1000:]

    def start(self):
        if self.error:
            return self.error
        options = (f"-k {self.socket_dir} -c listen_addresses=127.0.0.1 -p {self.port} -F "
                   "-c unix_socket_permissions=0700")
        started = subprocess.run(
            self.run_as + [os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-l",
                           os.path.join(self.folder, "server.log"), "-w", "-o", options, "start"],
            cwd=self.folder, capture_output=True, text=True)
        if started.returncode != 0:
            return "the private cluster did not start: " + started.stdout + started.stderr
        self.started = True
        return None

    def superuser_env(self):
        return f"PGHOST={self.socket_dir} PGPORT={self.port} PGUSER={self.SUPERUSER}"

    def stop(self):
        if self.started:
            subprocess.run(self.run_as + [os.path.join(self.bin, "pg_ctl"), "-D", self.data,
                                          "-m", "immediate", "-w", "stop"],
                           cwd=self.folder, capture_output=True)
            self.started = False


def stop_process(process):
    if process is None:
        return
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def stop_group(group, leader=None):
    """Ends a process group: asked first, then killed. Its leader, when this process
    started it, is reaped on the way: a zombie still counts as one of the group."""
    for sig, wait in ((signal.SIGTERM, 10), (signal.SIGKILL, 5)):
        try:
            os.killpg(group, sig)
        except (ProcessLookupError, PermissionError):
            return
        deadline = time.time() + wait
        while time.time() < deadline:
            if leader:
                leader.poll()
            try:
                os.killpg(group, 0)
            except (ProcessLookupError, PermissionError):
                return
            time.sleep(0.1)


def processes_inside(folder):
    """The processes whose working folder is inside folder."""
    found = []
    for pid in (int(n) for n in os.listdir("/proc") if n.isdigit()):
        try:
            cwd = os.readlink(f"/proc/{pid}/cwd")
        except OSError:
            continue
        if cwd == folder or cwd.startswith(folder + "/"):
            found.append(pid)
    return found


def clean_abandoned_runs():
    """A run that was killed leaves what it started: each of its programs ran in its tree,
    so the processes working there are ended and the tree removed."""
    for folder in glob.glob(os.path.join(tempfile.gettempdir(), "qdx-docs-*")):
        try:
            owner = int(open(os.path.join(folder, "owner")).read())
            os.kill(owner, 0)
            continue  # its run goes on
        except ProcessLookupError:
            pass
        except (OSError, ValueError):
            continue
        for sig in (signal.SIGTERM, signal.SIGKILL):
            for pid in processes_inside(folder):
                try:
                    os.kill(pid, sig)
                except OSError:
                    pass
            time.sleep(1)
        shutil.rmtree(folder, ignore_errors=True)


def base_environment(work, cups):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("QDX_", "XDG_", "CUPS_", "QT_", "PG")) and k != "DISPLAY"}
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
    # Shared as /tmp is: a page's server may run as another user.
    os.chmod(env["TMPDIR"], 0o1777)
    return env


def leaves_running(text):
    """Whether a command leaves a program running after it (`... &`)."""
    bare = QUOTED.sub("", text)
    return re.search(r"(?<![&>|])&(?![&>])", bare) is not None


def strip_comment(text):
    """A line without its trailing comment (a `#` after a blank, outside quotes)."""
    quote = None
    for i, c in enumerate(text):
        if quote:
            quote = None if c == quote else quote
        elif c in "'\"":
            quote = c
        elif c == "#" and (i == 0 or text[i - 1] in " \t"):
            return text[:i].rstrip()
    return text


class PageRun:
    """One page's tree, shell state, ports and what its commands left running."""

    def __init__(self, work, page, source, build, env0, cups, xserver):
        self.page, self.cups, self.xserver = page, cups, xserver
        self.tree = os.path.join(work, page.replace("/", "_"))
        self.cwd = os.path.join(self.tree, "cwd")
        self.scratch = os.path.join(self.tree, "tmp")
        for folder in (self.cwd, self.scratch, os.path.join(self.tree, "srv"),
                       os.path.join(self.tree, "out")):
            os.makedirs(folder)
        # "From this folder": the source's folders, with the build tested as `build`.
        for name in os.listdir(source):
            if name != ".git" and not name.startswith("build"):
                os.symlink(os.path.join(source, name), os.path.join(self.cwd, name))
        os.symlink(build, os.path.join(self.cwd, "build"))
        self.env = dict(env0, QDX_ROOT=os.path.join(self.tree, "root"))
        self.ports = {port: free_port() for port in PORTS}
        self.groups, self.cluster, self.runs = [], None, 0
        self.system_user = None  # the user the page adds for its servers
        self.last_output = ""

    def in_tree(self, text):
        text = re.sub(r"(?<![\w./])/tmp/", self.scratch + "/", text)
        text = re.sub(r"(?<![\w./])/srv/", os.path.join(self.tree, "srv") + "/", text)
        text = text.replace("/etc/haproxy/", os.path.join(self.tree, "haproxy") + "/")
        for port, mine in self.ports.items():
            text = re.sub(rf"(?<![\w.]){port}(?![\w-])", str(mine), text)
        return text

    def as_user(self, text):
        """The command with the system user the page adds (useradd, not run here) as this
        machine's unprivileged stand-in: as root, `runuser -u USER` runs as it and files
        are handed to it; run as another user, as that user, who owns the tree already."""
        user = self.system_user
        if not user:
            return text
        if os.geteuid() == 0:
            name, group = STAND_IN_USER
        else:
            import grp
            import pwd
            name = pwd.getpwuid(os.geteuid()).pw_name
            group = grp.getgrgid(os.getegid()).gr_name
            text = re.sub(rf"\b(runuser -u {user}|setpriv --reuid={user} --regid={user} "
                          r"--init-groups) -- ", "", text)
        text = re.sub(rf"\b{user}:{user}\b", f"{name}:{group}", text)
        text = re.sub(rf"(-g\s+|--regid=){user}\b", rf"\g<1>{group}", text)
        return re.sub(rf"(-[uo]\s+|--reuid=){user}\b", rf"\g<1>{name}", text)

    def as_run(self, text):
        """The command as this run runs it (see the module's text)."""
        text = self.as_user(self.in_tree(text))
        if strip_comment(text).strip() in STAND_INS:
            text = self.in_tree(STAND_INS[strip_comment(text).strip()])
        if self.cluster and re.match(r"su postgres -c ", text):
            text = f"env {self.cluster.superuser_env()} bash -c " + text[len("su postgres -c "):]
        if re.search(r"\bqdxhost merge\b.*\s--gui\b", text) and "--press" not in text:
            text += " --press cmdOk"
        return text

    def run(self, text, seconds=COMMAND_SECONDS, env=None, keep_state=True, until=None):
        """(exit code, or None when still running after its time; seconds; output). The
        shell's exported variables are kept for the next command. until(), when given, is
        asked twice a second while the command runs: once it is true the command is
        taken as still running, and stopped."""
        self.runs += 1
        state = os.path.join(self.tree, f"env-{self.runs}")
        log = os.path.join(self.tree, "out", f"{self.runs}.txt")
        script = f"{text}\n__qdx_status=$?\nenv -0 > {shlex.quote(state)}\nexit $__qdx_status\n"
        started = time.time()
        with open(log, "wb") as out:
            process = subprocess.Popen(["bash", "-c", script], cwd=self.cwd,
                                       env=env or self.env,
                                       stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=subprocess.STDOUT,
                                       start_new_session=True)
            code, deadline = None, started + seconds
            while time.time() < deadline:
                try:
                    code = process.wait(timeout=min(0.5, max(0.01, deadline - time.time())))
                    break
                except subprocess.TimeoutExpired:
                    if until and until():
                        break
        seconds = time.time() - started
        if leaves_running(text) and code is not None:
            self.groups.append(process.pid)
        else:
            # What the command left running in its own session (a renderer, a server)
            # ends with it.
            stop_group(process.pid, process)
            process.wait()
        if keep_state and os.path.exists(state):
            with open(state, "rb") as f:
                names = dict(item.split("=", 1) for item in
                             f.read().decode("utf-8", "replace").split("\0") if "=" in item)
            for name in ("PWD", "OLDPWD", "SHLVL", "_", "__qdx_status"):
                names.pop(name, None)
            self.env = names
        with open(log, "rb") as f:
            output = f.read().decode("utf-8", "replace")
        return code, seconds, output

    def wait_ready(self, text):
        """'' when the ports the command names take connections, else why not."""
        ports = [p for p in self.ports.values() if re.search(rf"\b{p}\b", text)]
        deadline = time.time() + READY_SECONDS
        for port in ports:
            while not port_open(port):
                if time.time() > deadline:
                    return f"nothing listens on port {port} after {READY_SECONDS} s"
                time.sleep(0.2)
        return ""

    def stop(self):
        for group in self.groups:
            stop_group(group)
        self.groups = []
        if self.cluster:
            self.cluster.stop()

    def crm_database(self):
        found = glob.glob(os.path.join(self.env["QDX_ROOT"], "**", "crm.db"), recursive=True)
        return found[0] if found else None


def tail(output, lines=25):
    return "\n".join("  | " + line for line in output.rstrip().split("\n")[-lines:])


# ---- pictures -------------------------------------------------------------------------


def read_png(path):
    """(width, height, channels, colours, rows) of an 8-bit, non-interlaced PNG: each row
    the pixels' bytes, of which the first `colours` of every `channels` are colour (gray
    or red, green, blue; a palette's colours come out as gray levels)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is not a PNG file")
    pos, idat, palette = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"PLTE":
            palette = chunk
        elif kind == b"IDAT":
            idat.append(chunk)
        elif kind == b"IEND":
            break
    if depth != 8 or interlace != 0 or ctype not in (0, 2, 3, 4, 6):
        raise ValueError(f"{path}: a PNG of depth {depth}, colour type {ctype}, interlace "
                         f"{interlace} is not read here")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    # Adding two rows byte by byte without carries, on whole rows as integers.
    low, high = int.from_bytes(b"\x7f" * stride, "big"), int.from_bytes(b"\x80" * stride, "big")
    rows, previous, at = [], bytes(stride), 0
    for _ in range(height):
        kind, line = raw[at], raw[at + 1:at + 1 + stride]
        at += 1 + stride
        if kind == 1:
            out = bytearray(stride)
            for k in range(channels):
                out[k::channels] = bytes(v & 0xFF for v in itertools.accumulate(line[k::channels]))
            line = out
        elif kind == 2:
            x, y = int.from_bytes(line, "big"), int.from_bytes(previous, "big")
            line = (((x & low) + (y & low)) ^ ((x ^ y) & high)).to_bytes(stride, "big")
        elif kind in (3, 4):
            out = bytearray(line)
            for i in range(stride):
                a = out[i - channels] if i >= channels else 0
                b = previous[i]
                if kind == 3:
                    out[i] = (out[i] + ((a + b) >> 1)) & 0xFF
                    continue
                c = previous[i - channels] if i >= channels else 0
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                out[i] = (out[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            line = out
        previous = bytes(line)
        rows.append(previous)
    if ctype == 3:
        gray = bytes((palette[3 * v] * 299 + palette[3 * v + 1] * 587 + palette[3 * v + 2] * 114)
                     // 1000 for v in range(len(palette) // 3)) + bytes(256)
        rows = [row.translate(gray) for row in rows]
    return width, height, channels, 3 if ctype in (2, 6) else 1, rows


# How like a picture taken now must be to the page's. Fonts, hinting and antialiasing vary
# between machines and leave single pixels apart; a window laid out anew, another window
# or an error in its place moves whole areas.
SIZE_TOLERANCE = 0.05   # each side within 5 % (at least 8 px)
CELL = 8                # levels averaged over cells of about 8 x 8 pixels
CELL_LEVELS = 40        # a cell differs when its mean differs by more than this (of 255)
CELLS_APART = 0.06      # the pictures match when at most this share of cells differ


def cell_means(picture, columns, lines):
    """The mean level of the colour bytes in each cell of a grid over the picture."""
    width, height, channels, colours, rows = picture
    edges = [(i * width // columns, max((i + 1) * width // columns, i * width // columns + 1))
             for i in range(columns)]
    means = []
    for j in range(lines):
        top, bottom = j * height // lines, max((j + 1) * height // lines, j * height // lines + 1)
        sums = [0] * columns
        for row in rows[top:bottom]:
            for i, (left, right) in enumerate(edges):
                for k in range(colours):
                    sums[i] += sum(row[left * channels + k:right * channels:channels])
        means += [total / ((bottom - top) * (right - left) * colours)
                  for total, (left, right) in zip(sums, edges)]
    return means


def same_picture(page_png, shot_png):
    """('' when the window shot now looks like the page's picture, else how it differs;
    the share of cells apart).
    Sizes must agree within SIZE_TOLERANCE; then both are reduced to the same grid of
    cells of about CELL pixels, over each picture's own size, and at most CELLS_APART of
    the cells may differ in mean level (of their colour bytes) by more than CELL_LEVELS."""
    first, second = read_png(page_png), read_png(shot_png)
    (w1, h1), (w2, h2) = first[:2], second[:2]
    for side, a, b in (("width", w1, w2), ("height", h1, h2)):
        if abs(a - b) > max(8, SIZE_TOLERANCE * a):
            return f"the window is {w2}x{h2} pixels, the page's picture {w1}x{h1}", 1.0
    columns, lines = max(1, min(w1, w2) // CELL), max(1, min(h1, h2) // CELL)
    a, b = cell_means(first, columns, lines), cell_means(second, columns, lines)
    apart = sum(1 for x, y in zip(a, b) if abs(x - y) > CELL_LEVELS) / len(a)
    if apart > CELLS_APART:
        return (f"{apart:.1%} of the picture differs from the page's (at most "
                f"{CELLS_APART:.0%} may: fonts and antialiasing)"), apart
    return "", apart


def window_text_file(picture):
    """The text of what a window shows, which `--screenshot` writes beside its picture."""
    return re.sub(r"\.png$", "", picture) + ".txt"


# What a window shows that differs from run to run, each part as the placeholder both
# texts are read with: a date or a time (a schedule's default is today), the run's tree.
WINDOW_VARYING = [
    (re.compile(r"\b\d{1,2}[:.]\d\d([:.]\d\d)?(\s*[AP]M)?\b"), "TIME"),
    (re.compile(r"\b\d{1,4}[-/.]\d{1,2}[-/.]\d{1,4}\b"), "DATE"),
]


def window_lines(path, run=None):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if run:
        text = text.replace(run.tree, "TREE")
    for pattern, placeholder in WINDOW_VARYING:
        text = pattern.sub(placeholder, text)
    return text.rstrip("\n").split("\n")


def same_window_text(page_text, shot_text, run):
    """'' when the window shot now shows what the page's picture shows (its texts, the
    rows of its lists and trees, what is checked, selected and enabled: the text kept
    beside the picture), else the first lines that differ."""
    if not os.path.exists(page_text):
        return (f"the picture has no text of what it shows beside it "
                f"({os.path.basename(page_text)})")
    if not os.path.exists(shot_text):
        return "the window shot wrote no text of what it shows"
    expected, got = window_lines(page_text), window_lines(shot_text, run)
    if expected == got:
        return ""
    diff = [line for line in difflib.unified_diff(expected, got, "the page's picture",
                                                  "the window now", n=0, lineterm="")
            if not line.startswith(("---", "+++", "@@"))]
    return ("the window shows another content than the page's picture (- the picture, + "
            "now):\n" + "\n".join("    " + line for line in diff[:12]) +
            ("\n    ..." if len(diff) > 12 else ""))


def with_screenshot(text, picture_file):
    """The command with `--screenshot FILE` added to its qdxhost gui call."""
    return strip_comment(text) + " --screenshot " + shlex.quote(picture_file)


def check_window(run, command, source):
    """Failures of the window pictures of one command."""
    failures = []
    for number, picture in command.pictures:
        where = f"{command.page}:{number}"
        if run.xserver.error:
            failures.append(f"{where}: the picture {picture} cannot be compared: "
                            f"{run.xserver.error}")
            continue
        shot = os.path.join(run.tree, "out", os.path.basename(picture))
        # As `./build.sh screens` shoots it: on an X server, with nobody's answers scripted,
        # and no printer scheduler, so that no machine's queues show in a picture.
        env = dict(run.env, DISPLAY=run.xserver.display, QT_QPA_PLATFORM="xcb",
                   CUPS_SERVER=os.path.join(run.tree, "no-scheduler"))
        env.pop("QDX_PROMPTS", None)
        code, seconds, output = run.run(with_screenshot(run.as_run(command.text), shot),
                                        env=env, keep_state=False)
        if (code != 0 and not closed_unanswered(command.text, code, output)) \
                or not os.path.exists(shot):
            failures.append(f"{where}: {command.text} --screenshot: exit code {code}, no "
                            f"picture; its output:\n{tail(output)}")
            print(f"FAIL {seconds:5.1f}s {where}: window of {command.text}")
            continue
        # What it shows first: its texts name a difference where its pixels only count one.
        why, apart = same_window_text(os.path.join(source, window_text_file(picture)),
                                      window_text_file(shot), run), None
        if not why:
            why, apart = same_picture(os.path.join(source, picture), shot)
        if why:
            kept = os.path.join(tempfile.gettempdir(), "qdx-window-shots")
            os.makedirs(kept, exist_ok=True)
            shutil.copy(shot, kept)
            if os.path.exists(window_text_file(shot)):
                shutil.copy(window_text_file(shot), kept)
            failures.append(f"{where}: the window of '{command.text}' is not the page's "
                            f"picture {picture}: {why} (the window as shot: "
                            f"{os.path.join(kept, os.path.basename(shot))}; `./build.sh "
                            "screens` refreshes the pictures)")
            print(f"FAIL {seconds:5.1f}s {where}: window of {command.text} [{why}]")
        else:
            print(f"ok   {seconds:5.1f}s {where}: window of {command.text} matches {picture} "
                  f"({apart:.1%} apart)")
    return failures


# ---- pages a browser shows -------------------------------------------------------------

# A command that shows a page: the browser stand-in, or the modal web dialog.
SHOWS_PAGE = re.compile(r"\bqdxbrowser\s|\bqdxhost gui script ShowModalDialog\s")
PAGE_URL = re.compile(r"https?://[^\s\"']+")
PAGE_SCRIPT = ("JSON.stringify([document.readyState, location.href, document.title, "
               "document.body ? document.body.innerText : ''])")


def websocket_request(url, message, seconds=10):
    """The answer to one message of the browser engine's debugging protocol, sent on its
    web socket (RFC 6455: a masked text frame out, text frames back)."""
    where = urllib.parse.urlsplit(url)
    with socket.create_connection((where.hostname, where.port), timeout=seconds) as s:
        key = base64.b64encode(os.urandom(16)).decode()
        s.sendall(f"GET {where.path} HTTP/1.1\r\nHost: {where.netloc}\r\nUpgrade: websocket\r\n"
                  f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                  "Sec-WebSocket-Version: 13\r\n\r\n".encode())
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = s.recv(4096)
            if not chunk:
                raise OSError("the debugging socket closed")
            data += chunk
        head, data = data.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise OSError("the debugging socket refused: " + head.split(b"\r\n", 1)[0].decode())
        payload, mask = json.dumps(message).encode(), os.urandom(4)
        size = len(payload)
        length = (bytes([0x80 | size]) if size < 126 else
                  bytes([0x80 | 126]) + struct.pack(">H", size) if size < 65536 else
                  bytes([0x80 | 127]) + struct.pack(">Q", size))
        s.sendall(b"\x81" + length + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

        def read(n):
            nonlocal data
            while len(data) < n:
                chunk = s.recv(65536)
                if not chunk:
                    raise OSError("the debugging socket closed")
                data += chunk
            part, data = data[:n], data[n:]
            return part
        text = b""
        while True:
            first, second = read(2)
            size = second & 0x7F
            if size == 126:
                size, = struct.unpack(">H", read(2))
            elif size == 127:
                size, = struct.unpack(">Q", read(8))
            body = read(size)
            if first & 0x0F == 8:
                raise OSError("the debugging socket closed")
            if first & 0x0F in (0, 1):
                text += body
                if first & 0x80:
                    answer = json.loads(text)
                    text = b""
                    if answer.get("id") == message["id"]:
                        return answer


def shown_pages(port):
    """[(url, title, text)] of the loaded pages of the browser engine whose debugging port
    is port; [] while it has none or does not answer."""
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=3) as r:
            targets = json.load(r)
    except (OSError, ValueError):
        return []
    pages = []
    for target in targets:
        if target.get("type") != "page" or not target.get("webSocketDebuggerUrl"):
            continue
        try:
            answer = websocket_request(target["webSocketDebuggerUrl"], {
                "id": 1, "method": "Runtime.evaluate",
                "params": {"expression": PAGE_SCRIPT, "returnByValue": True}})
            state, url, title, text = json.loads(answer["result"]["result"]["value"])
        except (OSError, ValueError, KeyError, TypeError):
            continue
        if state == "complete":
            pages.append((url, title, text))
    return pages


def served_title(url):
    """(the page's status and reason, its <title>) as the server answers url."""
    try:
        with urllib.request.urlopen(url, timeout=10) as r:
            body = r.read().decode("utf-8", "replace")
            status = f"{r.status} {r.reason}"
    except urllib.error.HTTPError as error:
        return f"{error.code} {error.reason}", None
    except OSError as error:
        return f"no answer ({error})", None
    found = re.search(r"<title>(.*?)</title>", body, re.S | re.I)
    return status, html.unescape(found.group(1).strip()) if found else ""


def page_shown_wrong(url, pages):
    """'' when the browser showed the page at url as its server serves it: the page
    answers 200, and the browser shows it with its title and some text."""
    status, title = served_title(url)
    if not status.startswith("200"):
        return f"the page {url} answers {status}"
    shown = [p for p in pages if p[0].rstrip("/") == url.rstrip("/")]
    if not shown:
        return (f"the browser showed no page of {url} (it showed: "
                f"{', '.join(p[0] for p in pages) or 'none'})")
    _, shown_title, text = shown[0]
    if title and shown_title != title:
        return f"the browser shows the title '{shown_title}', the page's is '{title}'"
    if not text.strip():
        return "the browser shows the page without any text"
    return ""


# ---- shown output ---------------------------------------------------------------------

TIMESTAMP = r"\d{4}-\d\d-\d\d[T ]\d\d:\d\d(:\d\d(\.\d+)?)?Z?"
CLOCK = r"\d\d?:\d\d(:\d\d)?"


def shown_pattern(line, run):
    """A shown line of output as a pattern: `...` stands for any text, a date and time or
    a time of day for any, runs of blanks for any blanks, paths under /tmp/ are the tree's."""
    line = run.in_tree(line).strip()
    pattern = ""
    for piece in re.split(rf"(\.\.\.|{TIMESTAMP}|{CLOCK}|\s+)", line):
        if piece is None or piece == "":
            continue
        if piece == "...":
            pattern += ".*"
        elif piece.isspace():
            pattern += r"\s+"
        elif re.fullmatch(TIMESTAMP, piece):
            pattern += TIMESTAMP
        elif re.fullmatch(CLOCK, piece):
            pattern += CLOCK
        else:
            pattern += re.escape(piece)
    return re.compile(pattern)


def shown_lines_appear(shown, output, run):
    """'' when each shown line matches a line of the output, in order (other lines may
    come between), else the first that does not."""
    real = [line.strip() for line in output.split("\n")]
    at = 0
    for line in shown.lines:
        pattern = shown_pattern(line, run)
        while at < len(real) and not pattern.fullmatch(real[at]):
            at += 1
        if at == len(real):
            return f"the shown line '{line}' is not in the output (in this order)"
        at += 1
    return ""


# A NAME=VALUE word of a log line: a field of the request (its id, the balancer's id, a
# job, sizes) or an outcome with a value.
FIELD = re.compile(r"[A-Za-z][\w-]*=\S*")


def without_fields(line):
    return " ".join(word for word in line.split() if not FIELD.fullmatch(word))


def log_form(line):
    """A shown log line as the form of its kind. Its NAME=VALUE words are left out, here and
    in the real lines: the page tells in words which of them a line holds, and when (the
    balancer's id, a job's). The other words are kept, with the values that differ from
    request to request as placeholders: a date and time, a word with a digit (a status, a
    duration), a path, an HTTP method; the text after a word ending in ':' is a message,
    any text."""
    pattern = []
    for word in without_fields(line).split():
        if re.fullmatch(TIMESTAMP, word):
            pattern.append(TIMESTAMP)
        elif word.endswith(":"):
            pattern.append(r"\S+:.*")
            break
        elif word.startswith("/"):
            pattern.append(r"/\S*")
        elif word in ("GET", "POST", "PUT", "DELETE", "HEAD"):
            pattern.append(r"[A-Z]+")
        elif re.search(r"\d", word):
            pattern.append(re.sub(r"\d+", r"\\d+", re.escape(word)))
        else:
            pattern.append(re.escape(word))
    return re.compile(r"\s+".join(pattern))


def log_forms(shown, run):
    """'' when every line of the shown block's file has the form of one shown line."""
    path = run.in_tree(shown.target)
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            real = [line.rstrip("\n") for line in f if line.strip()]
    except OSError as error:
        return f"the log {shown.target} cannot be read: {error}"
    if not real:
        return f"the log {shown.target} is empty"
    forms = [log_form(line) for line in shown.lines]
    for line in real:
        if not any(form.fullmatch(without_fields(line)) for form in forms):
            return (f"the line '{line}' of {shown.target} has the form of no line the page "
                    "shows")
    return ""


# ---- haproxy --------------------------------------------------------------------------


def check_haproxy(run, config):
    """(skipped reason or None, failure or None)."""
    haproxy = shutil.which("haproxy")
    if haproxy is None:
        return "haproxy is not installed (Debian package haproxy), so its file is not checked", None
    if shutil.which("openssl") is None:
        return "openssl is not installed, so no certificate for the file's `crt` is made", None
    folder = os.path.join(run.tree, "haproxy")
    os.makedirs(folder, exist_ok=True)
    text = run.in_tree(config.text)
    # Each file the configuration names (`crt FILE`) is a throw-away certificate with its key.
    for pem in re.findall(r"\bcrt\s+(\S+)", text):
        made = subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
             "/CN=crm.example.com", "-keyout", pem + ".key", "-out", pem + ".crt"],
            capture_output=True, text=True)
        if made.returncode != 0:
            return None, f"openssl could not make a certificate: {made.stderr[-500:]}"
        with open(pem, "w") as out:
            out.write(open(pem + ".crt").read() + open(pem + ".key").read())
    cfg = os.path.join(folder, "haproxy.cfg")
    with open(cfg, "w") as f:
        # "beside its global section": the page's sections follow one that logs, as
        # Debian's does.
        f.write("global\n    log /dev/log local0\n\n" + text + "\n")
    # A warning counts as a fault (-dW): the page's file should need no second look.
    checked = subprocess.run([haproxy, "-dW", "-c", "-f", cfg], capture_output=True, text=True)
    if checked.returncode != 0:
        return None, f"haproxy -c refuses it:\n{tail(checked.stdout + checked.stderr)}"
    return None, None


# ---- settings' effects ----------------------------------------------------------------

CONTACT = "CQDX10000001"


def merge_letter(run, template="Contact Letter", extra=""):
    out = os.path.join(run.scratch, f"effect-{run.runs}")
    code, _, output = run.run(f"build/bin/qdxhost merge --template '{template}' --contacts "
                              f"{CONTACT} --out {shlex.quote(out)} {extra}", keep_state=False)
    return code, output, out


def letter_text(folder):
    texts = []
    for path in glob.glob(os.path.join(folder, "*.doc")):
        with zipfile.ZipFile(path) as z:
            texts.append(re.sub(r"<[^>]+>", "", z.read("word/document.xml").decode("utf-8")))
    return "\n".join(texts)


def effect_area_code(run, match):
    """A seven-digit phone number on a phone-formatted field takes the area code."""
    code = match.group(1)
    db = run.crm_database()
    if not db:
        return "no sample database to merge a letter from"
    # The sample's phone numbers have eight digits: the contact gets one of seven.
    phone = "555-0123"
    with sqlite3.connect(db) as con:
        con.execute("UPDATE CONTACT SET WORKPHONE = ? WHERE CONTACTID = ?", (phone, CONTACT))
        data, = con.execute("SELECT DATA FROM PLUGIN WHERE NAME = 'Contact Letter'").fetchone()
        # A copy of the sample letter with the contact's work phone in the phone format.
        source = os.path.join(run.tree, "letter.zip")
        with open(source, "wb") as f:
            f.write(data)
        target = os.path.join(run.tree, "phone-letter.zip")
        field = ('<w:p><w:fldSimple w:instr=" MERGEFIELD &quot;CONTACT_WORKPHONE&quot; '
                 '&lt;QDXMergeField name=&quot;WORKPHONE&quot; calculated=&quot;false&quot; '
                 'formatType=&quot;7&quot; formatString=&quot;&quot;&gt;&lt;/QDXMergeField&gt; ">'
                 '<w:r><w:t>WORKPHONE</w:t></w:r></w:fldSimple></w:p>')
        with zipfile.ZipFile(source) as old, zipfile.ZipFile(target, "w") as new:
            for item in old.infolist():
                part = old.read(item.filename)
                if item.filename == "word/document.xml":
                    part = part.replace(b"</w:body>", field.encode() + b"</w:body>")
                new.writestr(item, part)
        con.execute("CREATE TEMP TABLE PHONELETTER AS SELECT * FROM PLUGIN "
                    "WHERE NAME = 'Contact Letter'")
        con.execute("UPDATE PHONELETTER SET PLUGINID = 'PDOCSCHECK01', NAME = 'Phone Letter', "
                    "DATA = ?", (open(target, "rb").read(),))
        con.execute("INSERT INTO PLUGIN SELECT * FROM PHONELETTER")
    digits = re.sub(r"\D", "", phone)
    exit_code, output, out = merge_letter(run, "Phone Letter")
    if exit_code != 0:
        return f"the merge of a letter with a phone field failed:\n{tail(output)}"
    expected = f"({code}) {digits[:3]}-{digits[3:]}"
    if expected not in letter_text(out):
        return f"the merged letter does not show the phone number as {expected}"
    return ""


def effect_temp_path(run, match):
    """A job's working files go under the folder set."""
    folder = run.in_tree(match.group(1))
    exit_code, output, _ = merge_letter(run)
    if exit_code != 0:
        return f"a merge with the temporary folder set failed:\n{tail(output)}"
    if not os.path.isdir(folder) or not os.listdir(folder):
        return f"a merge left nothing in {match.group(1)} (here {folder})"
    return ""


def effect_key_set(run, match):
    """A changed scrambler key locks every job out."""
    exit_code, output, _ = merge_letter(run)
    if exit_code == 0 or "error 574" not in output:
        return (f"a merge under a changed key exits {exit_code} without 'error 574':\n"
                f"{tail(output)}")
    return ""


def effect_key_deleted(run, match):
    """Deleting the key lets every job run again."""
    exit_code, output, _ = merge_letter(run)
    if exit_code != 0:
        return f"a merge after the key was deleted failed:\n{tail(output)}"
    return ""


def effect_from_address(run, match):
    """A sent mail is from the profile's address."""
    address = match.group(1)
    exit_code, output, _ = merge_letter(run, "Contact E-mail", "--to email")
    if exit_code != 0:
        return f"a merge to e-mail failed:\n{tail(output)}"
    mails = sorted(glob.glob(os.path.join(run.env["QDX_ROOT"], "**", "*.eml"), recursive=True),
                   key=os.path.getmtime)
    if not mails:
        return "a merge to e-mail left no message in the outbox"
    with open(mails[-1], encoding="utf-8", errors="replace") as f:
        head = f.read().split("\n\n", 1)[0]
    sender = re.search(r"^From:(.*)$", head, re.M | re.I)
    if not sender or address not in sender.group(1):
        return (f"the message sent is from '{sender.group(1).strip() if sender else ''}', "
                f"not {address}")
    return ""


# The page that sets a setting, its command (a pattern over it) and how its effect is
# seen; a page that no longer holds the command is reported, so that no effect goes
# unseen unnoticed. The HTTP time-outs are left out: seeing them needs a server silent for
# longer than a minute.
SETTINGS = "docs/settings.md"
MAIL_MERGE_KEY = r'"HKCU\\Software\\Quendrel\\MailMerge"'
MACHINE_KEY = r'"HKLM\\Software\\Quendrel\\MailMerge"'
EFFECTS = [
    (SETTINGS, re.compile(rf"qdxreg add {MAIL_MERGE_KEY} /v AreaCode /d (\d+)"),
     effect_area_code),
    (SETTINGS, re.compile(r'qdxreg add "HKLM\\Software\\Quendrel\\PathManager" '
                          r"/v MailMergeTempPath /d (\S+)"), effect_temp_path),
    (SETTINGS, re.compile(rf"qdxreg add {MACHINE_KEY} /v ScramblerDefaultKey"), effect_key_set),
    (SETTINGS, re.compile(rf"qdxreg delete {MACHINE_KEY} /v ScramblerDefaultKey"),
     effect_key_deleted),
    (SETTINGS, re.compile(r'qdxreg add "HKCU\\Software\\Quendrel\\Mail\\Profiles\\Outlook" '
                          r"/v EmailAddress /d (\S+)"), effect_from_address),
]


# ---- the run --------------------------------------------------------------------------


def closed_unanswered(text, code, output):
    """A window the page only opens is closed by the check as a reader closes it: what
    it offers does not happen, which the command reports with exit code 1."""
    if code != 1 or "--press" in text or not re.search(r"\bqdxhost gui \w", text):
        return False
    lines = [line.strip() for line in output.splitlines() if line.strip()]
    return bool(lines) and lines[-1] in ("canceled", "not merged", "Cancelled.",
                                         "closed: Cancel")


def run_command(run, command, failures):
    """Runs one command of the page; True when it passed."""
    if re.fullmatch(r"pg_ctlcluster \d+ main start", command.text.strip()):
        why = run.cluster.start() if run.cluster else "no private cluster"
        report(command, 0.0, why, "", failures, "the private cluster")
        return not why
    # Other tests run beside this one: what finds processes by name would reach theirs.
    if re.search(r"\b(pgrep|pkill|killall)\b", command.text):
        report(command, 0.0, "it acts on every process of a name on this machine, those of "
               "other runs too; mark its block `<!-- docs-check: skip machine-processes -->`",
               "", failures)
        return False
    # Nothing else reaches the machine's own cluster: such a block is marked to be skipped.
    word = program_word(command.text)
    if word in ("pg_ctlcluster", "pg_conftool") or (word == "su" and not run.cluster):
        report(command, 0.0, "it would change this machine's PostgreSQL; only `pg_ctlcluster N "
               "main start` and `su postgres -c` go to the run's private cluster", "", failures)
        return False
    # A server in plain HTTP, whose cookie acts as any user, listens where only the
    # balancer reaches it.
    if re.search(r"--address\s+(0\.0\.0\.0|::)(\s|$)", command.text):
        report(command, 0.0, "it starts a server on every interface of the machine; a page "
               "starts one on 127.0.0.1 (or the private address the balancer reaches)", "",
               failures)
        return False
    prints = "--to printer" in command.text
    if prints and run.cups.error:
        report(command, 0.0, f"no private scheduler to print to: {run.cups.error}", "", failures)
        return False
    stays_open = program_word(command.text).split("/")[-1] in STAYS_OPEN
    jobs = run.cups.job_count() if prints else 0
    text = run.as_run(command.text)
    # A page shown is read through the browser engine's debugging port, as soon as it
    # has loaded.
    # It is shown as to a reader, with nobody's answers scripted (a scripted run cancels
    # a modal page at once), and stopped once read.
    shows_page, pages, env = SHOWS_PAGE.search(command.text), [], None
    if shows_page:
        stays_open = True
        debugging = free_port()
        env = dict(run.env, QTWEBENGINE_REMOTE_DEBUGGING=f"127.0.0.1:{debugging}")
        env.pop("QDX_PROMPTS", None)
        url = (PAGE_URL.search(text) or [""])[0]

        def page_loaded():
            pages[:] = shown_pages(debugging)
            return any(p[0].rstrip("/") == url.rstrip("/") for p in pages)
    code, seconds, output = run.run(text, OPEN_WINDOW_SECONDS if stays_open else COMMAND_SECONDS,
                                    env=env, keep_state=not shows_page,
                                    until=page_loaded if shows_page else None)
    run.last_output = output
    why = None
    chatter = [line for line in output.split("\n") if ENGINE_CHATTER.match(line.strip())]
    if code is None and not stays_open:
        why = f"still running after {COMMAND_SECONDS} s"
    elif code is not None and code != command.exit_code \
            and not closed_unanswered(command.text, code, output):
        why = f"exit code {code}" + (f", the page shows {command.exit_code}"
                                     if command.exit_code else "")
    elif chatter:
        why = ("it printed the browser engine's own lines, which are not the program's: "
               + " / ".join(chatter[:3]))
    elif shows_page:
        why = page_shown_wrong(url, pages) or None
    elif leaves_running(text):
        why = run.wait_ready(text) or None
    elif prints:
        deadline = time.time() + 60
        while run.cups.job_count() == jobs and time.time() < deadline:
            time.sleep(0.2)
        if run.cups.job_count() == jobs:
            why = f"exit code 0 but no job reached the queue {QUEUE}"
    report(command, seconds, why, output, failures)
    return not why


def report(item, seconds, why, output, failures, note=""):
    text = getattr(item, "text", "")
    if why:
        failures.append(f"{item.where()}: {text}\n  {why}; its output:\n{tail(output)}")
        print(f"FAIL {seconds:5.1f}s {item.where()}: {text}  [{why}]")
    else:
        print(f"ok   {seconds:5.1f}s {item.where()}: {text}" + (f"  [{note}]" if note else ""))
    sys.stdout.flush()


def verdict(where, what, why, failures, seconds=None):
    """Prints a check's line and keeps its failure; 1 when it passed, else 0."""
    took = f"{seconds:5.1f}s" if seconds is not None else "      "
    if why:
        failures.append(f"{where}: {what}: {why}")
        print(f"FAIL {took} {where}: {what}  [{why}]")
        return 0
    print(f"ok   {took} {where}: {what}")
    return 1


def run_page(run, items, source, failures):
    passed = skipped = 0
    for item in items:
        added = isinstance(item, Command) and SYSTEM_USER.match(item.text.strip())
        if added and item.skip:
            run.system_user = added.group(1)
    for step in PAGE_SETUP.get(run.page, []):
        code, _, output = run.run(step)
        if code != 0:
            failures.append(f"{run.page}: the page's setup '{step}' failed ({code}):\n{output}")
    for item in items:
        if isinstance(item, HaproxyConfig):
            skip, failure = check_haproxy(run, item)
            if skip:
                skipped += 1
                print(f"skip       {item.where()}: the haproxy configuration  [{skip}]")
            else:
                passed += verdict(item.where(), "the haproxy configuration (haproxy -c)",
                                  failure, failures)
            continue
        if isinstance(item, Shown):
            why = (shown_lines_appear(item, run.last_output, run) if item.kind == "output"
                   else log_forms(item, run))
            shown = " ".join(part for part in (item.kind, item.target) if part)
            passed += verdict(item.where(), f"what the page shows ({shown})", why, failures)
            continue
        if item.skip:
            skipped += 1 + len(item.pictures)
            print(f"skip       {item.where()}: {item.text}  "
                  f"[{SKIP_REASONS.get(item.skip, item.skip)}]")
            continue
        if not run_command(run, item, failures):
            continue
        passed += 1
        if item.pictures:
            found = check_window(run, item, source)
            failures += found
            passed += len(item.pictures) - len(found)
        for page, pattern, effect in EFFECTS:
            match = pattern.search(item.text)
            if page != run.page or not match:
                continue
            started = time.time()
            why = effect(run, match)
            passed += verdict(item.where(), f"the effect: {effect.__doc__.strip()}", why,
                              failures, time.time() - started)
    return passed, skipped


def every_page(source):
    return ["README.md"] + sorted(os.path.relpath(p, source)
                                  for p in glob.glob(os.path.join(source, "docs", "*.md")))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("pages", nargs="*")
    args = parser.parse_args()
    source, build = os.path.abspath(args.source), os.path.abspath(args.build)
    pages = args.pages or every_page(source)

    # A stop from outside (ctest's time-out, Ctrl-C) still stops what this run started.
    def stopped(number, _frame):
        raise SystemExit(f"stopped by signal {number}")
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, stopped)

    problems, items = [], {}
    for page in pages:
        items[page] = page_items(source, page, problems)
        for where, pattern, effect in EFFECTS:
            if where == page and not any(isinstance(i, Command) and pattern.search(i.text)
                                         for i in items[page]):
                problems.append(f"{page}: no command sets what this is seen by: "
                                f"{effect.__doc__.strip()} ({pattern.pattern})")

    clean_abandoned_runs()
    work = tempfile.mkdtemp(prefix="qdx-docs-")
    with open(os.path.join(work, "owner"), "w") as f:
        f.write(str(os.getpid()))
    # The private cluster's server runs as another user under root: it passes through.
    os.chmod(work, 0o711)
    failures, passed, skipped = list(problems), 0, 0
    cups = xserver = run = None
    try:
        cups = PrivateCups(os.path.join(work, "cups"))
        xserver = PrivateX(work)
        env0 = base_environment(work, cups)
        for page in pages:
            run = PageRun(work, page, source, build, env0, cups, xserver)
            if any(isinstance(i, Command) and re.match(r"pg_ctlcluster ", i.text)
                   for i in items[page]):
                os.chmod(run.tree, 0o711)
                run.cluster = PrivateCluster(os.path.join(run.tree, "pg"), run.ports[5432])
            try:
                page_passed, page_skipped = run_page(run, items[page], source, failures)
            finally:
                run.stop()
            passed, skipped = passed + page_passed, skipped + page_skipped
    finally:
        if run:
            run.stop()
        for server in (cups, xserver):
            if server:
                server.stop()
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
