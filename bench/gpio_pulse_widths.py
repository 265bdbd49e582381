#!/usr/bin/env python3
"""The pulse widths the part sees on GPIO lines, from a log of every line call.

Runs `qv7734ctl log` on the GPIO fixture (preloaded into it alone) once for
each cost of a line call, with GPIO_FIXTURE_LINE_LOG recording the time each
set and read of a line took effect, and prints, per cost, the shortest CLK
low (with RST high), the shortest RST low and the shortest time from RST
rising to the sample of the part's answer, with how many of each came out
shorter than planned (2, 5 and 10 us).

    bench/gpio_pulse_widths.py [--build build] [--count 30] [--keep DIR]

It runs in real time and busy-waits each cost, so a loaded machine shows in
the figures as it would on a real chip.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile

PLANNED_US = {"clk_low": 2.0, "rst_low": 5.0, "answer": 10.0}

# (name, GPIO_FIXTURE_CALL_NS, GPIO_FIXTURE_SET_LATE_NS)
CASES = [
    ("0", 0, 0),
    ("1 us", 1000, 0),
    ("3 us", 3000, 0),
    ("5 us", 5000, 0),
    ("1 us, sets 10 us late", 1000, 10000),
]


def widths(log_path):
    """Every CLK low, RST low and RST rise to sample in the log, in us."""
    found = {"clk_low": [], "rst_low": [], "answer": []}
    rst, clk = None, None
    fell_clk = fell_rst = rose_rst = None
    awaiting_answer = False
    with open(log_path) as f:
        for line in f:
            fields = line.split()
            t = int(fields[0]) / 1000.0
            if fields[1] == "get":
                if awaiting_answer:
                    found["answer"].append(t - rose_rst)
                    awaiting_answer = False
                continue
            new_rst, new_clk = fields[2] == "1", fields[3] == "1"
            if rst is not None:
                if rst and not new_rst:
                    fell_rst = t
                if not rst and new_rst:
                    if fell_rst is not None:
                        found["rst_low"].append(t - fell_rst)
                    rose_rst = t
                    awaiting_answer = True
                if new_rst and clk and not new_clk:
                    fell_clk = t
                    awaiting_answer = False
                if new_rst and not clk and new_clk and fell_clk is not None:
                    found["clk_low"].append(t - fell_clk)
                    fell_clk = None
            rst, clk = new_rst, new_clk
    return found


def run_case(ctl, fixture, call_ns, late_ns, count, log_path):
    env = dict(os.environ)
    env.update(
        {
            "LD_PRELOAD": fixture,
            "QV7734_PORTS": "gpio:gpiochip0:17:27:22",
            "QV7734_SIM": "temp=23.5,th=30,tl=-5,config=0x03",
            "GPIO_FIXTURE_CALL_NS": str(call_ns),
            "GPIO_FIXTURE_SET_LATE_NS": str(late_ns),
            "GPIO_FIXTURE_LINE_LOG": log_path,
        }
    )
    env.pop("QV7734_SIM_CONTROL", None)
    r = subprocess.run(
        [ctl, "log", "--interval", "0.1", "--count", str(count)],
        env=env,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
    )
    rows = [l for l in r.stdout.splitlines() if l and not l.startswith("time")]
    return r.returncode, len(rows), r.stderr.strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--count", type=int, default=30, help="log rows per cost, 0.1 s apart")
    parser.add_argument("--keep", help="keep the line logs in this folder")
    args = parser.parse_args()
    ctl = os.path.join(args.build, "qv7734ctl")
    fixture = os.path.abspath(os.path.join(args.build, "libqv7734_gpio_fixture.so"))
    for path in (ctl, fixture):
        if not os.path.exists(path):
            sys.exit(f"gpio_pulse_widths: not built: {path}")
    folder = args.keep or tempfile.mkdtemp(prefix="qv7734-lines-")
    os.makedirs(folder, exist_ok=True)

    print("| cost of a line call | CLK low, shortest | RST low, shortest | RST rise to sample, shortest "
          "(median) | short of plan | resets | rows, status |")
    print("|---|---|---|---|---|---|---|")
    failed = False
    for name, call_ns, late_ns in CASES:
        log_path = os.path.join(folder, f"lines_{call_ns}_{late_ns}.log")
        status, rows, err = run_case(ctl, fixture, call_ns, late_ns, args.count, log_path)
        w = widths(log_path)
        if not all(w.values()):
            print(f"| {name} | no slots in the log | | | | | {rows}, {status} {err} |")
            failed = True
            continue
        short = {k: sum(1 for v in w[k] if v < PLANNED_US[k]) for k in w}
        print(
            f"| {name} | {min(w['clk_low']):.2f} us | {min(w['rst_low']):.2f} us | "
            f"{min(w['answer']):.2f} us ({statistics.median(w['answer']):.2f}) | "
            f"CLK {short['clk_low']}/{len(w['clk_low'])}, RST {short['rst_low']}/{len(w['rst_low'])}, "
            f"answer {short['answer']}/{len(w['answer'])} | {len(w['answer'])} | {rows}, {status} |"
        )
    if args.keep:
        print(f"line logs in {folder}")
    else:
        for f in os.listdir(folder):
            os.unlink(os.path.join(folder, f))
        os.rmdir(folder)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
