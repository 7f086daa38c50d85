#!/usr/bin/env bash
# Files that are not what they seem, all made in a private folder (never the
# machine's /dev):
# - an --out that is a FIFO, a character device or /dev/stdout into a pipe is
#   written in place as a stream and stays what it is (status 0, the bytes a
#   regular file gets; into /dev/stdout, among what the command prints);
# - a config too deep or with too many dotted key parts is refused with its
#   line, by gen and by regen of a tampered config copy, instead of crashing;
# - a WfCommons export of a file whose name is not UTF-8.
#   special_files.sh BUILD_DIR
set -u
bindir=$1
PATH="$bindir:$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail=0
say() { echo "--- $*"; fail=1; }

printf '0 10 1 2 2\n0 12 2 1 3\n2 20 1 3 3\n( J1 J3 )\n' > in.txt
printf 'digraph g { a [wcet=2]; b [wcet=3]; a -> b; }\n' > g.dot
cat > exp.toml <<'TOML'
seed = 5
instances = 2
processors = [1, 2]
deltas = [1]
utilisation = 0.6
horizon = 100

[[shape]]
kind = "forkjoin"
stages = 1
branches = 3
TOML
mcexp gen exp.toml --out exp >/dev/null 2>&1 || { echo "--- mcexp gen failed"; exit 1; }
mcexp run exp/manifest.csv --out r.csv >/dev/null 2>&1 || { echo "--- mcexp run failed"; exit 1; }

# A private character device like /dev/null, where the system lets us make one.
have_device=0
mknod null c 1 3 2>/dev/null && have_device=1

while IFS='|' read -r name cmd; do
    [ -n "$name" ] || continue
    rm -f ref.out
    $cmd ref.out >ref.stdout 2>ref.stderr || { say "$name into a regular file failed: $(cat ref.stderr)"; continue; }
    # A FIFO, read by another process.
    rm -f fifo got
    mkfifo fifo
    cat fifo > got &
    reader=$!
    timeout 60 $cmd fifo >/dev/null 2>err.txt
    status=$?
    [ "$status" = 0 ] || say "$name into a FIFO: status $status: $(cat err.txt)"
    if [ -p fifo ]; then
        [ "$status" = 0 ] || { exec 3>fifo; exec 3>&-; }  # a reader still waiting for a writer
        wait $reader
        cmp -s ref.out got || say "$name into a FIFO: the reader got other bytes"
    else
        say "$name replaced the FIFO"
        kill $reader 2>/dev/null
        wait $reader 2>/dev/null
    fi
    # A device.
    if [ $have_device = 1 ]; then
        $cmd null >/dev/null 2>err.txt || say "$name into a device: status $?: $(cat err.txt)"
        [ -c null ] || { say "$name replaced the device"; rm -f null; mknod null c 1 3; }
    fi
    # /dev/stdout into a pipe: the output follows or precedes what the command prints.
    $cmd /dev/stdout 2>err.txt | cat > piped
    status=${PIPESTATUS[0]}
    [ "$status" = 0 ] || say "$name into /dev/stdout in a pipe: status $status: $(cat err.txt)"
    python3 -c 'import sys; sys.exit(open("ref.out", "rb").read() not in open("piped", "rb").read())' ||
        say "$name into /dev/stdout in a pipe: the output is not among what the pipe got"
done <<'CASES'
mctable export|mctable export in.txt --processors 2 --out
mcgraph import|mcgraph import g.dot --out
mcgraph export|mcgraph export in.txt --format dot --out
mcexp regen|mcexp regen exp/manifest.csv 1 --out
mcexp summary|mcexp summary r.csv --out
CASES

# Hostile configs: refused with the line, never a crash, by gen and by regen
# of a tampered config copy.
awk 'BEGIN { printf "seed = 1\nk"; for (i = 0; i < 100000; i++) printf ".k"; print " = 1" }' > dotted.toml
awk 'BEGIN { printf "seed = 1\nk = "; for (i = 0; i < 100000; i++) printf "["; for (i = 0; i < 100000; i++) printf "]"; print "" }' > deep.toml
awk 'BEGIN { printf "seed = 1\nk = "; for (i = 0; i < 100000; i++) printf "{a="; printf "1"; for (i = 0; i < 100000; i++) printf "}"; print "" }' > inline.toml
for c in "dotted.toml|dotted.toml:2:64: a key of more than 32 dotted parts" \
         "deep.toml|deep.toml:2:37: arrays and tables nested more than 32 deep" \
         "inline.toml|inline.toml:2:101: arrays and tables nested more than 32 deep"; do
    file=${c%%|*}
    want=${c#*|}
    mcexp gen "$file" --out "out-$file" >/dev/null 2>err.txt
    status=$?
    { [ "$status" -ge 1 ] && [ "$status" -lt 128 ] && grep -qF "$want" err.txt; } ||
        say "mcexp gen $file: status $status: $(head -c 300 err.txt)"
done
cp dotted.toml exp/config.toml
mcexp regen exp/manifest.csv 0 >/dev/null 2>err.txt
status=$?
{ [ "$status" -ge 1 ] && [ "$status" -lt 128 ] && grep -qF "a key of more than 32 dotted parts" err.txt; } ||
    say "regen of a tampered config: status $status: $(head -c 300 err.txt)"

# A file name that is not UTF-8, exported as WfCommons JSON.
cp in.txt "$(printf 'bad\377.txt')"
mcgraph export "$(printf 'bad\377.txt')" --format wfjson --out w.json 2>err.txt ||
    say "wfjson export of a non-UTF-8 name: status $?: $(cat err.txt)"
grep -q "$(printf 'bad\357\277\275')" w.json || say "wfjson export: the name lacks its replacement character"

# Inputs that are no regular file are refused at once with what they are,
# never waited on or read without end.
mkfifo in.fifo
mkdir folder
have_zero=0
mknod zero c 1 5 2>/dev/null && have_zero=1
while IFS='|' read -r input why cmd; do
    [ -n "$input" ] || continue
    [ "$input" = zero ] && [ $have_zero = 0 ] && continue
    timeout 20 $cmd >/dev/null 2>err.txt
    status=$?
    { [ "$status" -ge 1 ] && [ "$status" -lt 100 ] && grep -qF "$input': $why" err.txt; } ||
        say "$cmd: status $status: $(head -c 300 err.txt)"
done <<'CASES'
in.fifo|not a regular file (a FIFO)|mcgraph import in.fifo --format dot --out x.txt
zero|not a regular file (a character device)|mcgraph import zero --format dot --out x.txt
folder|Is a directory|mcgraph import folder --format dot --out x.txt
in.fifo|not a regular file (a FIFO)|mcgraph export in.fifo --format dot --out x.dot
zero|not a regular file (a character device)|mcgraph export zero --format dot --out x.dot
folder|Is a directory|mcgraph info folder
CASES
for input in in.fifo folder; do
    timeout 20 mcexp gen $input --out out-gen >/dev/null 2>err.txt
    status=$?
    { [ "$status" -ge 1 ] && [ "$status" -lt 100 ] && grep -qF "cannot read $input: " err.txt; } ||
        say "mcexp gen $input: status $status: $(head -c 300 err.txt)"
done

[ $have_device = 1 ] || echo "note: no private device could be made; the device cases were skipped"
exit $fail
