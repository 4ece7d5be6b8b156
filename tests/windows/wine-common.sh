# Shared by the Windows end-to-end tests: each runs the Windows programs under Wine against the
# Linux logger simulator, which it starts with its port linked into the Wine prefix as COM<n>.
# The caller (ctest, from scripts/windows-test.sh) provides WINEPREFIX, WINEPATH and
# WINEDEBUG; the test's arguments name the programs.
set -eEuo pipefail
# A step that fails ends the test: say which.
trap 'echo "FAILED: ${BASH_SOURCE[0]##*/} line $LINENO: $BASH_COMMAND" >&2' ERR

# A test that cannot run here exits with this code; ctest shows it as skipped.
readonly SKIP=77
# Longest a whole USB or RS232 download takes here, detection and pauses included, under a
# loaded 2-core machine: about 22 s for the largest image, 9 s of it the fixed pauses.
readonly DOWNLOAD_LIMIT_S=90

work=$(mktemp -d)
sim_pid=""
sim_com=""
cleanup_steps=()

on_exit() {
  local step
  for step in "${cleanup_steps[@]}"; do eval "$step" || true; done
  if [ -n "$sim_pid" ]; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap on_exit EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

need_wine() {
  [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX/dosdevices" ] ||
    { echo "no Wine prefix (WINEPREFIX) to run the Windows programs in"; exit "$SKIP"; }
}

# start_sim SIM_PROGRAM COM ARGS...: the simulator on COM<n> of the prefix, its report in
# $work/report; waits for its ready line.
start_sim() {
  local program=$1 com=$2
  shift 2
  mkfifo "$work/sim.out"
  XDG_CONFIG_HOME="$work/sim-config" "$program" --port "$com" --quiet \
    --dosdevices "$WINEPREFIX/dosdevices" --report "$work/report" "$@" >"$work/sim.out" &
  sim_pid=$!
  local line=""
  read -r -t 10 line <"$work/sim.out" || fail "the simulator did not come up"
  [[ "$line" == "COM$com "* ]] || fail "unexpected simulator line: $line"
  sim_com=$com
}

stop_sim() {
  kill -TERM "$sim_pid"
  wait "$sim_pid" || fail "the simulator ended with $?"
  sim_pid=""
}

# report_value KEY: a value of the simulator's report (after stop_sim).
report_value() {
  sed -n "s/^$1=//p" "$work/report"
}

# Registers COM<n> as a present USB serial port with the description DESCRIPTION (its name then
# reads "DESCRIPTION (COM<n>)") in Wine's device list, the way a driver would, and removes it
# again when the test ends.
register_usb_port() {
  local port_tool=$1 com=$2 name=$3
  wine "$port_tool" add "COM$com" "$name" "USB\\VID_1A2B&PID_7E00\\TW$com" >"$work/port-add.log" 2>&1 ||
    { cat "$work/port-add.log"; fail "registering COM$com"; }
  cleanup_steps+=("wine '$port_tool' remove COM$com >/dev/null 2>&1")
}

# Runs a Windows program under Wine with a time limit: run_limited SECONDS OUTFILE PROGRAM ARGS...
# Sets `status` to its exit code.
run_limited() {
  local seconds=$1 outfile=$2
  shift 2
  set +e
  timeout --kill-after=5 "$seconds" wine "$@" >"$outfile" 2>&1
  status=$?
  set -e
  [ "$status" -ne 124 ] || { cat "$outfile"; fail "$* did not end within $seconds s"; }
}

# The main window: its client area in pixels and where its buttons sit in it (the dialog's
# form), its title, and how long it may take to appear.
readonly DIALOG_WIDTH=280 DIALOG_HEIGHT=484
readonly DETECT_X=230 DETECT_Y=267 DOWNLOAD_X=230 DOWNLOAD_Y=295 EXIT_X=230 EXIT_Y=461
readonly WINDOW_TITLE='^Orvane Tarnwick$' WINDOW_LIMIT_S=30

# The main window's id once it shows; fails after WINDOW_LIMIT_S.
wait_for_window() {
  timeout "$WINDOW_LIMIT_S" xdotool search --sync --name "$WINDOW_TITLE" | head -n 1
}

# click_in_window WINDOW X Y: a click at X,Y of the window's client area. With no window
# manager on the display the X window may still carry a frame: the client area sits centred
# horizontally, below the caption (measured: no frame at all under Xvfb).
click_in_window() {
  local X Y WIDTH HEIGHT WINDOW SCREEN
  eval "$(xdotool getwindowgeometry --shell "$1")"
  local border=$(((WIDTH - DIALOG_WIDTH) / 2))
  xdotool mousemove --sync $((X + border + $2)) $((Y + HEIGHT - DIALOG_HEIGHT - border + $3)) click 1
}

# Whether the process PID still runs. A program that has ended but that this shell has not
# reaped yet is a zombie, which kill -0 (and tail --pid) still count as running.
process_runs() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [[ "$state" != Z* ]]
}

# waits_for_end PID SECONDS: true when PID ends within SECONDS.
waits_for_end() {
  local tenths=$(($2 * 10))
  while ((tenths-- > 0)); do
    process_runs "$1" || return 0
    sleep 0.1
  done
  ! process_runs "$1"
}

# exit_window WINDOW PID: clicks Exit until the program PID has ended (a click may come before
# the window takes input); false when it still runs after a few tries.
exit_window() {
  for _ in 1 2 3 4; do
    xdotool getwindowname "$1" >/dev/null 2>&1 && click_in_window "$1" "$EXIT_X" "$EXIT_Y"
    waits_for_end "$2" 5 && return 0
  done
  # The window closed at Exit, but under Wine the process may then hang in the C++ runtime's
  # process detach (the stop described in scripts/windows-test.sh); the window being gone is
  # what Exit does, and the leftover process is ended here.
  if ! xdotool getwindowname "$1" >/dev/null 2>&1; then
    echo "note: the window closed at Exit; its process did not end under Wine and is killed" >&2
    kill "$2" 2>/dev/null || true
    return 0
  fi
  return 1
}
