#!/bin/bash
# qv7734ctl plot of a log that is not perfect: a million lines, one in a
# hundred not a row (cut short, garbage, a time that is no time), drawn
# with every good row; the time, the peak memory and the lines skipped.
#     bench/plot_bad_lines.sh [BUILD-DIR]
set -eu
build=${1:-build}
ctl=$build/qv7734ctl
[ -x "$ctl" ] || { echo "plot_bad_lines: no $ctl (make build first)" >&2; exit 2; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

lines=1000000
awk -v lines=$lines 'BEGIN {
    print "time,elapsed_s,port,status,temp_c,temp_f,th_c,tl_c,config,done,thf,tlf,trb,pol,oneshot"
    start = 1766563200   # 2025-12-24 08:00:00 UTC
    for (i = 0; i < lines; i++) {
        stamp = strftime("%Y-%m-%dT%H:%M:%S.000+00:00", start + i, 1)
        c = int(21 + 4 * sin(i / 5000.0))
        row = sprintf("%s,%d.000,1,ok,%d,%.1f,25,18,0xC2,1,0,0,0,1,0", stamp, i, c, c * 9 / 5 + 32)
        if (i % 100 == 37) {
            kind = int(i / 100) % 3
            if (kind == 0) row = substr(row, 1, length(row) - 6)             # cut by a full disk
            else if (kind == 1) row = "#~garbage~" i                         # not a row at all
            else row = "2026-13-45T99:99:99.000+00:00" substr(row, 30)     # a time that is no time
        }
        print row
    }
}' > "$dir/bad.csv"
expected=$((lines / 100))

set +e
/usr/bin/time -f "%e %M" -o "$dir/time" "$ctl" plot "$dir/bad.csv" -o "$dir/bad.svg" 2> "$dir/err"
status=$?
set -e
read -r seconds peak_kb < <(tail -n 1 "$dir/time")
said=$(cat "$dir/err")
skipped=$(sed -n 's/^qv7734ctl: plot: skipped \([0-9]*\) lines\{0,1\} that .*/\1/p' "$dir/err")
echo "$lines lines, $expected not rows: status $status, ${seconds} s, peak ${peak_kb} KB, skipped ${skipped:-none}," \
     "chart $(stat -c %s "$dir/bad.svg" 2>/dev/null || echo 0) bytes"
echo "  $said"
[ "$status" -eq 0 ] && [ "${skipped:-0}" -eq "$expected" ]
