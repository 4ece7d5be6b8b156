#!/usr/bin/env bash
# A Ctrl-C (the console control event Wine raises for SIGINT) during download's pause before
# the bootloader switch: tarnwick-cli.exe stops at its next safe point, says the logger is
# unchanged, ends with 130 as on Linux, and the simulated logger still runs its old firmware,
# never having seen the switch.
#   CliStop.sh CLI_EXE SIM_PROGRAM
source "$(dirname "$0")/wine-common.sh"
cli=$1 sim=$2
need_wine
# The pause before the switch lasts 7 s; the stop comes this long into it and must be taken
# well before the pause would have ended by itself.
readonly INTO_PAUSE_S=1
readonly STOP_LIMIT_MS=4000

start_sim "$sim" 34 --model VK3100 --firmware 1.00 --pace 115200
wine "$cli" download --rs232 34 --yes >"$work/out" 2>&1 &
cli_pid=$!
cleanup_steps+=("kill -KILL $cli_pid 2>/dev/null")
for _ in $(seq 1 200); do
  grep -q "Device detected successfully" "$work/out" && break
  sleep 0.1
done
grep -q "Device detected successfully" "$work/out" || { cat "$work/out"; fail "detection did not finish"; }
sleep "$INTO_PAUSE_S"
stopped_at=$(date +%s%3N)
kill -INT "$cli_pid"
set +e
wait "$cli_pid"
status=$?
set -e
took=$(($(date +%s%3N) - stopped_at))
cat "$work/out"
echo "stopped within $took ms, exit code $status"
[ "$status" -eq 130 ] || fail "exit code $status, not 130"
((took < STOP_LIMIT_MS)) || fail "the stop took $took ms"
tail -n 1 "$work/out" | grep -q "logger is unchanged" || fail "the last line does not say the logger is unchanged"
stop_sim
cat "$work/report"
[ "$(report_value mode)" = application ] || fail "the logger left its application"
[ "$(report_value firmware)" = 1.00 ] || fail "the logger's firmware changed"
[ "$(report_value frames_received)" = 0 ] || fail "frames were sent"
