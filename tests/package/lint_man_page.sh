#!/bin/sh
# A manual page renders without a single warning and has the sections given.
# Exit 77 (skipped) when groff is not installed.
page=${1:?usage: lint_man_page.sh PAGE SECTION...}
shift
command -v groff >/dev/null 2>&1 || { echo "groff is not installed (apt-get install groff-base): skipped"; exit 77; }
status=0
warnings=$(groff -man -ww -z "$page" 2>&1) || status=1
if [ -n "$warnings" ]; then
  printf '%s\n' "$warnings"
  status=1
fi
if command -v mandoc >/dev/null 2>&1; then
  mandoc -T lint -W warning "$page" || status=1
fi
for section in "$@"; do
  grep -qx ".SH $section" "$page" || { echo "no section $section"; status=1; }
done
[ "$status" -eq 0 ] && echo "man page clean"
exit "$status"
