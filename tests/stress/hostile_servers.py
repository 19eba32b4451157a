#!/usr/bin/python3
"""Runs `qdxhost merge --server URL` against small stand-in servers that misbehave as a
hostile or broken server does, several jobs at once, and checks how each job ends.

The servers, each on a free port of 127.0.0.1:

- trickle: answers a byte a second, so that no silence bound ever ends the request;
- huge: answers at once with a body of --huge-mib MiB;
- deflate: a small deflate body that inflates to a zip holding one stored entry of
  --huge-mib MiB;
- fail: answers 500 Internal Server Error;
- silent: takes the request and never answers;
- records: answers a data request with a well-formed record set of --records-mib MiB
  (about a million rows of text) whose columns are those the request asks for, a zip
  of about a megabyte.

Each job gets an overall bound (HTTPTimeout) between 3 s and --max-timeout s in a tree
of its own (QDX_ROOT). A job passes when it ends by itself with the job's own exit
status (1: the job failed, as it must against these servers), nothing in its output is a
report of a sanitizer or of the C library's heap checks, and it says what a user needs:
a job that waited 5 s or more names the server on a waiting line, one that the overall
bound ended names the server and the bound, a 500 reads "There was an HTTP error:
Internal Server Error (500)", and a record set past the bounds names the server. Each
kind's longest run and highest peak memory (the job's VmHWM) are printed at the end.

Its purpose is what a sanitizer build (QDX_SANITIZE) sees, whose ctest runs it; the
normal build's ctest runs a short form (--runs 40 --jobs 6, under a minute) for how the
jobs end; any build can run it longer by hand, e.g. 300 runs of the normal build:

  tests/stress/hostile_servers.py --build build --runs 300 --jobs 6

Usage: hostile_servers.py --build DIR [--runs N] [--jobs N] [--max-timeout S]
                          [--huge-mib N] [--records-mib N] [--seed N] [--kinds K,...]
Exit code 0 when every run passed; each other run is reported with its server, its bound,
how it ended and the end of its output. Only processes it started are stopped.
"""

import argparse
import concurrent.futures
import io
import os
import random
import re
import shutil
import signal
import socket
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import zipfile
import zlib

KINDS = ("trickle", "huge", "deflate", "fail", "silent", "records")
SESSION = "6F1D2C3B-0A49-4C8E-9B7A-5D2E1F0C3A4B"
PAGE = "/crm/QDXMailMergeServer.ashx"
# What a sanitizer, glibc's heap checks or the C++ run time print when they stop a program.
REPORTS = ("Sanitizer", "runtime error:", "corrupted size", "corrupted double-linked",
           "double free", "free(): ", "malloc(): ", "Segmentation fault", "terminate called")
# Beyond its bound, how long a job may take to end (loading, a huge answer, a slow build).
GRACE_S = 120


