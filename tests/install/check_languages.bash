#!/usr/bin/env bash
# Installs the build tree under a fresh prefix and checks the languages there: each of
# po/LINGUAS installed as share/ptminstl/LANG/PTMINSTL.RES, the library the build made; the
# installed ptmcfg switching a sample installation through every language and back to the
# built-in texts, from that prefix and from a copy of it moved elsewhere (the programs find the
# languages from where they are); and the completion offering the languages installed.
#   check_languages.bash BUILD_DIR COMPLETION_SCRIPT SAMPLE_TOOL WORK_DIR LANGUAGE...
set -u
build=$1 script=$2 sample_tool=$3 work=$4
shift 4
languages=("$@")
failures=0

# fail MESSAGE: counts one failure and says what it was.
fail() {
  echo "$1"
  failures=$((failures + 1))
}

# expect_language PTMCFG WANTED: the installation inst/ speaks WANTED by ptmcfg language.
expect_language() {
  local said
  said=$("$1" -C "$work/inst" language 2>&1)
  [[ $said == "$2" ]] || fail "$1 language: [$said], not [$2]"
}

# round_trip PREFIX: every language put into inst/ by PREFIX's ptmcfg, then none again.
round_trip() {
  local ptmcfg="$1/bin/ptmcfg" language
  expect_language "$ptmcfg" built-in
  for language in "${languages[@]}"; do
    "$ptmcfg" -C "$work/inst" language "$language" || fail "$ptmcfg language $language failed"
    cmp -s "$work/inst/PTMINSTL.RES" "$1/share/ptminstl/$language/PTMINSTL.RES" ||
      fail "$ptmcfg language $language: PTMINSTL.RES is not the installed $language"
    expect_language "$ptmcfg" "$language"
  done
  "$ptmcfg" -C "$work/inst" language none || fail "$ptmcfg language none failed"
  [[ ! -e $work/inst/PTMINSTL.RES ]] || fail "$ptmcfg language none left PTMINSTL.RES"
  expect_language "$ptmcfg" built-in
}

rm -rf -- "$work"
mkdir -p -- "$work" || exit 1
cmake --install "$build" --prefix "$work/prefix" >/dev/null || exit 1
"$sample_tool" "$work/inst" >/dev/null || exit 1
for language in "${languages[@]}"; do
  cmp -s "$work/prefix/share/ptminstl/$language/PTMINSTL.RES" \
    "$build/languages/$language/PTMINSTL.RES" ||
    fail "share/ptminstl/$language/PTMINSTL.RES is not the library the build made"
done
before=$(cd "$work/inst" && sha256sum -- *)
round_trip "$work/prefix"
cp -a -- "$work/prefix" "$work/moved prefix" || exit 1
rm -rf -- "$work/prefix"
round_trip "$work/moved prefix"
after=$(cd "$work/inst" && sha256sum -- *)
[[ $before == "$after" ]] || fail "the round trips changed the installation: $before / $after"

# The completion of ptmcfg language, with the installed ptmcfg first on PATH.
PATH="$work/moved prefix/bin:$PATH"
# shellcheck source=/dev/null
source "$script" || exit 1
COMP_WORDS=(ptmcfg language '')
COMP_CWORD=2
COMP_LINE="ptmcfg language "
COMP_POINT=${#COMP_LINE}
COMPREPLY=()
_ptmcfg ptmcfg '' language
offered=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')
wanted=$(printf '%s\n' "${languages[@]}" none | LC_ALL=C sort | tr '\n' ' ')
[[ $offered == "$wanted" ]] || fail "ptmcfg language completes to [$offered], not [$wanted]"

if ((failures > 0)); then
  exit 1
fi
rm -rf -- "$work"
