#!/usr/bin/env bash
# False link losses on the default simulated bench, in real time: the part
# never leaves its socket, so every link-loss prompt is a false one. The
# program runs in tmux for MINUTES minutes per case (default 2) and the
# count is given per hour, extrapolated from that run; the prompt is
# answered with 'c' each time it comes. Cases:
#   idle      the default bench, nothing beside it (QV7734= a sanitizer
#             build, for instance)
#   loaded    the default bench with LOAD busy loops per core beside it
#             (default 2)
#   valgrind  the default bench under valgrind --tool=none
#   strict-idle, strict-loaded, strict-valgrind
#             the same with QV7734_SIM=handshake=strict: an adapter that
#             releases its handshake on time, as one without a latch does,
#             so only the link's own defence against a missed handshake
#             keeps the link up
#
#   bench/link_losses.sh [CASE...]        (default: all four)
#   MINUTES=5 QV7734=build/qv7734 bench/link_losses.sh loaded
set -euo pipefail

cd "$(dirname "$0")/.."
QV7734=${QV7734:-build/qv7734}
MINUTES=${MINUTES:-2}
LOAD=${LOAD:-2}
CASES=("$@")
[ ${#CASES[@]} -gt 0 ] || CASES=(loaded valgrind strict-loaded strict-valgrind)
[ -x "$QV7734" ] || { echo "no $QV7734: run make build first" >&2; exit 2; }

SOCKET=qv7734-losses-$$
LOADERS=()

stop_load() {
    for pid in "${LOADERS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${LOADERS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    LOADERS=()
}

finish() {
    stop_load
    tmux -L "$SOCKET" kill-server 2>/dev/null || true
}
trap finish EXIT

start_load() {
    local n
    n=$(($(nproc) * LOAD))
    for ((i = 0; i < n; i++)); do
        sh -c 'while :; do :; done' &
        LOADERS+=($!)
    done
}

# run_case NAME SIM WRAPPER...: prints one line of figures.
run_case() {
    local name=$1 sim=$2
    shift 2
    local seconds=$((MINUTES * 60)) prompts=0 screen
    tmux -L "$SOCKET" -f /dev/null new-session -d -x 80 -y 25 -s qv \
        -e "QV7734_SIM=$sim" -e QV7734_TONE=off \
        /bin/sh -c "$* $QV7734 1; echo '[exit '\$?']'; exec sleep 600"
    local end=$((SECONDS + seconds))
    while [ $SECONDS -lt $end ]; do
        sleep 0.25
        screen=$(tmux -L "$SOCKET" capture-pane -p -t qv)
        if [[ $screen == *"Communication to the QV7734 is off"* ]]; then
            prompts=$((prompts + 1))
            tmux -L "$SOCKET" send-keys -t qv c
            # Until the screen is back, the same prompt is not counted again.
            for _ in $(seq 40); do
                sleep 0.25
                screen=$(tmux -L "$SOCKET" capture-pane -p -t qv)
                [[ $screen == *"Communication to the QV7734 is off"* ]] || break
            done
        fi
    done
    # The program was polling all along: the temperature is on the screen.
    screen=$(tmux -L "$SOCKET" capture-pane -p -t qv)
    local polling=no
    [[ $screen == *"21 °C"* ]] && polling=yes
    tmux -L "$SOCKET" send-keys -t qv Escape
    sleep 2
    tmux -L "$SOCKET" kill-server 2>/dev/null || true
    printf '%-16s %3d min  %3d prompts  %6.1f false link losses/h  polling at the end: %s\n' \
        "$name" "$MINUTES" "$prompts" "$(echo "$prompts * 60 / $MINUTES" | bc -l)" "$polling"
}

for c in "${CASES[@]}"; do
    case $c in
    idle) run_case "$c" "" ;;
    loaded) start_load; run_case "$c" "" ; stop_load ;;
    valgrind) run_case "$c" "" valgrind --tool=none -q ;;
    strict-idle) run_case "$c" handshake=strict ;;
    strict-loaded) start_load; run_case "$c" handshake=strict; stop_load ;;
    strict-valgrind) run_case "$c" handshake=strict valgrind --tool=none -q ;;
    *) echo "unknown case $c" >&2; exit 2 ;;
    esac
done
