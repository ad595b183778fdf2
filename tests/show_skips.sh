#!/bin/sh
# Run by ctest after the tests: each test that skipped, with the reason it gave, which ctest
# itself does not show.
# $1: the folder of ctest's log, which is named LastTest.log.tmp while ctest runs.
log=$1/LastTest.log.tmp
[ -f "$log" ] || log=$1/LastTest.log
[ -f "$log" ] || exit 0
awk '
  /: Skipped$/ { if ((getline line) > 0) reason = line; next }
  /^\[  SKIPPED \] / && reason != "" {
    if (!shown) print "Skipped, and why:"
    shown = 1
    print "  " $4 ": " reason
    reason = ""
  }
' "$log"
