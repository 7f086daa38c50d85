#!/usr/bin/env bash
# The layering check finds the includes that run up or sideways in a small
# hand-made tree (core -> io, graph -> io: neither links io; graph -> core
# through "../" is allowed), then passes on the project's own sources.
#   check_layers_test.sh SOURCE_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
got=$(python3 "$here/check_layers.py" "$here/upward")
status=$?
expected='FAIL: src-lib/graph/reader.cpp:2: mcs_graph includes io/files.h of mcs_io, which it does not link (it links: mcs_core)
FAIL: src-lib/model.cpp:2: mcs_core includes io/files.h of mcs_io, which it does not link (it links: nothing)'
if [ "$status" -ne 1 ] || [ "$got" != "$expected" ]; then
    echo "the check of the hand-made tree gave status $status and:"; echo "$got"
    exit 1
fi
python3 "$here/check_layers.py" "$1"
