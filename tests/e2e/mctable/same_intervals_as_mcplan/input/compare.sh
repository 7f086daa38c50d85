# For each instance, processor count and engine time: mctable's CSV export,
# turned into the layout of mcplan's text dumps, must equal the dumps mcplan
# writes for the same run. Prints one line per run.
set -u
# Only the text dumps are compared: a do-nothing gnuplot saves drawing the PDFs.
mkdir stub && printf '#!/bin/sh\nexit 0\n' > stub/gnuplot && chmod +x stub/gnuplot
PATH="$PWD/stub:$PATH"

# CSV rows of one table -> mcplan's text dump of that table.
as_dump() {  # table title
    awk -F, -v table="$1" -v title="$2" '
        BEGIN { print title; print ""; job = -1 }
        $1 == table {
            res = ($4 == "engine") ? "Engine" : "p" ($5 + 1)
            entry = res ": " $6 "-->" $7
            if ($2 != job) { if (job >= 0) print line "\n"; job = $2; print $3 ": "; line = entry }
            else line = line "  ....  " entry
        }
        END { if (job >= 0) print line "\n" }'
}

for inst in small.txt late.txt heavy.txt layered_a.txt layered_b.txt wide.txt; do
    for nproc in 1 2 3; do
        for delta in 1 2; do
            run="$inst, $nproc processor(s), delta $delta"
            mcplan "$inst" "$delta" "$nproc" run >mcplan.out 2>&1
            mctable export "$inst" --delta "$delta" --processors "$nproc" --format csv --out t.csv 2>/dev/null
            status=$?
            if [ "$status" = 3 ]; then
                grep -q "Assertion" mcplan.out && echo "$run: both stop on a failed check" ||
                    echo "$run: mctable stops on a failed check, mcplan does not"
                continue
            fi
            if grep -q "instance NOT schedulable" mcplan.out; then
                [ "$status" = 2 ] && [ ! -e t.csv ] && echo "$run: not schedulable" ||
                    echo "$run: mcplan finds it not schedulable, mctable exits $status"
                continue
            fi
            same=""
            for t in LO HI; do
                if grep -q "^$t," t.csv; then
                    as_dump "$t" "$t Timetable with Engine Access" < t.csv > "mine_$t.txt"
                    if cmp -s "mine_$t.txt" "plots/run_$t.txt"; then same="$same $t same"; else same="$same $t DIFFERS"; fi
                else
                    same="$same $t not generated"
                fi
            done
            echo "$run:$same (status $status)"
            rm -f t.csv
        done
    done
done
