#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Korvel Device developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the fuzz preset's targets, then runs the libFuzzer targets one after another, each on
# a copy of its seeds (fuzz/corpus/<name> for <name>_fuzz) in build-fuzz/fuzz-runs/<target>/,
# so that a run never writes to the repository. Exits non-zero when a target finds a crash, a
# leak or a timeout, after a summary of every target's executions, speed and coverage.
#
#   scripts/fuzz.sh [--seconds N] [--runs N] [target...] [-- libFuzzer flags...]
#
# --seconds: the time each target runs (default 30); --runs: stop a target after N inputs
# instead (the time, if given, still bounds it). Without targets, every one in fuzz/ runs.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=""
runs=""
targets=()
extra=()
while (($#)); do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --) shift; extra=("$@"); break ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[[ -z $seconds && -z $runs ]] && seconds=30
if ((${#targets[@]} == 0)); then
  for source in "$root"/fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2 --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# The value of "name: <number>" in the last line of the log that holds it.
last_value() { grep -o "$1[: ]*[0-9]*" "$2" | tail -n 1 | grep -o '[0-9]*$' || true; }

summary=()
failed=0
for target in "${targets[@]}"; do
  binary=$root/build-fuzz/fuzz/$target
  [[ -x $binary ]] || { echo "no fuzz target $target" >&2; exit 2; }
  work=$root/build-fuzz/fuzz-runs/$target
  rm -rf "$work/corpus"
  mkdir -p "$work/corpus" "$work/artifacts"
  # fuzz/corpus/<name>/ and fuzz/<name>.dict, where the target is <name>_fuzz.
  name=${target%_fuzz}
  if [[ -d $root/fuzz/corpus/$name ]]; then cp -r "$root/fuzz/corpus/$name/." "$work/corpus/"; fi
  flags=(-print_final_stats=1 -rss_limit_mb=4096 -timeout=10 "-artifact_prefix=$work/artifacts/")
  [[ -n $seconds ]] && flags+=("-max_total_time=$seconds")
  [[ -n $runs ]] && flags+=("-runs=$runs")
  [[ -f $root/fuzz/$name.dict ]] && flags+=("-dict=$root/fuzz/$name.dict")
  log=$work/log.txt
  echo "== $target: ${flags[*]} ${extra[*]}"
  status=ok
  "$binary" "${flags[@]}" "${extra[@]}" "$work/corpus" >"$log" 2>&1 || status=FAILED
  if [[ $status == FAILED ]]; then
    failed=1
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|ALARM|.*Test unit written)' "$log" | head -n 20
  fi
  summary+=("$(printf '%-24s %-7s %12s %9s %7s %8s' "$target" "$status" \
    "$(last_value 'stat::number_of_executed_units' "$log")" \
    "$(last_value 'stat::average_exec_per_sec' "$log")" \
    "$(last_value ' cov' "$log")" "$(last_value ' ft' "$log")")")
done

printf '\n%-24s %-7s %12s %9s %7s %8s\n' target result executions exec/s cov ft
printf '%s\n' "${summary[@]}"
echo "logs and any crashing inputs: build-fuzz/fuzz-runs/<target>/"
exit "$failed"
