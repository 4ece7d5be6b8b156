#!/usr/bin/env bash
# The portable zip and the installer, as a user meets them: the programs start from the
# unpacked or installed folder with nothing else on the path (Wine's own system folder aside),
# the window included; the installer puts a Start-menu shortcut and an entry under the
# installed apps for the current user, and its uninstaller takes both away again.
#   Installer.sh VERSION, with TARNWICK_WINDOWS_SETUP and TARNWICK_WINDOWS_ZIP naming what
#   scripts/windows.sh made.
source "$(dirname "$0")/wine-common.sh"
version=$1 setup=${TARNWICK_WINDOWS_SETUP:-} zip=${TARNWICK_WINDOWS_ZIP:-}
need_wine
[ -f "$setup" ] && [ -f "$zip" ] || { echo "no installer or zip built (scripts/windows.sh makes them)"; exit "$SKIP"; }
unset WINEPATH
readonly UNINSTALL_LIMIT_S=30
readonly uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnwick'

# Both programs answer from a folder: --version without a display, the window on the display.
check_folder() {
  local folder=$1
  run_limited 30 "$work/version" "$folder/tarnwick-cli.exe" --version
  [ "$status" -eq 0 ] && grep -q "$version" "$work/version" || { cat "$work/version"; fail "tarnwick-cli.exe --version from $folder"; }
  run_limited 30 "$work/ports" "$folder/tarnwick-cli.exe" ports
  [ "$status" -eq 0 ] || { cat "$work/ports"; fail "tarnwick-cli.exe ports from $folder"; }
  if [ -n "${DISPLAY:-}" ] && command -v xdotool >/dev/null; then
    wine "$folder/tarnwick.exe" >"$work/gui.log" 2>&1 &
    local gui_pid=$! window
    window=$(wait_for_window) ||
      { kill -KILL "$gui_pid"; cat "$work/gui.log"; fail "the window from $folder did not appear"; }
    exit_window "$window" "$gui_pid" || fail "the window from $folder did not close at Exit"
  fi
  echo "programs start from $folder"
}

mkdir -p "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip")
[ -f "$work/zip/Tarnwick-$version/platforms/qwindows.dll" ] || fail "the zip has no platform plugin"
check_folder "$work/zip/Tarnwick-$version"

target='C:\tarnwick-installer-test'
target_unix="$WINEPREFIX/drive_c/tarnwick-installer-test"
cleanup_steps+=("rm -rf '$target_unix'")
run_limited 60 "$work/setup.log" "$setup" /S "/D=$target"
[ "$status" -eq 0 ] || { cat "$work/setup.log"; fail "the installer ended with $status"; }
for f in tarnwick.exe tarnwick-cli.exe Qt6Core.dll libstdc++-6.dll platforms/qwindows.dll tls/qschannelbackend.dll uninstall.exe; do
  [ -f "$target_unix/$f" ] || fail "the installation lacks $f"
done
programs=$(winepath -u "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')")"/Microsoft/Windows/Start Menu/Programs"
[ -f "$programs/Tarnwick.lnk" ] || fail "no Start-menu shortcut"
wine reg query "$uninstall_key" 2>/dev/null | tr -d '\r' | tee "$work/uninstall"
grep -q "DisplayVersion.*$version" "$work/uninstall" || fail "no entry under the installed apps"
check_folder "$target_unix"

wine "$target_unix/uninstall.exe" /S >/dev/null 2>&1
for _ in $(seq 1 $((UNINSTALL_LIMIT_S * 5))); do
  [ -e "$target_unix/tarnwick.exe" ] || break
  sleep 0.2
done
[ ! -e "$target_unix/tarnwick.exe" ] || fail "the uninstaller left the programs"
[ ! -e "$programs/Tarnwick.lnk" ] || fail "the uninstaller left the shortcut"
! wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "the uninstaller left its entry"
echo "installed, started and uninstalled"
