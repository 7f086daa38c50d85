#!/usr/bin/env bash
# The link check finds each kind of fault in a small hand-made tree (and
# nothing else), then passes on the project's own pages.
#   check_links_test.sh SOURCE_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
got=$(python3 "$here/check_links.py" "$here/broken")
status=$?
expected='FAIL: README.md:3: link to docs/missing.md: no such file
FAIL: README.md:3: link to docs/guide.md#no-such-part: no heading '"'"'no-such-part'"'"' there
FAIL: docs/orphan.md: no link leads to it from README.md'
if [ "$status" -ne 1 ] || [ "$got" != "$expected" ]; then
    echo "the check of the broken tree gave status $status and:"; echo "$got"
    exit 1
fi
python3 "$here/check_links.py" "$1"
