#!/usr/bin/env bash
# tarnwick-cli.exe against the simulator under Wine, a table of rows: detect and download in USB
# mode (the port found through Wine's device list) and in RS232 mode (the port by number). Each
# download must leave the simulator with every frame matching and the image complete.
#   CliDownload.sh CLI_EXE PORT_TOOL_EXE SIM_PROGRAM ROW
# ROW: usb-detect, usb-download, rs232-download.
source "$(dirname "$0")/wine-common.sh"
cli=$1 port_tool=$2 sim=$3 row=$4
need_wine

case "$row" in
  usb-detect | usb-download)
    com=$([ "$row" = usb-detect ] && echo 31 || echo 32)
    start_sim "$sim" "$com" --model VK3400 --firmware 4.00 --pace 921600
    register_usb_port "$port_tool" "$com" "VK3400 USB UART"
    if [ "$row" = usb-detect ]; then
      run_limited 60 "$work/out" "$cli" detect --usb
      cat "$work/out"
      [ "$status" -eq 0 ] || fail "detect --usb ended with $status"
      grep -q "VK3400" "$work/out" || fail "the model is not named"
      grep -q "4.00" "$work/out" || fail "the logger's firmware is not named"
      exit 0
    fi
    run_limited "$DOWNLOAD_LIMIT_S" "$work/out" "$cli" download --usb --yes
    ;;
  rs232-download)
    start_sim "$sim" 33 --model VK3100 --firmware 1.00 --pace 115200
    run_limited "$DOWNLOAD_LIMIT_S" "$work/out" "$cli" download --rs232 33 --yes
    ;;
  *) fail "unknown row $row" ;;
esac
cat "$work/out"
[ "$status" -eq 0 ] || fail "download ended with $status"
grep -q "Logger firmware updated to version" "$work/out" || fail "no success status"
sleep 1 # the simulated logger restarts into its new firmware before it reports
stop_sim
cat "$work/report"
[ "$(report_value image_complete)" = yes ] || fail "image not complete"
[ "$(report_value mode)" = application ] || fail "the logger did not start its new firmware"
[ "$(report_value frames_mismatched)" = 0 ] || fail "frames mismatched"
[ "$(report_value frames_received)" = $(($(report_value frames_matching) + $(report_value trailing_frames))) ] ||
  fail "not every frame matched (the RS232 transfer may end with one frame past the image)"
