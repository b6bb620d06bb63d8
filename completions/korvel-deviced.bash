# SPDX-FileCopyrightText: 2026 The Korvel Device developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Bash completion for korvel-deviced.

_korvel_deviced() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  # A gateway is typed by hand: HOST:PORT.
  [[ $prev == --gateway ]] && return 0
  COMPREPLY=($(compgen -W '--gateway --configure --status --help --version -h -v' -- "$cur"))
}
complete -F _korvel_deviced korvel-deviced
