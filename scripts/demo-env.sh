# SPDX-FileCopyrightText: 2026 The Korvel Device developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# shellcheck shell=bash
# Sourced by scripts/run.sh and scripts/screenshots.sh (from the top of the source tree, the
# programs built in build/): the demo set-up. A throw-away demo home with its own settings and
# sample files, the development gateway with its own certificate authority and a demo account,
# an X server and a session bus of its own when asked, and korvel-device started in that home.
# Everything started here is stopped when the calling script exits.

demo_login="demo@korvel.localhost"
demo_password="demo"
demo_pids=()

# Stops what was started, newest first, each one gone before the next is asked (the program
# must not lose its X server or bus while it closes); one that takes more than 5 seconds is
# killed. A stopped process (kill -STOP) is woken to hear it.
demo_cleanup() {
  local i pid killer
  for ((i = ${#demo_pids[@]} - 1; i >= 0; i--)); do
    pid=${demo_pids[i]}
    kill "$pid" 2>/dev/null || continue
    kill -CONT "$pid" 2>/dev/null || true
    (sleep 5 && kill -KILL "$pid") >/dev/null 2>&1 &
    killer=$!
    wait "$pid" 2>/dev/null || true
    kill "$killer" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}
trap demo_cleanup EXIT
trap 'exit 130' INT TERM

# Waits up to $2 seconds for the file $1 to contain the text $3.
demo_wait_for() {
  for _ in $(seq $(($2 * 10))); do
    grep -q -- "$3" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "Échec : « $3 » n'est pas apparu dans $1" >&2
  return 1
}

# Makes the demo folder $1 anew (kept in $demo): settings, data and runtime folders, and a home
# with the five library folders, a few sample files and a conf.ini that holds the demo account
# (the program protects the password at its first save).
demo_prepare() {
  demo="$1"
  rm -rf "$demo"
  mkdir -p "$demo"/{config/Ostrana/Korvel_Device,data,runtime}
  mkdir -p "$demo"/home/{Documents,Pictures,Music,Videos,Downloads}
  chmod 700 "$demo" "$demo/runtime"

  printf 'Bienvenue dans Korvel Device.\nCe fichier vient du dossier de démonstration.\n' \
    >"$demo/home/Documents/Bienvenue.txt"
  printf 'Liste de courses : pain, lait, pommes\n' >"$demo/home/Documents/Courses.txt"
  cp app/icons/logo.svg "$demo/home/Pictures/korvel.svg"
  local guid
  guid=$(openssl rand -hex 16 | tr 'a-f' 'A-F')
  printf '[parametres]\r\nlogin=%s\r\npassword=%s\r\nguid=%s\r\ndevicename=Poste de demo\r\n' \
    "$demo_login" "$demo_password" "$guid" >"$demo/config/Ostrana/Korvel_Device/conf.ini"
  chmod 600 "$demo/config/Ostrana/Korvel_Device/conf.ini"
}

# Starts the development gateway with the demo account, on port $1 (0: a free one), and waits
# until it listens. Sets demo_gateway_pid and demo_port; it reports on $demo/gateway.log,
# written anew at each start.
demo_start_gateway() {
  [ -f "$demo/pki/ca.pem" ] || build/tools/korvel-gateway make-certs "$demo/pki" >/dev/null
  printf '{"%s": "%s"}\n' "$demo_login" "$demo_password" >"$demo/accounts.json"
  build/tools/korvel-gateway --port "$1" --cert "$demo/pki/server.pem" \
    --key "$demo/pki/server.key" --accounts "$demo/accounts.json" \
    </dev/null 2>"$demo/gateway.log" &
  demo_gateway_pid=$!
  demo_pids+=("$demo_gateway_pid")
  demo_wait_for "$demo/gateway.log" 20 "listening on"
  demo_port=$(sed -n 's/.*listening on .*:\([0-9]*\)$/\1/p' "$demo/gateway.log")
}

# An Xvfb screen and a session bus of their own, or the D-Bus library would start a bus that
# outlives the demo. Sets demo_headless to 1: the screen has no GPU.
demo_start_own_display() {
  demo_headless=1
  rm -f "$demo/display" "$demo/bus"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$demo/display" 2>/dev/null &
  demo_pids+=($!)
  demo_wait_for "$demo/display" 20 "[0-9]"
  DISPLAY=":$(head -n1 "$demo/display")"
  export DISPLAY
  unset WAYLAND_DISPLAY
  export QT_QPA_PLATFORM=xcb
  dbus-daemon --session --nofork --print-address=3 3>"$demo/bus" 2>/dev/null &
  demo_pids+=($!)
  demo_wait_for "$demo/bus" 20 "unix:"
  DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$demo/bus")"
  export DBUS_SESSION_BUS_ADDRESS
}

# Keeps the display in use, or without one starts its own; demo_headless says which (0 or 1).
# shellcheck disable=SC2034  # demo_headless is read by the scripts that source this file
demo_start_display() {
  demo_headless=0
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    demo_start_own_display
  fi
}

# Starts korvel-device in the demo home, pointed at the gateway and trusting its authority.
# Its embedded browsers open the gateway's account service and accept its certificate by its
# pin; Chromium refuses root inside its sandbox (a demo machine, never the product) and Xvfb
# has no GPU. Sets demo_device_pid.
demo_start_device() {
  local pin browser_env=()
  pin=$(build/tools/korvel-gateway pin "$demo/pki/server.pem")
  [ "$(id -u)" -ne 0 ] || browser_env+=(QTWEBENGINE_DISABLE_SANDBOX=1)
  [ "${demo_headless:-0}" = 0 ] ||
    browser_env+=(QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}")
  env "${browser_env[@]}" HOME="$demo/home" XDG_CONFIG_HOME="$demo/config" \
    XDG_DATA_HOME="$demo/data" XDG_RUNTIME_DIR="$demo/runtime" SSL_CERT_FILE="$demo/pki/ca.pem" \
    KORVEL_GATEWAY="localhost:$demo_port" KORVEL_SERVICE_DOMAIN="korvel.localhost:$demo_port" \
    KORVEL_DEV_CERT_PIN="$pin" build/app/korvel-device &
  demo_device_pid=$!
  demo_pids+=("$demo_device_pid")
}
