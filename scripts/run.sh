#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Korvel Device and starts it: the desktop program
# when it is built, otherwise the agent korvel-deviced (asking for the account on first use).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

if [ -x build/app/korvel-device ]; then
  exec build/app/korvel-device "$@"
fi

conf="${XDG_CONFIG_HOME:-$HOME/.config}/Ostrana/Korvel_Device/conf.ini"
if [ ! -f "$conf" ]; then
  echo "Première utilisation : configuration du périphérique."
  build/agent/korvel-deviced --configure
fi
echo "Démarrage de korvel-deviced (Ctrl-C pour l'arrêter)."
echo "Passerelle locale de développement : voir « The development gateway » dans README.md."
exec build/agent/korvel-deviced "$@"
