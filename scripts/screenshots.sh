#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Korvel Device developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Makes the screenshots in docs/ from the real korvel-device talking to the development gateway,
# in the demo home of scripts/run.sh, under an X server of its own (also when a display exists)
# with a notification server (dunst) and a desktop's appearance setting (light, then dark) on the
# demo's session bus. Each shot is one function that
# leaves docs/NAME.png: one window alone, without the cursor (the main window and the workspace
# window at fixed sizes, a notice as dunst draws it).
#   scripts/screenshots.sh              builds the programs in build/ first
#   scripts/screenshots.sh --no-build   takes the programs as build/ holds them
# A new shot is one more function called at the end, in the order of the story it tells.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
if [ "${1:-}" != --no-build ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$(nproc)" --target korvel-device korvel-gateway
fi

# shellcheck source=scripts/demo-env.sh
source scripts/demo-env.sh

docs="$PWD/docs"
window_width=563
window_height=809
narrow_width=380
narrow_height=560
workspace_width=820
workspace_height=520

# The first visible window whose properties match the xdotool search arguments; waits up to
# 30 seconds for it.
find_window() {
  timeout 30 xdotool search --sync --onlyvisible "$@" | head -n1
}

# Saves the X window $1 as docs/$2.png, without metadata (the file only changes when the
# picture does), and shrinks it.
capture() {
  import -window "$1" -strip "$docs/$2.png"
  optipng -quiet -o2 "$docs/$2.png"
  echo "docs/$2.png"
}

# The desktop's appearance setting, light at first, on the demo's bus (scripts/appearance-portal.py):
# SIGUSR1 to $portal_pid switches it.
start_appearance_portal() {
  /usr/bin/python3 scripts/appearance-portal.py light >"$demo/portal.out" &
  portal_pid=$!
  demo_pids+=("$portal_pid")
  demo_wait_for "$demo/portal.out" 20 ready
}

# A notification server that draws on the X screen, owning the notification service of the
# demo's bus before the program looks for it; with its default look, not the user's.
start_notification_server() {
  XDG_CONFIG_HOME="$demo/config" dunst 2>"$demo/dunst.log" &
  demo_pids+=($!)
  for _ in $(seq 100); do
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications 2>/dev/null |
      grep -q true && return 0
    sleep 0.1
  done
  echo "Échec : dunst ne sert pas les notifications (voir $demo/dunst.log)" >&2
  return 1
}

# The first view, while the connection is under way: the gateway was stopped with SIGSTOP
# before the program started, so its TLS handshake waits in the gateway's listen queue (the
# program gives up after 10 seconds, long after this shot).
shot_connecting() {
  sleep 1.5
  capture "$window" connecting
}

# The gateway resumes and accepts the login; the desktop shows the notice of the connection at
# once, in dunst's own window at the top right of the screen, away from the program's windows.
shot_notice() {
  kill -CONT "$demo_gateway_pid"
  demo_wait_for "$demo/gateway.log" 30 "device.login from $demo_login .*: accepted"
  local notice
  notice=$(find_window --class Dunst)
  sleep 0.5
  capture "$notice" notice
}

# The connected view: the account page signed in by its address, and the connection at the top
# of the recent actions. Chromium starts with the first connection, then loads and paints; the
# first browser makes Qt create the main window's X window anew (an OpenGL surface), so it is
# looked up again.
shot_connected() {
  demo_wait_for "$demo/gateway.log" 60 "account page for .*: signed in"
  sleep 3
  window=$(find_window --name '^Korvel Device$')
  capture "$window" connected
}

# Types the keys on the main window, then gives the keyboard focus back to the screen: an
# inactive window draws no focus frame.
type_keys() {
  xdotool windowfocus "$window"
  xdotool key --delay 200 "$@"
  xdotool windowfocus "$(xdotool search --maxdepth 0 --name '' | head -n1)"
  sleep 1
}

# Types the keys on the main window and leaves it the keyboard focus, so that the shot shows
# where the focus is.
press_keys() {
  xdotool windowfocus "$window"
  xdotool key --delay 200 "$@"
  sleep 1
}

# The key $2 repeated $1 times, as arguments of press_keys or type_keys.
times() {
  local i
  for ((i = 0; i < $1; i++)); do printf '%s\n' "$2"; done
}

# The configuration tab, reached with the keyboard: the focus starts on the overflow button, Tab
# moves it to the tabs.
shot_configuration() {
  type_keys Tab Right
  capture "$window" configuration
}

# The focus on the first switch of the form: from the tabs, the identifier, the password, its
# eye button, the device name, then "Connexion au service".
shot_focus_switch() {
  mapfile -t keys < <(times 5 Tab)
  press_keys "${keys[@]}"
  capture "$window" focus-switch
}

# Disabled switches, on and off: a notification switch turned off disables its sound switch,
# which keeps its own state. "Connexion au service" goes off with its sound on; "Déconnexion du
# service" goes off after its sound (Tab skips the disabled sound switch between them). The
# switches are set back afterwards, unsaved, the focus back on "Connexion au service".
shot_disabled_switches() {
  type_keys space Tab Tab space shift+Tab space
  capture "$window" disabled-switches
  type_keys space Tab space shift+Tab shift+Tab space
}

# The window at its smallest size on the configuration tab, scrolled by the keyboard down to the
# deletions switch: the prompts and the texts fit and wrap, the notification rows scroll with
# the form. Back at its size, the focus goes back to the tabs and the status tab shows.
shot_narrow_configuration() {
  xdotool windowsize "$window" "$narrow_width" "$narrow_height"
  mapfile -t keys < <(times 6 Tab)
  type_keys "${keys[@]}"
  capture "$window" narrow-configuration
  xdotool windowsize "$window" "$window_width" "$window_height"
  mapfile -t keys < <(times 11 shift+Tab)
  type_keys "${keys[@]}" Left
}

# The focus on the recent actions, the connection's entry current: from the tabs, "Suspendre le
# partage", "Ouvrir Korvel", the bin, the list; then back to the tabs.
shot_focus_actions() {
  press_keys Tab Tab Tab Tab
  capture "$window" focus-actions
  type_keys shift+Tab shift+Tab shift+Tab shift+Tab
}

# The overflow menu opened with the keyboard (from the tabs, back to its button, space), its
# second entry selected and the pointer over the third. Escape closes it and leaves the focus
# on its button; Tab goes back to the tabs.
shot_menu() {
  press_keys shift+Tab space Down
  local x y
  eval "$(xdotool getwindowgeometry --shell "$window")"
  x=$((X + window_width - 60))
  y=$((Y + 46 + 2 + 40 * 2 + 20))
  xdotool mousemove "$x" "$y"
  sleep 1
  capture "$window" menu
  xdotool mousemove 1279 1023
  type_keys Escape Tab
}

# "Ouvrir Korvel", reached with the keyboard (from the tabs, past "Suspendre le partage",
# space), opens the workspace in a window of its own. Once the page's title and its list of the
# device's libraries have come, the window is moved below the notices and given its fixed size,
# wide enough for the page's column: on a screen without a window manager its browser paints
# only after a resize. It is unmapped after the shot, as it covers the right end of the main
# window.
shot_workspace() {
  type_keys Tab Tab space
  local workspace
  workspace=$(find_window --name '^Espace de travail Korvel$')
  demo_wait_for "$demo/gateway.log" 30 "workspace for .*: signed in"
  xdotool windowmove "$workspace" 440 300
  xdotool windowsize "$workspace" "$workspace_width" "$workspace_height"
  sleep 2
  capture "$workspace" workspace
  xdotool windowunmap --sync "$workspace"
}

# The "Activité" tab after the workspace listed the libraries, reached with the keyboard (back
# to the tabs past "Suspendre le partage", Right twice): the journal of the calls, the newest
# first; the focus then goes to the list (past the search, the kind and the period) and Down
# chooses the newest entry, whose details show below. Back on the status tab afterwards.
shot_activity() {
  type_keys shift+Tab shift+Tab Right Right
  sleep 1.5
  capture "$window" activity
  press_keys Tab Tab Tab Tab Down
  capture "$window" activity-detail
  mapfile -t keys < <(times 4 shift+Tab)
  type_keys "${keys[@]}" Left Left
}

# The desktop turns dark: the stand-in portal says so (SettingChanged) and the window follows at
# once. The connected view, then the configuration tab (from the tabs, Right); the desktop turns
# light again and the status tab shows.
shot_dark() {
  kill -USR1 "$portal_pid"
  sleep 1.5
  capture "$window" connected-dark
  type_keys Right
  capture "$window" configuration-dark
  kill -USR1 "$portal_pid"
  type_keys Left
}

# The gateway stops: the device loses the connection, reports it and counts down to its next
# attempt; the shot is taken while it counts.
shot_not_connected() {
  kill "$demo_gateway_pid"
  wait "$demo_gateway_pid" 2>/dev/null || true
  sleep 2.5
  capture "$window" not-connected
}

demo_prepare "$PWD/build/screenshots"
mkdir -p "$docs"
demo_start_gateway 0
kill -STOP "$demo_gateway_pid"
demo_start_own_display
start_notification_server
start_appearance_portal
demo_start_device 2>"$demo/device.log"
window=$(find_window --name '^Korvel Device$')
xdotool windowsize "$window" "$window_width" "$window_height"
xdotool mousemove 1279 1023  # away from the window

shot_connecting
shot_notice
shot_connected
shot_configuration
shot_focus_switch
shot_disabled_switches
shot_narrow_configuration
shot_focus_actions
shot_menu
shot_workspace
shot_activity
shot_dark
shot_not_connected
