#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Korvel Device developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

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

# shellcheck source=scripts/demo-env.sh
source scripts/demo-env.sh
demo_prepare "$PWD/build/demo"
demo_start_gateway 0
demo_start_display

echo "Passerelle de développement sur le port $demo_port, compte $demo_login (mot de passe $demo_password)."
echo "Dossier de démonstration : $demo/home"
demo_start_device

if [ "$demo_headless" = 1 ]; then
  demo_wait_for "$demo/gateway.log" 30 "device.login from $demo_login .*: accepted"
  demo_wait_for "$demo/gateway.log" 60 "account page for .*: signed in"
  sleep 2  # the connected view and the account page paint
  # The shown window of that title: once the browser runs, the program has other X windows of
  # the same name that cannot be captured.
  window=$(xdotool search --onlyvisible --name '^Korvel Device$' | head -n1)
  import -window "${window:-root}" "$demo/screenshot.png" 2>/dev/null ||
    import -window root "$demo/screenshot.png"
  echo "Connecté. Pas d'écran : capture de la fenêtre dans $demo/screenshot.png"
  exit 0
fi
echo "Fermez la fenêtre ou tapez Ctrl-C pour tout arrêter."
wait "$demo_device_pid" || true
