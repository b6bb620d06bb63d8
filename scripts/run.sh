#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Korvel Device and shows it working: the development
# gateway on a free port with a demo account, and the desktop program korvel-device connected
# to it from a demo home (its own settings and library folders, never yours). Without a display
# it runs under Xvfb, waits for the connected view, saves a screenshot and says where.
#   scripts/run.sh          the demo
#   scripts/run.sh --own    korvel-device with your own conf.ini and the built-in gateway
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target korvel-device korvel-gateway

if [ "${1:-}" = "--own" ]; then
  exec build/app/korvel-device
fi

demo="$PWD/build/demo"
rm -rf "$demo"
mkdir -p "$demo"/{config/Ostrana/Korvel_Device,data,runtime}
mkdir -p "$demo"/home/{Documents,Pictures,Music,Videos,Downloads}
chmod 700 "$demo" "$demo/runtime"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Waits up to $2 seconds for the file $1 to contain the text $3.
wait_for() {
  for _ in $(seq $(($2 * 10))); do
    grep -q -- "$3" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "Échec : « $3 » n'est pas apparu dans $1" >&2
  return 1
}

# The development gateway, with its own certificate authority and one demo account.
login="demo@korvel.localhost"
password="demo"
build/tools/korvel-gateway make-certs "$demo/pki" >/dev/null
printf '{"%s": "%s"}\n' "$login" "$password" >"$demo/accounts.json"
build/tools/korvel-gateway --port 0 --cert "$demo/pki/server.pem" --key "$demo/pki/server.key" \
  --accounts "$demo/accounts.json" </dev/null 2>"$demo/gateway.log" &
pids+=($!)
wait_for "$demo/gateway.log" 20 "listening on"
port=$(sed -n 's/.*listening on .*:\([0-9]*\)$/\1/p' "$demo/gateway.log")

# The demo home: a few sample files, and a conf.ini that holds the account (the program
# protects the password at its first save).
printf 'Bienvenue dans Korvel Device.\nCe fichier vient du dossier de démonstration.\n' \
  >"$demo/home/Documents/Bienvenue.txt"
printf 'Liste de courses : pain, lait, pommes\n' >"$demo/home/Documents/Courses.txt"
cp app/icons/logo.svg "$demo/home/Pictures/korvel.svg"
guid=$(openssl rand -hex 16 | tr 'a-f' 'A-F')
printf '[parametres]\r\nlogin=%s\r\npassword=%s\r\nguid=%s\r\ndevicename=Poste de demo\r\n' \
  "$login" "$password" "$guid" >"$demo/config/Ostrana/Korvel_Device/conf.ini"
chmod 600 "$demo/config/Ostrana/Korvel_Device/conf.ini"

headless=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  headless=1
  rm -f "$demo/display"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$demo/display" 2>/dev/null &
  pids+=($!)
  wait_for "$demo/display" 20 "[0-9]"
  export DISPLAY=":$(head -n1 "$demo/display")"
  export QT_QPA_PLATFORM=xcb
  # A session bus of its own, or the D-Bus library would start one that outlives the demo.
  dbus-daemon --session --nofork --print-address=3 3>"$demo/bus" 2>/dev/null &
  pids+=($!)
  wait_for "$demo/bus" 20 "unix:"
  export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$demo/bus")"
fi

# The embedded browsers open the account service of the same gateway and trust its certificate
# by its pin; Chromium refuses root inside its sandbox (a demo machine, never the product).
export KORVEL_SERVICE_DOMAIN="korvel.localhost:$port"
KORVEL_DEV_CERT_PIN=$(build/tools/korvel-gateway pin "$demo/pki/server.pem")
export KORVEL_DEV_CERT_PIN
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
[ "$headless" = 0 ] || export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"

echo "Passerelle de développement sur le port $port, compte $login (mot de passe $password)."
echo "Dossier de démonstration : $demo/home"
HOME="$demo/home" XDG_CONFIG_HOME="$demo/config" XDG_DATA_HOME="$demo/data" \
  XDG_RUNTIME_DIR="$demo/runtime" SSL_CERT_FILE="$demo/pki/ca.pem" \
  KORVEL_GATEWAY="localhost:$port" build/app/korvel-device &
device=$!
pids+=("$device")

if [ "$headless" = 1 ]; then
  wait_for "$demo/gateway.log" 30 "device.login from $login .*: accepted"
  wait_for "$demo/gateway.log" 60 "signed in"
  sleep 2  # the connected view and the account page paint
  import -window "Korvel Device" "$demo/screenshot.png" 2>/dev/null ||
    import -window root "$demo/screenshot.png"
  echo "Connecté. Pas d'écran : capture de la fenêtre dans $demo/screenshot.png"
  exit 0
fi
echo "Fermez la fenêtre ou tapez Ctrl-C pour tout arrêter."
wait "$device" || true
