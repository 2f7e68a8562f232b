#!/usr/bin/env bash
# Renders one manual page for a terminal of WIDTH columns, as man does with groff
# (MANWIDTH=WIDTH gives groff a line length of two columns less) and as mandoc does, and fails
# on every rendered line wider than WIDTH characters, naming it: a long example line would
# otherwise run past the reader's terminal.
#   check_manual_width.bash PAGE WIDTH
set -u
page=$1 width=$2
# Characters, not bytes, are counted: the pages hold quotes and glyphs of several bytes.
export LC_ALL=C.UTF-8

failures=0

# check RENDERER COMMAND...: the lines COMMAND prints, their overstrikes (bold, underline) taken
# out and tabs expanded, each at most $width characters.
check() {
  local renderer=$1 line output status
  shift
  output=$("$@" 2>/dev/null)
  status=$?
  if ((status != 0)); then
    echo "$renderer failed on $page ($status)"
    failures=$((failures + 1))
    return
  fi
  while IFS= read -r line; do
    line=${line//?$'\b'/}
    if ((${#line} > width)); then
      echo "$renderer, ${#line} columns: $line"
      failures=$((failures + 1))
    fi
  done < <(expand <<<"$output")
}

line_length=$((width - 2))n
check groff groff -mandoc -Tutf8 -P-cbou -rLL="$line_length" -rLT="$line_length" "$page"
check mandoc mandoc -Tutf8 -Owidth="$width" "$page"

if ((failures > 0)); then
  echo "$page: $failures lines wider than $width columns"
  exit 1
fi
