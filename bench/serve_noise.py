#!/usr/bin/env python3
"""What qv7734ctl serve gives a lab on a noisy line, in real time, on loopback only.

For each noise level (the chance that a read slot of the simulated adapter
gives the wrong bit) starts serve on the simulated bench on a free
127.0.0.1 port, the part at a steady 21 °C, TH 25, TL 18, POL set, and
scrapes it for the given time. Every value served is checked against what
the part holds: qv7734_up 1, the temperature 21, TH 25, TL 18, each
configuration flag (DONE left out in the first 2 s, while the first
conversion may still be under way). Reports the scrapes, the readings they
showed, the values served, the wrong ones (with the first few), those
missing or down (qv7734_up 0, or a series absent: the part is there all
along), and the disagreements serve counted
(qv7734_read_disagreements_total). The levels run side by
side. Exits 1 when a value was wrong, missing or down.

    bench/serve_noise.py [--ctl build/qv7734ctl] [--seconds 600] [--noise 0.02,0.1]
                         [--interval 1] [--rate 2]
"""

import argparse
import os
import signal
import subprocess
import sys
import threading
import time

from serve_load import HOST, free_port, scrape   # HOST: nothing else is ever contacted

TRUTH = {
    'qv7734_up{port="1"}': 1,
    'qv7734_temperature_celsius{port="1"}': 21,
    'qv7734_th_celsius{port="1"}': 25,
    'qv7734_tl_celsius{port="1"}': 18,
    'qv7734_config_flag{port="1",flag="done"}': 1,
    'qv7734_config_flag{port="1",flag="thf"}': 0,
    'qv7734_config_flag{port="1",flag="tlf"}': 0,
    'qv7734_config_flag{port="1",flag="trb"}': 0,
    'qv7734_config_flag{port="1",flag="pol"}': 1,
    'qv7734_config_flag{port="1",flag="oneshot"}': 0,
}
DONE = 'qv7734_config_flag{port="1",flag="done"}'
STAMP = 'qv7734_last_reading_timestamp_seconds{port="1"}'
DISAGREEMENTS = 'qv7734_read_disagreements_total{port="1"}'


def samples(body):
    out = {}
    for line in body.splitlines():
        if line and not line.startswith("#"):
            name, _, value = line.rpartition(" ")
            out[name] = float(value)
    return out


class Run(threading.Thread):
    def __init__(self, args, noise):
        super().__init__(daemon=True)
        self.args, self.noise = args, noise
        self.scrapes = self.failed = self.served = self.missing = 0
        self.readings = set()
        self.wrong = []
        self.disagreements = None
        self.error = None

    def run(self):
        port = free_port()
        env = dict(os.environ, QV7734_PORTS="sim", QV7734_SIM=f"temp=21,noise={self.noise}")
        env.pop("QV7734_SIM_STATE", None)
        serve = subprocess.Popen([self.args.ctl, "serve", "--listen", f"{HOST}:{port}",
                                  "--interval", str(self.args.interval)],
                                 env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            self.watch(port)
        finally:
            serve.send_signal(signal.SIGTERM)
            try:
                serve.wait(timeout=10)
            except subprocess.TimeoutExpired:
                serve.kill()
                serve.wait()
            err = serve.stderr.read().decode("utf-8", "replace").strip()
            if err:
                self.error = err

    def watch(self, port):
        give_up = time.monotonic() + 10
        while scrape(port)[1] is None:
            if time.monotonic() > give_up:
                self.error = "serve never answered"
                return
            time.sleep(0.05)
        first_stamp = None
        period = 1.0 / self.args.rate
        start = due = time.monotonic()
        while time.monotonic() - start < self.args.seconds:
            body = scrape(port)[1]
            self.scrapes += 1
            if body is None:
                self.failed += 1
            else:
                got = samples(body)
                stamp = got.get(STAMP)
                if stamp is not None:
                    self.readings.add(stamp)
                    first_stamp = stamp if first_stamp is None else first_stamp
                    self.check(got, stamp - first_stamp)
                if DISAGREEMENTS in got:
                    self.disagreements = int(got[DISAGREEMENTS])
            due += period
            time.sleep(max(0.0, due - time.monotonic()))

    def check(self, got, since_first_s):
        for series, value in TRUTH.items():
            if series == DONE and since_first_s < 2.0:
                continue
            self.served += 1
            if series not in got or (series.startswith("qv7734_up") and got[series] == 0):
                self.missing += 1
            elif got[series] != value:
                self.wrong.append(f"{series} {got[series]:g} (the part: {value})")


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--ctl", default="build/qv7734ctl")
    p.add_argument("--seconds", type=float, default=600)
    p.add_argument("--noise", default="0.02,0.1")
    p.add_argument("--interval", type=float, default=1.0, help="serve's --interval")
    p.add_argument("--rate", type=float, default=2.0, help="scrapes a second")
    args = p.parse_args()
    runs = [Run(args, float(n)) for n in args.noise.split(",")]
    print(f"serve_noise: {args.ctl}, {args.seconds:g} s per level, readings every {args.interval:g} s, "
          f"{args.rate:g} scrapes/s", flush=True)
    for r in runs:
        r.start()
    for r in runs:
        r.join()
    bad = False
    for r in runs:
        counted = "not counted" if r.disagreements is None else str(r.disagreements)
        print(f"noise {r.noise:g}: {r.scrapes} scrapes ({r.failed} failed), {len(r.readings)} readings, "
              f"{r.served} values served, {len(r.wrong)} wrong, {r.missing} missing or down, "
              f"disagreements {counted}")
        for w in r.wrong[:5]:
            print(f"    wrong: {w}")
        if r.error:
            print(f"    serve said: {r.error}")
        bad = bad or bool(r.wrong) or r.missing > 0 or r.failed > 0 or not r.readings
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
