#!/usr/bin/env python3
"""CPU that waiting for a part costs: qv7734ctl on the default bench, timed
with getrusage of the children.

    bench/wait_cpu.py [--build build] [--runs 5]

Prints, per command, the wall time and the CPU time (user + system) of one
run, the mean over the runs: `detect` (LPT1 a part, LPT2 an empty adapter,
LPT3 none), `--port 2 get` (a failed link check and its status 3) and
`--version` (what starting the program costs alone). Targets: `detect` at
most 20 ms of CPU; a failed link check at most 10 ms above the start.
"""

import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time


def measure(argv, env, runs):
    wall = cpu = 0.0
    status = None
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.monotonic()
        status = subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
        wall += time.monotonic() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu += (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall / runs * 1e3, cpu / runs * 1e3, status


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    ctl = os.path.join(args.build, "qv7734ctl")
    if not os.path.exists(ctl):
        sys.exit(f"wait_cpu: not built: {ctl}")
    with tempfile.TemporaryDirectory(prefix="qv7734-cpu-") as state:
        env = {k: v for k, v in os.environ.items() if not k.startswith("QV7734_")}
        env["QV7734_SIM_STATE"] = os.path.join(state, "bench")
        print("| command | wall, ms | CPU, ms | status |")
        print("|---|---|---|---|")
        results = {}
        for name, argv in (
            ("--version", [ctl, "--version"]),
            ("detect", [ctl, "detect"]),
            ("--port 2 get", [ctl, "--port", "2", "get"]),
        ):
            wall, cpu, status = measure(argv, env, args.runs)
            results[name] = cpu
            print(f"| {name} | {wall:.1f} | {cpu:.1f} | {status} |")
    check = results["--port 2 get"] - results["--version"]
    print(f"a failed link check: {check:.1f} ms of CPU above the start; detect: {results['detect']:.1f} ms")
    return 0 if results["detect"] <= 20 and check <= 10 else 1


if __name__ == "__main__":
    sys.exit(main())
