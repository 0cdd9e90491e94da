#!/bin/sh
# What a manual page's first screen (24 lines, 80 columns, as man shows it) says: each
# text given must be on it. Exit 77 (skipped) when groff is not installed.
page=${1:?usage: first_screen.sh PAGE TEXT...}
shift
command -v groff >/dev/null 2>&1 || { echo "groff is not installed (apt-get install groff-base): skipped"; exit 77; }
screen=$(groff -man -Tutf8 -rLL=78n -rcR=1 -P-cbou "$page" 2>/dev/null | sed '/./,$!d' | cat -s | head -n 24)
status=0
for text in "$@"; do
  printf '%s\n' "$screen" | tr -s ' \n' '  ' | grep -qF -- "$text" || { echo "not on the first screen: $text"; status=1; }
done
[ "$status" -eq 0 ] || printf '%s\n' "$screen"
exit "$status"
