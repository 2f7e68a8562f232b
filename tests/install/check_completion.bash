#!/usr/bin/env bash
# Loads the completion script into bash and calls its functions as bash's programmable
# completion does, with COMP_WORDS and COMP_CWORD set, for every command line of the table
# completion_cases.bash; each must give exactly the COMPREPLY the table expects. The programs
# completed are the ones built, found first on PATH; the table runs in a fresh directory that
# holds the sample installation inst/ and the empty directory empty/.
#   check_completion.bash SCRIPT CASES BUILD_DIR SAMPLE_TOOL WORK_DIR
set -u
script=$1 cases=$2 build=$3 sample_tool=$4 work=$5

rm -rf -- "$work"
mkdir -p -- "$work/empty" || exit 1
"$sample_tool" "$work/inst" >/dev/null || exit 1
PATH=$build:$PATH
# shellcheck source=/dev/null
source "$script" || exit 1
cd -- "$work" || exit 1

failures=0

# expect WORD... offers CANDIDATE...: the words bash gives the completion (the last is the one
# being completed) and what it must offer, in any order.
expect() {
  local -a line=() want=() got=()
  while (($#)) && [[ $1 != offers ]]; do
    line+=("$1")
    shift
  done
  shift
  want=("$@")
  COMP_WORDS=("${line[@]}")
  COMP_CWORD=$((${#line[@]} - 1))
  COMP_LINE="${line[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  local previous=""
  ((COMP_CWORD > 0)) && previous=${line[COMP_CWORD - 1]}
  "_${line[0]}" "${line[0]}" "${line[COMP_CWORD]}" "$previous"
  mapfile -t got < <(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort)
  mapfile -t want < <(printf '%s\n' "${want[@]}" | LC_ALL=C sort)
  if [[ "${got[*]@Q}" != "${want[*]@Q}" ]]; then
    printf 'completing [%s] in %s (COMP_WORDBREAKS %q)\n  offers   %s\n  expected %s\n' \
      "${line[*]}" "$PWD" "$COMP_WORDBREAKS" "${got[*]@Q}" "${want[*]@Q}"
    failures=$((failures + 1))
  fi
}

# shellcheck source=/dev/null
source "$cases"
if ((failures > 0)); then
  echo "$failures command lines completed wrongly"
  exit 1
fi
cd / && rm -rf -- "$work"
