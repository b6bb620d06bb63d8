# SPDX-FileCopyrightText: 2026 The Korvel Device developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Bash completion for korvel-deviced.

_korvel_deviced() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    # A gateway (HOST:PORT) and a date are typed by hand.
    --gateway | --since | --until) return 0 ;;
    --kind)
      COMPREPLY=($(compgen -W 'lectures écritures renommages suppressions connexions refus journal' -- "$cur"))
      return 0
      ;;
  esac
  COMPREPLY=($(compgen -W '--gateway --configure --status --activity --since --until --kind --json
                           --help --version -h -v' -- "$cur"))
}
complete -F _korvel_deviced korvel-deviced
