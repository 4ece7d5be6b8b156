#!/usr/bin/env bash
# tarnwick.exe under Wine on an X display, driven as a user drives it: started in USB mode (the
# setting put in the registry beforehand), Detect, then Download against the simulator, the
# success box answered, Exit. Afterwards the simulator holds the whole image, the service
# record has the update, and the registry holds the four settings with their types. A
# screenshot of the window after Detect goes to SCREENSHOT_DIR.
#   WindowDownload.sh GUI_EXE PORT_TOOL_EXE SIM_PROGRAM SCREENSHOT_DIR
source "$(dirname "$0")/wine-common.sh"
gui=$1 port_tool=$2 sim=$3 shots=$4
need_wine
[ -n "${DISPLAY:-}" ] || { echo "no X display"; exit "$SKIP"; }
command -v xdotool >/dev/null || { echo "no xdotool"; exit "$SKIP"; }
readonly settings_key='HKCU\software\Orvane Raduvavivov\Tarnwick\Settings'

start_sim "$sim" 36 --model VK3400 --firmware 4.00 --pace 921600
register_usb_port "$port_tool" 36 "VK3400 USB UART"
wine reg add "$settings_key" /v UseUSBPort /t REG_DWORD /d 1 /f >/dev/null 2>&1

record_dir=$(winepath -u "$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")"/Orvane Raduvavivov/Tarnwick"
# The window's own lines (other tests may append theirs to the same record meanwhile), whatever
# other keys stand between these.
window_updates() {
  grep -F '"front_end":"window"' "$record_dir/updates.jsonl" 2>/dev/null | grep -F '"model":"VK3400"' |
    grep -F '"port":"COM36"' | grep -F '"result":"updated"' || true
}
records_before=$(window_updates | wc -l)

wine "$gui" >"$work/gui.log" 2>&1 &
gui_pid=$!
cleanup_steps+=("kill -KILL $gui_pid 2>/dev/null")
window=$(wait_for_window) || fail "the window did not appear"
click() {
  click_in_window "$window" "$1" "$2"
}
# Answers the next message box with its default button: a click into the box gives it the
# keyboard (there is no window manager to activate it), then Return, again until the box is
# gone (a box just mapped may miss the first). False when none came in time or it stayed.
answer_box() {
  local box X Y WIDTH HEIGHT WINDOW SCREEN
  box=$(timeout "$1" xdotool search --sync --name '^Tarnwick$' | head -n 1) || return 1
  for _ in 1 2 3 4 5; do
    local geometry
    geometry=$(xdotool getwindowgeometry --shell "$box" 2>/dev/null) || return 0
    eval "$geometry"
    xdotool mousemove --sync $((X + 8)) $((Y + 8)) click 1 key Return
    sleep 1
    xdotool search --name '^Tarnwick$' >/dev/null || return 0
  done
  return 1
}

click "$DETECT_X" "$DETECT_Y"
sleep 8 # detection: about 2.5 s here (wake-up, identity, version query), with room for a busy machine
import -window root "$shots/windows-after-detect.png" 2>/dev/null || true
click "$DOWNLOAD_X" "$DOWNLOAD_Y"
answer_box "$DOWNLOAD_LIMIT_S" || fail "no message box after Download"
for _ in $(seq 1 50); do
  records=$(window_updates | wc -l)
  [ "${records:-0}" -gt "${records_before:-0}" ] && break
  sleep 0.2
done
import -window root "$shots/windows-after-download.png" 2>/dev/null || true
[ "${records:-0}" -gt "${records_before:-0}" ] || fail "the service record has no new update"
window_updates | tail -n 1

exit_window "$window" "$gui_pid" ||
  { import -window root "$shots/windows-at-exit.png" 2>/dev/null; fail "the window did not close at Exit"; }
wait "$gui_pid" || true

sleep 1 # the simulated logger restarts into its new firmware before it reports
stop_sim
cat "$work/report"
[ "$(report_value image_complete)" = yes ] || fail "image not complete"
[ "$(report_value frames_mismatched)" = 0 ] || fail "frames mismatched"

wine reg query "$settings_key" 2>/dev/null | tr -d '\r' | tee "$work/settings"
grep -Eq 'UseUSBPort +REG_DWORD +0x1' "$work/settings" || fail "UseUSBPort is not the DWORD 1"
grep -Eq 'PortNum +REG_DWORD +0x' "$work/settings" || fail "PortNum is not a DWORD"
grep -Eq 'UploadCrashURL +REG_SZ' "$work/settings" || fail "UploadCrashURL is not text"
grep -Eq 'UploadCrashEmail +REG_SZ' "$work/settings" || fail "UploadCrashEmail is not text"