def read_request(conn):
    """Reads one request (headers and a Content-Length body): its body, or None when the
    peer left."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return None
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip() or b"0")
    while len(body) < length:
        chunk = conn.recv(65536)
        if not chunk:
            return None
        body += chunk
    return body


def asked_columns(command):
    """The column names a streamed command's SELECT asks for (three of its own when its
    text does not name them)."""
    for text in (command.decode("utf-16-le", "ignore"), command.decode("utf-8", "ignore")):
        found = re.search(r"SELECT\s+(?:DISTINCT\s+)?(.*?)\s+FROM\s", text, re.I | re.S)
        if not found:
            continue
        names, depth, item = [], 0, ""
        for c in found.group(1) + ",":
            depth += c == "("
            depth -= c == ")"
            if c == "," and depth == 0:
                names.append(re.split(r"[\s.]", item.strip())[-1].strip('[]"'))
                item = ""
            else:
                item += c
        if all(re.fullmatch(r"[A-Za-z_]\w*", n) for n in names):
            return names
    return ["A", "B", "C"]


def record_set(columns, size):
    """A record set in the persistence format, of rows of text up to about size bytes."""
    head = ("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
            "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
            "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
            "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>")
    for number, name in enumerate(columns, 1):
        head += ("<s:AttributeType name='%s' rs:number='%d'><s:datatype dt:type='string' "
                 "dt:maxLength='255'/></s:AttributeType>" % (name, number))
    head += "<s:extends type='rs:rowbase'/></s:ElementType></s:Schema><rs:data>"
    row = "<z:row %s/>\n" % " ".join("%s='%s'" % (n, n[0] * 70) for n in columns)
    yield head.encode()
    block = (row * max(1, (1 << 20) // len(row))).encode()
    for _ in range(max(1, size // len(block))):
        yield block
    yield b"</rs:data></xml>"


class Servers:
    """One listener per kind, each connection served on a thread of its own."""

    def __init__(self, huge_mib, records_mib):
        self.stopping = threading.Event()
        self.huge = huge_mib << 20
        self.records = records_mib << 20
        self.answers = {}  # a records answer by the columns asked
        self.answers_lock = threading.Lock()
        self.deflated = self._deflated_zip(self.huge)
        self.servers = {}
        for kind in KINDS:
            handler = self._handler(kind)
            server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), handler)
            server.daemon_threads = True
            server.block_on_close = False
            threading.Thread(target=server.serve_forever, daemon=True).start()
            self.servers[kind] = server

    @staticmethod
    def _deflated_zip(size):
        raw = io.BytesIO()
        with zipfile.ZipFile(raw, "w", zipfile.ZIP_STORED) as archive:
            with archive.open("Query1.Query", "w", force_zip64=True) as entry:
                block = bytes(1 << 20)
                for _ in range(size >> 20):
                    entry.write(block)
        packer = zlib.compressobj(9, zlib.DEFLATED, -15)  # raw deflate, as the host reads it
        return packer.compress(raw.getvalue()) + packer.flush()

    def url(self, kind):
        return "http://127.0.0.1:%d%s" % (self.servers[kind].server_address[1], PAGE)

    def stop(self):
        self.stopping.set()
        for server in self.servers.values():
            server.shutdown()
            server.server_close()

    def _handler(self, kind):
        servers = self

        class Handler(socketserver.BaseRequestHandler):
            def handle(self):
                conn = self.request
                try:
                    body = read_request(conn)
                    if body is None:
                        return
                    if kind == "records":
                        servers._records(conn, body)
                    else:
                        getattr(servers, "_" + kind)(conn)
                except OSError:
                    pass  # the client gave up: what these servers are for

        return Handler

    def _trickle(self, conn):
        answer = (b"HTTP/1.1 200 OK\r\nContent-Type: application/x-zip-compressed\r\n"
                  b"Content-Length: 100000\r\n\r\n" + b"x" * 100000)
        for byte in answer:
            if self.stopping.wait(1.0):
                return
            conn.sendall(bytes([byte]))

    def _huge(self, conn):
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/x-zip-compressed\r\n"
                     b"Content-Length: %d\r\n\r\n" % self.huge)
        block = bytes(1 << 20)
        for _ in range(self.huge >> 20):
            if self.stopping.is_set():
                return
            conn.sendall(block)

    def _deflate(self, conn):
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/x-zip-compressed\r\n"
                     b"Content-Encoding: deflate\r\nContent-Length: %d\r\n\r\n"
                     % len(self.deflated) + self.deflated)

    def _fail(self, conn):
        body = b"<html><body>broken</body></html>"
        conn.sendall(b"HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\n"
                     b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(body) + body)

    def _records(self, conn, body):
        try:
            with zipfile.ZipFile(io.BytesIO(body)) as request:
                asked = [asked_columns(request.read(name)) for name in request.namelist()]
        except zipfile.BadZipFile:
            asked = [["A", "B", "C"]]
        key = tuple(tuple(columns) for columns in asked)
        with self.answers_lock:
            if key not in self.answers:
                raw = io.BytesIO()
                with zipfile.ZipFile(raw, "w", zipfile.ZIP_DEFLATED) as answer:
                    for number, columns in enumerate(asked):
                        # The first entry holds the rows; the others are as small as can be.
                        with answer.open("Query%d.Query" % number, "w",
                                         force_zip64=True) as entry:
                            for piece in record_set(columns, self.records if number == 0
                                                    else 0):
                                entry.write(piece)
                self.answers[key] = raw.getvalue()
            answer = self.answers[key]
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/x-zip-compressed\r\n"
                     b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(answer) + answer)

    def _silent(self, conn):
        conn.settimeout(0.5)
        while not self.stopping.is_set():
            try:
                if not conn.recv(65536):
                    return
            except socket.timeout:
                pass


def vm_hwm_mb(pid):
    """A running process's peak resident memory so far (VmHWM) in MB, or None."""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) // 1024
    except OSError:
        pass
    return None


