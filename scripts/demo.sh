#!/usr/bin/env bash
# Installs what is missing, builds Tarnwick and runs it against the built-in logger simulator:
# a VK3400 on USB with older firmware, in a private settings folder so that the user's own
# settings and ports are left alone. With a display the window opens; without one the terminal
# front end detects the logger and downloads the carried firmware to it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target tarnwick tarnwick-cli tarnwick-loggersim

demo_home=$(mktemp -d)
export XDG_CONFIG_HOME="$demo_home/config"
export XDG_RUNTIME_DIR="$demo_home/run"
mkdir -p "$XDG_CONFIG_HOME/Orvane Raduvavivov/Tarnwick" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# Start in USB mode, where the simulated logger is found by its name.
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\software\\Orvane Raduvavivov\\Tarnwick\\Settings]\n"UseUSBPort"=dword:00000001\n' \
  > "$XDG_CONFIG_HOME/Orvane Raduvavivov/Tarnwick/registry.reg"
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$demo_home"
}
trap cleanup EXIT

coproc SIM { exec build/sim/tarnwick-loggersim --model VK3400 --firmware 4.00 --port 200 --pace 921600; }
sim_pid=$SIM_PID
read -r com device <&"${SIM[0]}"
echo "Simulated VK3400 (firmware 4.00) on $com ($device)"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "Opening the window: press Detect, then Download."
  build/app/gui/tarnwick
else
  build/app/cli/tarnwick-cli download --usb --yes
  sleep 1 # the simulated logger restarts into its new firmware before it reports
fi
