#!/usr/bin/env bash
# Memory exhausted inside a long line is a failed read, never the end of the
# file: an instance whose third line is 24 MB of junk, read short of memory,
# ends each program with "out of memory" and its status, and timestretch
# writes nothing. Short of memory means ulimit -v in a plain build, and a
# largest allocation of 4 MiB in a sanitizer build (whose shadow memory
# cannot start under ulimit -v):
#   long_line.sh BUILD_DIR SANITIZED
set -u
bindir=$1
sanitized=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
{ printf '0 10 1 2 2\n0 10 2 1 3\n'; head -c 24000000 /dev/zero | tr '\0' 'x'; printf '\n'; } > long.txt
short_of_memory() {
    if [ "$sanitized" = 1 ]; then
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}allocator_may_return_null=1:max_allocation_size_mb=4" "$@"
    else
        ( ulimit -v 60000; exec "$@" )
    fi
}
fail=0
# expected status, expected line, command
while IFS='|' read -r status line cmd; do
    short_of_memory $bindir/$cmd >out.txt 2>all.txt
    got=$?
    # The sanitizer's own note on each allocation it refused is not the program's.
    grep -v '^==[0-9]*==WARNING: AddressSanitizer failed to allocate' all.txt > err.txt
    if [ "$got" != "$status" ] || [ "$(cat err.txt)" != "$line" ]; then
        echo "--- $cmd: status $got, expected $status; standard error:"
        head -c 2000 err.txt
        echo "--- expected: $line"
        fail=1
    fi
done <<'CASES'
5|mcplan: long.txt: out of memory|mcplan long.txt 1 2
5|demandgauge: long.txt: out of memory|demandgauge -m long.txt 1
5|timestretch: long.txt: out of memory|timestretch long.txt 2 scaled.txt
CASES
[ -e scaled.txt ] && { echo "--- timestretch wrote scaled.txt"; fail=1; }
exit $fail
