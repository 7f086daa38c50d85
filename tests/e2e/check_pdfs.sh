#!/usr/bin/env bash
# Checks a chart PDF written by gnuplot, from the working directory of a case:
#   check_pdfs.sh FILE TITLE [LINE ...]
# FILE must start with "%PDF-", be accepted by pdfinfo, name gnuplot or cairo
# as its creator or producer, have the 7in x 4in page of the chart script,
# and its text must hold TITLE and each LINE as a line of its own (row names,
# bar labels).
set -u
file=$1
title=$2
shift 2
fail() { echo "--- $file: $*"; exit 1; }
[ -f "$file" ] || fail "missing"
[ "$(head -c 5 "$file")" = "%PDF-" ] || fail "does not start with %PDF-"
info=$(pdfinfo "$file" 2>&1) || fail "rejected by pdfinfo: $info"
grep -Eiq '^(Creator|Producer):.*(gnuplot|cairo)' <<<"$info" || fail "not produced by gnuplot/cairo: $info"
grep -q '^Page size: *504 x 288 pts' <<<"$info" || fail "page is not 7in x 4in: $info"
text=$(pdftotext "$file" -) || fail "pdftotext failed"
grep -Fqx "$title" <<<"$text" || fail "title '$title' not found in: $text"
for line in "$@"; do
    grep -Fqx "$line" <<<"$text" || fail "'$line' not found in: $text"
done
exit 0
