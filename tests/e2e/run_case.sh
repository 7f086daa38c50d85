#!/usr/bin/env bash
# Runs one golden-output case: tests/e2e/<tool>/<case>/
#   cmd         the command line, run by sh in a fresh directory holding a copy of input/
#   stdout      expected standard output (byte for byte; absent = must be empty)
#   stderr      expected standard error  (absent = must be empty); "@LINE@" stands for
#               the line number of a failed-check report, so edits elsewhere in a source
#               file do not break the case
#   status      expected exit status (absent = 0)
#   files/      expected files of the working directory after the run, byte for byte
#   absent      names of files that must not exist after the run, one per line
#   check       optional extra script, run in the working directory after the comparisons
#   slow        present: too slow for the sanitizer build, which skips the case (says why)
set -u
bindir=$1
casedir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -d "$casedir/input" ]; then cp -R "$casedir/input/." "$work/"; fi
cd "$work"
PATH="$bindir:$PATH" sh "$casedir/cmd" >"$work/.stdout" 2>"$work/.stderr" </dev/null
status=$?
fail=0
expect_file() {  # expected actual label
    if [ -f "$1" ]; then
        if ! cmp -s "$1" "$2"; then
            echo "--- $3 differs (expected vs actual):"; diff -u "$1" "$2" | head -40; fail=1
        fi
    elif [ -s "$2" ]; then
        echo "--- unexpected $3:"; head -40 "$2"; fail=1
    fi
}
expect_file "$casedir/stdout" "$work/.stdout" stdout
if [ -f "$casedir/stderr" ] && grep -q '@LINE@' "$casedir/stderr"; then
    sed -E 's#^([^:]+: src-[a-z]+/[A-Za-z_]+\.(cpp|h)):[0-9]+:#\1:@LINE@:#' "$work/.stderr" > "$work/.stderr.norm"
    mv "$work/.stderr.norm" "$work/.stderr"
fi
expect_file "$casedir/stderr" "$work/.stderr" stderr
want_status=0
[ -f "$casedir/status" ] && want_status=$(cat "$casedir/status")
if [ "$want_status" = nonzero ]; then
    [ "$status" -ne 0 ] || { echo "--- exit status 0, expected non-zero"; fail=1; }
elif [ "$status" != "$want_status" ]; then
    echo "--- exit status $status, expected $want_status"; fail=1
fi
if [ -d "$casedir/files" ]; then
    while IFS= read -r -d '' f; do
        rel=${f#"$casedir/files/"}
        if [ ! -f "$work/$rel" ]; then echo "--- missing output file $rel"; fail=1
        elif ! cmp -s "$f" "$work/$rel"; then
            echo "--- output file $rel differs:"; diff -u "$f" "$work/$rel" | head -40; fail=1
        fi
    done < <(find "$casedir/files" -type f -print0)
fi
if [ -f "$casedir/absent" ]; then
    while IFS= read -r f; do
        [ -z "$f" ] && continue
        [ -e "$work/$f" ] && { echo "--- file $f should not exist"; fail=1; }
    done < "$casedir/absent"
fi
if [ -f "$casedir/check" ]; then
    PATH="$bindir:$PATH" bash "$casedir/check" || { echo "--- check script failed"; fail=1; }
fi
[ $fail -eq 0 ] && echo "ok: $casedir"
exit $fail
