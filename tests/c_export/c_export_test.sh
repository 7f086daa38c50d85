#!/usr/bin/env bash
# The C form of the time tables compiles as strict C99 and as C++, and a
# program linked with it reads back exactly the tables of the JSON export.
#   c_export_test.sh BUILD_DIR C_COMPILER CXX_COMPILER
set -u
bindir=$1 cc=$2 cxx=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
# instance, processors, delta
while read -r instance processors delta; do
    case_dir="$work/$instance-$processors"
    mkdir -p "$case_dir"
    cp "$here/fixtures/$instance.txt" "$case_dir/"
    cd "$case_dir" || exit 1
    "$bindir/mctable" export "$instance.txt" --processors "$processors" --delta "$delta" --format c \
        --prefix tt_ --out tables.c || { echo "FAIL $instance: export --format c"; fail=1; continue; }
    "$bindir/mctable" export "$instance.txt" --processors "$processors" --delta "$delta" --out tables.json ||
        { echo "FAIL $instance: export json"; fail=1; continue; }
    python3 "$here/expected_from_json.py" tables.json > expected.txt || { fail=1; continue; }
    # C99, strict, then the same files as C++.
    if ! "$cc" -std=c99 -Wall -Wextra -Werror -pedantic -I. -o reader_c "$here/reader.c" tables.c; then
        echo "FAIL $instance: C99 compile"; fail=1; continue
    fi
    if ! "$cxx" -x c++ -std=c++11 -Wall -Wextra -Werror -pedantic -I. -o reader_cxx "$here/reader.c" tables.c; then
        echo "FAIL $instance: C++ compile"; fail=1; continue
    fi
    for reader in reader_c reader_cxx; do
        ./$reader > "$reader.txt"
        if ! cmp -s expected.txt "$reader.txt"; then
            echo "FAIL $instance on $processors processor(s): $reader reads other tables than the JSON export:"
            diff -u expected.txt "$reader.txt" | head -30
            fail=1
        fi
    done
    # The reader must have seen intervals, or the comparison proves little.
    grep -q '^LO engine J' reader_c.txt || { echo "FAIL $instance: no LO engine entries read"; fail=1; }
done <<'CASES'
mixed 2 1
mixed 3 2
lo_only 3 1
CASES
[ $fail -eq 0 ] && echo "c export: all cases read back as exported"
exit $fail
