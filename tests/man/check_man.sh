#!/usr/bin/env bash
# Checks the manual pages under man/: every program under src-tools/ has one
# (man/<program>.1), each page formats without a single groff warning and
# names itself in its title, every option a program lists in its --help
# (and in the --help of each of its subcommands) is described in its page, and
# its EXIT STATUS section lists exactly the statuses the program defines in
# src-tools/<program>/exit_status.h, and mcexp's page describes every
# analysis `mcexp analyses` lists.
#   check_man.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
fail=0
problem() { echo "FAIL: $*"; fail=1; }
export LC_ALL=C.UTF-8 MANWIDTH=80

for toolsrc in "$src"/src-tools/*.cpp; do
    tool=$(basename "$toolsrc" .cpp)
    [ -f "$src/man/$tool.1" ] || problem "program $tool has no manual page man/$tool.1"
done

for page in "$src"/man/*.[1-8]; do
    name=$(basename "$page")
    section=${name##*.}
    title=$(echo "${name%.*}" | tr '[:lower:]' '[:upper:]')
    head -1 "$page" | grep -q "^\.TH $title $section " || problem "$name: first line is not '.TH $title $section ...'"
    warnings=$(man --warnings=w -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { problem "$name: formatting warnings:"; echo "$warnings"; }
done

# Exit statuses: the values of a program's exit_status.h, and the ".B <n>"
# entries of its page's EXIT STATUS section, each sorted.
for toolsrc in "$src"/src-tools/*.cpp; do
    tool=$(basename "$toolsrc" .cpp)
    page="$src/man/$tool.1"
    header="$src/src-tools/$tool/exit_status.h"
    [ -f "$page" ] || continue
    [ -f "$header" ] || { problem "program $tool defines no exit statuses in src-tools/$tool/exit_status.h"; continue; }
    defined=$(sed -n 's/^constexpr int [A-Z_]* = \([0-9][0-9]*\);.*/\1/p' "$header" | sort -n | tr '\n' ' ')
    listed=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$page" | sed -n 's/^\.B \([0-9][0-9]*\)$/\1/p' | sort -n | tr '\n' ' ')
    [ -n "$defined" ] || problem "src-tools/$tool/exit_status.h defines no status"
    [ -n "$listed" ] || problem "$tool.1 has no EXIT STATUS section listing statuses"
    [ "$defined" = "$listed" ] || problem "$tool.1 lists the exit statuses '$listed', src-tools/$tool/exit_status.h defines '$defined'"
done

# The long options of a --help text, one per line.
long_options() { grep -oE -- '--[a-z][a-z0-9-]*' | sort -u; }
# The subcommand names listed after a "Subcommands:" line of a --help text.
subcommands() { sed -n '/^[Ss][Uu][Bb][Cc][Oo][Mm][Mm][Aa][Nn][Dd][Ss]:/,/^$/p' | sed -n 's/^  \([a-z][a-z0-9-]*\)\( .*\)\{0,1\}$/\1/p'; }

for toolsrc in "$src"/src-tools/*.cpp; do
    tool=$(basename "$toolsrc" .cpp)
    page="$src/man/$tool.1"
    [ -f "$page" ] || continue
    [ -x "$build/$tool" ] || { problem "program $tool is not built in $build"; continue; }
    # Programs without --help (it is not an option of theirs) are left out.
    help=$("$build/$tool" --help 2>/dev/null) || continue
    text=$(man --nh --nj -E UTF-8 -l "$page" 2>/dev/null)
    helps=("$help")
    for sub in $(printf '%s\n' "$help" | subcommands); do
        grep -qw -- "$sub" <<<"$text" || problem "$tool.1 does not describe the subcommand $sub"
        helps+=("$("$build/$tool" "$sub" --help 2>/dev/null)")
    done
    for option in $(printf '%s\n' "${helps[@]}" | long_options); do
        grep -qE -- "(^|[^a-z0-9-])$option([^a-z0-9-]|\$)" <<<"$text" || problem "$tool.1 does not describe the option $option"
    done
done
# The analyses mcexp lists (its registry) are each described in its page and
# nothing else goes by their names.
if [ -x "$build/mcexp" ]; then
    names=$("$build/mcexp" analyses | sed -n 's/^\([a-z][a-z0-9_-]*\)$/\1/p')
    [ -n "$names" ] || problem "mcexp analyses lists no analysis"
    section=$(man --nh --nj -E UTF-8 -l "$src/man/mcexp.1" 2>/dev/null | sed -n '/^ANALYSES/,/^[A-Z]/p')
    for name in $names; do
        grep -qE -- "(^|[^a-z0-9_])$name([^a-z0-9_]|\$)" <<<"$section" || problem "mcexp.1 does not describe the analysis $name"
    done
fi
exit $fail
