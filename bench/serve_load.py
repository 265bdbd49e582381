#!/usr/bin/env python3
"""qv7734ctl serve under load and bad input, in real time, on loopback only.

Starts serve on the default simulated bench on a free 127.0.0.1 port and
measures, from the outside, what a lab's Prometheus would see:

  load      50 scrapes a second for 10 s: every scrape's time (connect to
            the last byte), and how late each reading was for its due time
            (qv7734_last_reading_timestamp_seconds against the first
            reading plus k intervals)
  away      the part pulled through the control pipe, 50 scrapes a second
            for 5 s while every reading runs its link checks to their
            deadlines on the bus: the scrape times, and qv7734_up 0
  hostile   10 s of a good client scraping 10 times a second while, at the
            same time, 200 malformed requests, a request with a 1 MB
            header, a client that sends one byte a second, 1,000
            connections held open with nothing sent and 1,000 slow clients
            (a byte of a request every 3 s each): every good scrape must
            be answered, and the readings keep their schedule

The targets: no scrape over 50 ms, no reading more than 100 ms late, every
good scrape answered, serve at most 4 threads and under 8 MB resident
idle. Exits 1 when one is missed.

    bench/serve_load.py [--ctl build/qv7734ctl] [--interval 0.2] [--seconds 10]

With --table, it runs the floods one after the other instead (200, 300 and
1,000 idle connections, 300 and 1,000 slow clients, 1,000 of each at once,
--flood-seconds each) while a good client scrapes every 0.2 s, and prints
the scrapes answered and their worst time; --beside EXPORTER runs the same
floods against another exporter binary on loopback (one that takes
--web.listen-address, as node_exporter does) in the same run.

    bench/serve_load.py --table [--beside /usr/bin/prometheus-node-exporter]
"""

import argparse
import multiprocessing
import os
import queue
import resource
import selectors
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HOST = "127.0.0.1"   # nothing else is ever contacted


def free_port():
    with socket.socket() as s:
        s.bind((HOST, 0))
        return s.getsockname()[1]


def scrape(port, timeout=2.0):
    """(seconds taken, body) of one GET /metrics, or (None, None)."""
    start = time.monotonic()
    try:
        with socket.create_connection((HOST, port), timeout=timeout) as s:
            s.sendall(b"GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n")
            chunks = []
            while True:
                data = s.recv(65536)
                if not data:
                    break
                chunks.append(data)
    except OSError:
        return None, None
    text = b"".join(chunks).decode("utf-8", "replace")
    if not text.startswith("HTTP/1.1 200") and not text.startswith("HTTP/1.0 200"):
        return None, None
    return time.monotonic() - start, text.split("\r\n\r\n", 1)[1]


def sample(body, series):
    for line in body.splitlines():
        if line.startswith(series + " "):
            return float(line.split(" ", 1)[1])
    return None


class Scraper(threading.Thread):
    """Scrapes at `rate` a second until stopped, on its own schedule."""

    def __init__(self, port, rate):
        super().__init__(daemon=True)
        self.port, self.period = port, 1.0 / rate
        self.times, self.failed, self.readings = [], 0, set()
        self.stop = threading.Event()

    def run(self):
        due = time.monotonic()
        while not self.stop.is_set():
            taken, body = scrape(self.port)
            if taken is None:
                self.failed += 1
            else:
                self.times.append(taken)
                stamp = sample(body, 'qv7734_last_reading_timestamp_seconds{port="1"}')
                if stamp is not None:
                    self.readings.add(stamp)
            due += self.period
            time.sleep(max(0.0, due - time.monotonic()))


def lateness_ms(readings, interval):
    """How late each reading was, by the first one and k intervals after it."""
    stamps = sorted(readings)
    if not stamps:
        return []
    first = stamps[0]
    late = []
    for t in stamps:
        k = round((t - first) / interval)
        late.append((t - first - k * interval) * 1000.0)
    return late


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p / 100.0 * len(ordered)))] if ordered else float("nan")


def rss_and_threads(pid):
    rss = threads = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
            elif line.startswith("Threads:"):
                threads = int(line.split()[1])
    return rss, threads


# ---- bad input ---------------------------------------------------------------

