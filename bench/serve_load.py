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
            header, a client that sends one byte a second and 200
            connections held open with nothing sent: every good scrape
            must be answered, and the readings keep their schedule

The targets: no scrape over 50 ms, no reading more than 100 ms late, every
good scrape answered. Exits 1 when one is missed.

    bench/serve_load.py [--ctl build/qv7734ctl] [--interval 0.2] [--seconds 10]
"""

import argparse
import os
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


def held_open(port, count, seconds, results):
    held = []
    for _ in range(count):
        try:
            held.append(socket.create_connection((HOST, port), timeout=5))
        except OSError:
            results["open connections refused"] += 1
    results["open connections held"] = len(held)
    time.sleep(seconds)
    for s in held:
        s.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--ctl", default="build/qv7734ctl")
    parser.add_argument("--interval", type=float, default=0.2)
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()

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
        results = {"malformed answered or closed": 0, "malformed errors": 0, "open connections refused": 0}
        good = Scraper(port, 10)
        attackers = [
            threading.Thread(target=held_open, args=(port, 200, args.seconds, results), daemon=True),
            threading.Thread(target=slow_client, args=(port, args.seconds, results), daemon=True),
            threading.Thread(target=huge_header, args=(port, results), daemon=True),
            threading.Thread(target=malformed_requests, args=(port, 200, results), daemon=True),
        ]
        for a in attackers:
            a.start()
        time.sleep(0.5)   # the 200 connections open first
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
        print(f"memory: {idle_rss} kB resident, {idle_threads} threads idle; "
              f"{busy_rss} kB, {busy_threads} threads under attack")
        ok = ok and good.failed == 0 and max(late) <= 100.0 and max(good.times) <= 0.050
        after, _ = scrape(port)
        print(f"after: /metrics answers in {after * 1000:.2f} ms" if after else "after: /metrics does not answer")
        ok = ok and after is not None
    finally:
        serve.send_signal(signal.SIGTERM)
        try:
            serve.wait(timeout=10)
        except subprocess.TimeoutExpired:
            serve.kill()
            serve.wait()
        workdir.cleanup()
    print("targets met" if ok else "TARGETS MISSED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
