# SPDX-FileCopyrightText: 2026 The Korvel Device developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Bash completion for korvel-gateway.

_korvel_gateway() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    --cert | --key | --accounts | pin)
      COMPREPLY=($(compgen -f -- "$cur"))
      return 0
      ;;
    make-certs)
      COMPREPLY=($(compgen -d -- "$cur"))
      return 0
      ;;
    --address | --port | --domain)
      return 0
      ;;
  esac
  local words='--address --port --cert --key --accounts --domain --brief --digest --help
               --version -h -v'
  ((COMP_CWORD == 1)) && words+=' make-certs pin'
  COMPREPLY=($(compgen -W "$words" -- "$cur"))
}
complete -F _korvel_gateway korvel-gateway