MALFORMED = [
    b"\r\n\r\n",
    b"GET\r\n\r\n",
    b"GET /metrics\r\n\r\n",
    b"GET /metrics HTTP/9.9\r\n\r\n",
    b"BREW /metrics HTTP/1.1\r\n\r\n",
    b"GET /metrics HTTP/1.1\r\nHost\r\n\r\n",
    b"GET /metrics HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
    b"POST /metrics HTTP/1.1\r\nContent-Length: 99999999\r\n\r\nabc",
    b"GET /" + b"%" * 4000 + b" HTTP/1.1\r\n\r\n",
    b"GET /metrics HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nZZZ\r\n",
    bytes(range(256)),
    b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03",   # a TLS hello on the plain port
]


def malformed_requests(port, count, results):
    for i in range(count):
        try:
            with socket.create_connection((HOST, port), timeout=6) as s:
                s.sendall(MALFORMED[i % len(MALFORMED)])
                s.shutdown(socket.SHUT_WR)
                while s.recv(65536):
                    pass
            results["malformed answered or closed"] += 1
        except OSError:
            results["malformed errors"] += 1


def huge_header(port, results):
    try:
        with socket.create_connection((HOST, port), timeout=10) as s:
            s.sendall(b"GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + b"a" * (1 << 20) + b"\r\n\r\n")
            reply = s.recv(200)
            results["1 MB header reply"] = reply.split(b"\r\n", 1)[0].decode("latin-1") or "closed"
    except OSError as e:
        results["1 MB header reply"] = f"connection ended: {e.strerror or e}"


def slow_client(port, seconds, results):
    request = b"GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
    start = time.monotonic()
    sent = 0
    try:
        with socket.create_connection((HOST, port), timeout=seconds + 5) as s:
            for byte in request:
                s.sendall(bytes([byte]))
                sent += 1
                time.sleep(1.0)
                if time.monotonic() - start > seconds:
                    break
        results["slow client"] = f"sent {sent} bytes over {time.monotonic() - start:.0f} s, then the server stopped waiting" \
            if sent < len(request) else "whole request sent"
    except OSError:
        results["slow client"] = f"cut off by the server after {time.monotonic() - start:.1f} s and {sent} bytes"


class Flood(multiprocessing.Process):
    """Holds `idle` connections that send nothing and `slow` ones that send a
    request a byte every `gap` s; a connection the server closes is opened
    again, so the flood stays whole while it runs. A process of its own, so
    that its work never delays the good client's thread here."""

    REQUEST = b"GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: slow\r\n\r\n"

    def __init__(self, port, idle, slow, seconds, gap=3.0):
        super().__init__(daemon=True)
        self.port, self.idle, self.slow, self.seconds, self.gap = port, idle, slow, seconds, gap
        self.reopened = self.refused = self.peak = 0
        self.ready = multiprocessing.Event()
        self.counts = multiprocessing.Queue()

    def join(self, timeout=None):
        try:
            self.peak, self.reopened, self.refused = self.counts.get(timeout=timeout)
        except queue.Empty:
            pass
        super().join(timeout)

    def open(self, sel, kind, due):
        try:
            s = socket.socket()
            s.setblocking(False)
            s.connect_ex((HOST, self.port))
        except OSError:
            self.refused += 1
            return
        sel.register(s, selectors.EVENT_READ, [kind, 0, due])

    def run(self):
        sel = selectors.DefaultSelector()
        start = time.monotonic()
        for i in range(self.idle):
            self.open(sel, "idle", None)
        for i in range(self.slow):
            self.open(sel, "slow", start + self.gap * i / max(1, self.slow))
        self.ready.set()
        end = start + self.seconds
        while time.monotonic() < end:
            now = time.monotonic()
            for key, _ in sel.select(timeout=0.05):
                try:
                    data = key.fileobj.recv(4096)
                except OSError:
                    data = b""
                if not data:   # closed by the server: open another
                    kind, _, due = key.data
                    sel.unregister(key.fileobj)
                    key.fileobj.close()
                    self.reopened += 1
                    self.open(sel, kind, None if kind == "idle" else now + self.gap)
            for key in list(sel.get_map().values()):
                kind, sent, due = key.data
                if kind == "slow" and due is not None and due <= now:
                    try:
                        key.fileobj.send(self.REQUEST[sent % len(self.REQUEST):][:1])
                        key.data[1] = sent + 1
                    except OSError:
                        pass
                    key.data[2] = now + self.gap
            self.peak = max(self.peak, len(sel.get_map()))
        for key in list(sel.get_map().values()):
            key.fileobj.close()
        sel.close()
        self.counts.put((self.peak, self.reopened, self.refused))


def stop(proc):
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def raise_open_files():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < hard:
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


def flood_row(port, idle, slow, seconds):
    """(answered, total, worst s or None, timed out) of a good client's
    scrapes every 0.2 s during a flood."""
    flood = Flood(port, idle, slow, seconds)
    flood.start()
    flood.ready.wait(10)
    time.sleep(1.0)   # the flood is in place
    times, missed = [], 0
    end = time.monotonic() + seconds - 2.0
    while time.monotonic() < end:
        started = time.monotonic()
        taken, _ = scrape(port, timeout=10.0)
        if taken is None:
            missed += 1
        else:
            times.append(taken)
        time.sleep(max(0.0, 0.2 - (time.monotonic() - started)))
    flood.join(seconds + 15)
    return len(times), len(times) + missed, (max(times) if times else None), flood


FLOODS = [(200, 0), (300, 0), (0, 300), (1000, 0), (0, 1000), (1000, 1000)]


def table(args):
    raise_open_files()
    targets = [("serve", None)] + ([("beside", args.beside)] if args.beside else [])
    results = {}
    for name, binary in targets:
        port = free_port()
        if binary is None:
            env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "QV7734_PORTS": "sim"}
            proc = subprocess.Popen([args.ctl, "serve", "--listen", f"{HOST}:{port}", "--interval", str(args.interval)],
                                    env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        else:
            proc = subprocess.Popen([binary, f"--web.listen-address={HOST}:{port}"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for _ in range(400):
                if scrape(port)[0] is not None:
                    break
                time.sleep(0.025)
            else:
                sys.exit(f"{name} did not answer")
            rss, threads = rss_and_threads(proc.pid)
            results[name] = {"idle": (rss, threads)}
            for idle, slow in FLOODS:
                answered, total, worst, flood = flood_row(port, idle, slow, args.flood_seconds)
                rss_now, threads_now = rss_and_threads(proc.pid)
                results[name][(idle, slow)] = (answered, total, worst, flood.peak, flood.reopened, rss_now, threads_now)
        finally:
            stop(proc)
    print(f"flood, {args.flood_seconds:.0f} s each, a good client scraping every 0.2 s (10 s timeout)")
    for name, binary in targets:
        rss, threads = results[name]["idle"]
        print(f"\n{binary or args.ctl}: idle {rss} kB resident, {threads} threads")
        print("| flood | good scrapes answered | worst | connections held (reopened) | RSS, threads |")
        print("|---|---|---|---|---|")
        for idle, slow in FLOODS:
            answered, total, worst, peak, reopened, rss_now, threads_now = results[name][(idle, slow)]
            what = " + ".join(x for x in [f"{idle} idle" if idle else "", f"{slow} slow" if slow else ""] if x)
            worst_text = f"{worst * 1000:.1f} ms" if worst is not None else "-"
            print(f"| {what} | {answered} / {total} | {worst_text} | {peak} ({reopened}) | {rss_now} kB, {threads_now} |")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--ctl", default="build/qv7734ctl")
    parser.add_argument("--interval", type=float, default=0.2)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--table", action="store_true", help="run the flood table instead")
    parser.add_argument("--flood-seconds", type=float, default=20.0)
    parser.add_argument("--beside", help="another exporter to flood in the same run")
    args = parser.parse_args()
    if args.table:
        return table(args)
    raise_open_files()

    port = free_port()
    workdir = tempfile.TemporaryDirectory(prefix="serve-load-")
    control = os.path.join(workdir.name, "control")
    env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "QV7734_PORTS": "sim", "QV7734_SIM_CONTROL": control}
    serve = subprocess.Popen([args.ctl, "serve", "--listen", f"{HOST}:{port}", "--interval", str(args.interval)],
                             env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    ok = True
    try:
        for _ in range(200):
            if scrape(port)[0] is not None:
                break
            time.sleep(0.025)
        else:
            sys.exit("serve did not answer: " + serve.stderr.read().decode())
        idle_rss, idle_threads = rss_and_threads(serve.pid)

        # ---- load ----
        load = Scraper(port, 50)
        load.start()
        time.sleep(args.seconds)
        load.stop.set()
        load.join()
        late = lateness_ms(load.readings, args.interval)
        print(f"load: {len(load.times)} scrapes in {args.seconds:.0f} s ({len(load.times) / args.seconds:.1f}/s), "
              f"{load.failed} failed")
        print(f"  scrape time: median {percentile(load.times, 50) * 1000:.2f} ms, "
              f"99th {percentile(load.times, 99) * 1000:.2f} ms, max {max(load.times) * 1000:.2f} ms")
        print(f"  readings seen: {len(late)} at {args.interval} s; lateness max {max(late):.1f} ms, "
              f"median {percentile(late, 50):.1f} ms")
        ok = ok and load.failed == 0 and max(load.times) <= 0.050 and max(late) <= 100.0

        # ---- away ----
        def command(line):
            fd = os.open(control, os.O_WRONLY | os.O_NONBLOCK)
            os.write(fd, (line + "\n").encode())
            os.close(fd)
        command("remove")
        time.sleep(1.0)
        away = Scraper(port, 50)
        away.start()
        time.sleep(5.0)
        away.stop.set()
        away.join()
        _, body = scrape(port)
        down = body is not None and sample(body, 'qv7734_up{port="1"}') == 0
        print(f"away: {len(away.times)} scrapes, {away.failed} failed, qv7734_up {'0' if down else 'not 0'}; "
              f"scrape time median {percentile(away.times, 50) * 1000:.2f} ms, max {max(away.times) * 1000:.2f} ms")
        ok = ok and away.failed == 0 and down and max(away.times) <= 0.050
        command("insert")
        time.sleep(1.0)

        # ---- hostile ----
        results = {"malformed answered or closed": 0, "malformed errors": 0}
        good = Scraper(port, 10)
        flood = Flood(port, 1000, 1000, args.seconds)
        attackers = [
            flood,
            threading.Thread(target=slow_client, args=(port, args.seconds, results), daemon=True),
            threading.Thread(target=huge_header, args=(port, results), daemon=True),
            threading.Thread(target=malformed_requests, args=(port, 200, results), daemon=True),
        ]
        for a in attackers:
            a.start()
        flood.ready.wait(10)
        time.sleep(0.5)   # the flood is in place first
        good.start()
        busy_rss, busy_threads = rss_and_threads(serve.pid)
        time.sleep(args.seconds - 0.5)
        good.stop.set()
        good.join()
        for a in attackers:
            a.join(timeout=args.seconds + 10)
        late = lateness_ms(good.readings, args.interval)
        print(f"hostile: {len(good.times)} good scrapes answered, {good.failed} not")
        print(f"  scrape time: median {percentile(good.times, 50) * 1000:.2f} ms, "
              f"99th {percentile(good.times, 99) * 1000:.2f} ms, max {max(good.times) * 1000:.2f} ms")
        print(f"  readings seen: {len(late)}; lateness max {max(late):.1f} ms")
        for k, v in results.items():
            print(f"  {k}: {v}")
        print(f"  flood: {flood.peak} connections held at once, {flood.reopened} opened again after the server "
              f"closed them, {flood.refused} refused")
        print(f"memory: {idle_rss} kB resident, {idle_threads} threads idle; "
              f"{busy_rss} kB, {busy_threads} threads under attack")
        ok = ok and good.failed == 0 and max(late) <= 100.0 and max(good.times) <= 0.050
        ok = ok and idle_threads <= 4 and busy_threads <= 4 and idle_rss < 8 * 1024
        print(f"  threads at most 4: {'yes' if idle_threads <= 4 and busy_threads <= 4 else 'NO'}; "
              f"idle under 8 MB resident: {'yes' if idle_rss < 8 * 1024 else 'NO'}")
        after, _ = scrape(port)
        print(f"after: /metrics answers in {after * 1000:.2f} ms" if after else "after: /metrics does not answer")
        ok = ok and after is not None
    finally:
        stop(serve)
        workdir.cleanup()
    print("targets met" if ok else "TARGETS MISSED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