def run(command, env, timeout):
    """The exit status and output of command, killed (its own group) past timeout, and
    its peak resident memory in MB (its VmHWM, as last seen while it ran)."""
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, start_new_session=True)
    output = []
    reader = threading.Thread(target=lambda: output.append(process.stdout.read()))
    reader.start()
    killed = False
    peak = 0
    deadline = time.monotonic() + timeout
    while process.poll() is None:
        peak = max(peak, vm_hwm_mb(process.pid) or 0)
        if time.monotonic() > deadline and not killed:
            os.killpg(process.pid, signal.SIGKILL)
            killed = True
        time.sleep(0.02)
    reader.join()
    out = output[0] if output else b""
    return process.returncode, out.decode("utf-8", "replace"), killed, peak


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True, help="the build folder (its bin/ is used)")
    parser.add_argument("--runs", type=int, default=40)
    parser.add_argument("--jobs", type=int, default=4, help="jobs at once")
    parser.add_argument("--max-timeout", type=int, default=12,
                        help="the longest overall bound a job gets, in seconds (3 or more)")
    parser.add_argument("--huge-mib", type=int, default=128)
    parser.add_argument("--records-mib", type=int, default=250)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--kinds", default=",".join(KINDS))
    args = parser.parse_args()
    kinds = args.kinds.split(",")
    if not set(kinds) <= set(KINDS) or args.max_timeout < 3 or args.runs < 1 or args.jobs < 1:
        parser.error("kinds are %s; --max-timeout is 3 or more; --runs and --jobs 1 or more"
                     % ",".join(KINDS))
    bin_dir = os.path.join(os.path.abspath(args.build), "bin")
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    chosen = random.Random(seed)
    print("seed %d, %d runs, %d at once" % (seed, args.runs, args.jobs), flush=True)

    work = tempfile.mkdtemp(prefix="qdx-hostile-servers-")
    servers = Servers(args.huge_mib, args.records_mib)
    base_env = {k: v for k, v in os.environ.items() if k != "QDX_CRM_CONNECTION"}
    base_env.update(QDX_MERGE_SESSION=SESSION, QT_QPA_PLATFORM="offscreen")
    try:
        # A tree per job slot, for its own bound; a job takes a free one. The job fails
        # at its first look-up, before it would load a library: none is registered.
        free = [dict(base_env, QDX_ROOT=os.path.join(work, "root%d" % i))
                for i in range(args.jobs)]
        lock = threading.Lock()
        figures = {}  # per kind: the longest run in s, the highest peak memory in MB
        plan = [(chosen.choice(kinds), chosen.randint(3, args.max_timeout))
                for _ in range(args.runs)]

        def one(number, kind, bound):
            with lock:
                env = free.pop()
            try:
                run([os.path.join(bin_dir, "qdxreg"), "add",
                     "HKCU\\Software\\Quendrel\\MailMerge", "/v", "HTTPTimeout", "/t",
                     "REG_DWORD", "/d", str(bound), "/f"], env, 120)
                out_dir = os.path.join(work, "out%d" % number)
                started = time.monotonic()
                status, out, killed, peak = run(
                    [os.path.join(bin_dir, "qdxhost"), "merge", "--server", servers.url(kind),
                     "--template", "Contact Letter", "--contacts", "CQDX10000001",
                     "--out", out_dir], env, bound + GRACE_S)
                took = time.monotonic() - started
                shutil.rmtree(out_dir, ignore_errors=True)
            finally:
                with lock:
                    free.append(env)
            with lock:
                worst = figures.setdefault(kind, [0.0, 0])
                worst[0] = max(worst[0], took)
                worst[1] = max(worst[1], peak)
            return check(kind, servers.url(kind), bound, status, out, killed, took)

        def check(kind, url, bound, status, out, killed, took):
            faults = []
            if killed:
                faults.append("did not end within %d s" % (bound + GRACE_S))
            elif status != 1:
                faults.append("ended with %s, not the job's own 1" % status)
            reports = [r for r in REPORTS if r in out]
            if reports:
                faults.append("reported: " + ", ".join(reports))
            # The request of these waits the whole bound; the line comes 5 s into it.
            waits = kind in ("trickle", "silent") and not killed
            if waits and bound >= 7 and "waiting for the server " + url not in out:
                faults.append("waited %.0f s without a line naming the server" % took)
            if waits and "from %s within %d s" % (url, bound) not in out:
                faults.append("no line naming the server and the bound of %d s" % bound)
            if kind == "fail" and \
                    "There was an HTTP error: Internal Server Error (500)" not in out:
                faults.append("the 500 does not read as the engine's requests report it")
            if kind == "records" and not killed and \
                    "The answer of the server %s to a data request" % url not in out:
                faults.append("the record set's refusal does not name the server")
            return faults, bool(reports), out

        failed = 0
        reported = 0
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = {pool.submit(one, n, kind, bound): (n, kind, bound)
                       for n, (kind, bound) in enumerate(plan)}
            for future in concurrent.futures.as_completed(futures):
                number, kind, bound = futures[future]
                faults, report, out = future.result()
                if report:
                    reported += 1
                if faults:
                    failed += 1
                    tail = "\n".join(out.splitlines()[-40:])
                    print("run %d (%s server, bound %d s): %s\n%s\n" %
                          (number, kind, bound, "; ".join(faults), tail), flush=True)
        for kind, (took, peak) in sorted(figures.items()):
            print("%s: longest run %.1f s, highest peak memory %d MB" % (kind, took, peak))
        print("%d runs: %d passed, %d failed, %d with a report" %
              (args.runs, args.runs - failed, failed, reported))
        return 0 if failed == 0 else 1
    finally:
        servers.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
