#!/bin/bash
# The figures of qv7734ctl plot: the time and the size of the chart of a
# 100 MB log, and the peak memory and the time of a plot of /dev/zero
# (which must be refused, status 2, at once).
#     bench/plot_figures.sh [BUILD-DIR]
set -eu
build=${1:-build}
ctl=$build/qv7734ctl
[ -x "$ctl" ] || { echo "plot_figures: no $ctl (make build first)" >&2; exit 2; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# A log of about 100 MB: one row a second, the temperature wandering, one
# spike and a stretch of lost rows, as the log writes them.
awk 'BEGIN {
    print "time,elapsed_s,port,status,temp_c,temp_f,th_c,tl_c,config,done,thf,tlf,trb,pol,oneshot"
    start = 1766563200   # 2025-12-24 08:00:00 UTC
    for (i = 0; i < 1300000; i++) {
        t = start + i
        stamp = strftime("%Y-%m-%dT%H:%M:%S.000+00:00", t, 1)
        if (i >= 500000 && i < 500600) { printf "%s,%d.000,1,lost,,,,,,,,,,,\n", stamp, i; continue }
        c = int(21 + 4 * sin(i / 5000.0)) + (i == 777777 ? 60 : 0)
        printf "%s,%d.000,1,ok,%d,%.1f,25,18,0xC2,1,0,0,0,1,0\n", stamp, i, c, c * 9 / 5 + 32
    }
}' > "$dir/big.csv"
size=$(stat -c %s "$dir/big.csv")

measure() {   # measure OUT ARGS...: elapsed seconds, peak KB and status of the command
    local out=$1; shift
    set +e
    /usr/bin/time -f "%e %M" -o "$dir/time" "$@" > "$out" 2> "$dir/err"
    status=$?
    set -e
    read -r seconds peak_kb < <(tail -n 1 "$dir/time")
}

measure /dev/null "$ctl" plot "$dir/big.csv" -o "$dir/big.svg"
echo "100 MB log ($size bytes, 1300000 rows): status $status, ${seconds} s, peak ${peak_kb} KB," \
     "chart $(stat -c %s "$dir/big.svg") bytes, $(grep -o ' [0-9.]*,[0-9.]*' "$dir/big.svg" | wc -l) points"
grep -q 'points=' "$dir/big.svg"

measure /dev/null "$ctl" plot /dev/zero -o "$dir/zero.svg"
echo "/dev/zero: status $status, ${seconds} s, peak ${peak_kb} KB: $(cat "$dir/err")"
[ "$status" -eq 2 ] && [ ! -e "$dir/zero.svg" ]
