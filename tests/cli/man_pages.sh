#!/usr/bin/env bash
# The manual pages keep step with the programs: every option that PROGRAM --help lists is described in
# its page, and each page formats without a warning. Usage: man_pages.sh PROGRAM PAGE [PROGRAM PAGE...]
set -u
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

while [ $# -ge 2 ]; do
  program=$1 page=$2
  shift 2
  help=$("$program" --help) || fail "$program --help exits $?"
  # The page's options as a reader sees them: roff writes a hyphen as \- and changes fonts with \fB etc.
  text=$(sed 's/\\-/-/g; s/\\f[BIRP]//g' "$page")
  options=$(grep -oE -- '(^|[ ,])--?[A-Za-z][A-Za-z-]*' <<<"$help" | tr -d ' ,' | sort -u)
  [ -n "$options" ] || fail "$program --help lists no options"
  for option in $options; do
    grep -qE -- "(^|[^A-Za-z-])$option([^A-Za-z-]|$)" <<<"$text" ||
      fail "$(basename "$page") does not describe $option, which $(basename "$program") --help lists"
  done
  if command -v groff >/dev/null; then
    warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "$(basename "$page") formats with warnings: $warnings"
  fi
done

[ "$failures" -eq 0 ] && echo "every option of the help is in the manual pages"
exit "$failures"
