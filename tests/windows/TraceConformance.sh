#!/usr/bin/env bash
# The Windows terminal front end is held to the Linux one's wire behaviour: the same command
# against the same simulated logger, traced by both, must send exactly the same bytes, each at
# the same moment give or take a scheduling margin, the pauses included.
#   TraceConformance.sh WINDOWS_CLI_EXE LINUX_CLI SIM_PROGRAM ROW
# ROW: rs232-detect (identity and version exchanges), rs232-download (the 7 s pause, the
# bootloader entry and every frame's tick).
source "$(dirname "$0")/wine-common.sh"
windows_cli=$1 linux_cli=$2 sim=$3 row=$4
need_wine
# How far a byte may go out from its moment on Linux: one scheduling slice of a busy 2-core
# machine on either side, plus Wine's own way to the pseudo-terminal.
readonly MARGIN_MS=60
# Over a whole transfer the 10 ms ticks may drift apart by this share of the time as well.
readonly DRIFT_PERCENT=2

case "$row" in
  rs232-detect) command=(detect --rs232 35) ;;
  rs232-download) command=(download --rs232 35 --yes) ;;
  *) fail "unknown row $row" ;;
esac

# trace_of SIDE: runs one side against a fresh simulator, its trace in $work/SIDE.trace.
trace_of() {
  local side=$1
  start_sim "$sim" 35 --model VK3100 --firmware 1.00 --pace 115200
  if [ "$side" = windows ]; then
    run_limited "$DOWNLOAD_LIMIT_S" "$work/$side.out" "$windows_cli" "${command[@]}" --trace "$(winepath -w "$work/$side.trace")"
  else
    set +e
    XDG_CONFIG_HOME="$work/sim-config" XDG_STATE_HOME="$work/state" timeout "$DOWNLOAD_LIMIT_S" "$linux_cli" "${command[@]}" --trace "$work/$side.trace" >"$work/$side.out" 2>&1
    status=$?
    set -e
  fi
  [ "$status" -eq 0 ] || { cat "$work/$side.out"; fail "$side: ${command[*]} ended with $status"; }
  stop_sim
  rm -f "$work/sim.out"
}

# One line per byte sent: its time in ms and its value, from the hex column (the text column
# beside it begins with a bar).
bytes_sent() {
  awk '$2 == ">" { for (i = 3; i <= NF && $i ~ /^[0-9A-F][0-9A-F]$/; i++) print $1, $i }' "$1"
}

trace_of linux
trace_of windows
bytes_sent "$work/linux.trace" >"$work/linux.sent"
bytes_sent "$work/windows.trace" >"$work/windows.sent"
cut -d' ' -f2 "$work/linux.sent" >"$work/linux.bytes"
cut -d' ' -f2 "$work/windows.sent" >"$work/windows.bytes"
cmp -s "$work/linux.bytes" "$work/windows.bytes" ||
  { diff "$work/linux.bytes" "$work/windows.bytes" | head -n 20; fail "the bytes sent differ"; }
paste -d' ' "$work/linux.sent" "$work/windows.sent" | awk -v margin="$MARGIN_MS" -v drift="$DRIFT_PERCENT" '
  {
    allowed = margin + $1 * drift / 100
    gap = $3 - $1; if (gap < 0) gap = -gap
    if (gap > worst) { worst = gap; at = $1 }
    if (gap > allowed) { printf "byte %d (%s) at %d ms on Linux, %d ms on Windows\n", NR, $2, $1, $3; bad = 1; exit }
  }
  END { printf "%d bytes sent alike; largest time difference %d ms (at %d ms)\n", NR, worst, at; exit bad }' ||
  fail "a byte went out at another moment"
