#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Korvel Device developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Every option a program's --help names is in its manual page and, for the command-line
# programs, offered by the bash and zsh completions; bash offers nothing the page lacks.
#   options_documented.sh SOURCE_DIR PROGRAM_PATH [completions]
set -euo pipefail

source_dir=$1
program=$2
name=$(basename "$program")
failed=0

# The options of the usage line and of the lines that begin with one; other lines may quote
# other programs' options (systemctl --user).
help_options=$("$program" --help | grep -iE '^(usage|[[:space:]]*-)' |
  grep -oE '(^|[ ,|[])--?[a-z][a-z-]*' | grep -oE -- '--?[a-z][a-z-]*' | sort -u)
[[ -n $help_options ]] || { echo "$name --help names no option"; exit 1; }

for option in $help_options; do
  grep -qF -- "*$option*" "$source_dir/man/$name.1.scd" ||
    { echo "$name(1) does not describe $option"; failed=1; }
done

if [[ ${3:-} == completions ]]; then
  # What bash offers for an empty word at the first position.
  offered=$(bash -c 'source "$1"; COMP_WORDS=("$2" ""); COMP_CWORD=1; "$3"; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$source_dir/completions/$name.bash" "$name" "_${name//-/_}" | grep -- '^-' | sort -u)
  for option in $help_options; do
    grep -qxF -- "$option" <<<"$offered" || { echo "bash completion of $name lacks $option"; failed=1; }
  done
  for option in $offered; do
    grep -qF -- "*$option*" "$source_dir/man/$name.1.scd" ||
      { echo "bash completion of $name offers $option, which $name(1) lacks"; failed=1; }
  done
  for option in $help_options; do
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" "$source_dir/completions/_$name" ||
      { echo "zsh completion of $name lacks $option"; failed=1; }
  done
fi
exit $failed
