#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks the installed tree:
# every program with its manual page, headers that compile on their own from
# include/mcsched/ without toml++, nlohmann-json or CLI11 (the library uses
# them only inside), no path of the source or build tree in any installed
# file, and a small program built against the library through the CMake
# package and through pkg-config, whose output must match demandgauge's:
# against every part, and against the core alone (and the time-table and
# graph parts) with those three packages out of reach; and a program reading
# task graphs through the graph part, which must link Graphviz and pugixml.
#   check_install.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail=0
problem() { echo "FAIL: $*"; fail=1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; exit 1; }

for toolsrc in "$src"/src-tools/*.cpp; do
    tool=$(basename "$toolsrc" .cpp)
    [ -x "$prefix/bin/$tool" ] || problem "program $tool not installed in bin/"
    [ -f "$prefix/share/man/man1/$tool.1" ] || problem "no manual page share/man/man1/$tool.1 for $tool"
done

# Neither the source nor the build folder may appear in what was installed.
# Debug information names the source files on purpose, so the programs and
# the library are searched too only in builds without it.
grepmode=-rlaF
case $(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt") in
    Debug|RelWithDebInfo) grepmode=-rlIF ;;
esac
for dir in "$src" "$build"; do
    if leaks=$(grep $grepmode "$dir" "$prefix"); then
        problem "installed files name $dir:"; echo "$leaks"
    fi
done

# Stand-ins for the third-party headers the library uses only inside: found
# before the real ones, they stop the compiler, so whatever compiles with them
# on the include path needs none of those packages.
poison="$work/poison"
for h in toml++/toml.h toml++/toml.hpp nlohmann/json.hpp nlohmann/json_fwd.hpp CLI/CLI.hpp CLI/App.hpp; do
    mkdir -p "$poison/$(dirname "$h")"
    echo "#error \"$h is not available to consumers of the installed library\"" >"$poison/$h"
done
if hits=$(grep -rlE '#[[:space:]]*include[[:space:]]*[<"](toml\+\+|nlohmann|CLI)/' "$prefix/include"); then
    problem "installed headers include toml++, nlohmann-json or CLI11:"; echo "$hits"
fi

# Each header on its own, with only the installed include folder on the path.
cd "$prefix/include"
while IFS= read -r h; do
    printf '#include <%s>\n' "$h" >"$work/one.cpp"
    g++ -std=c++17 -fsyntax-only -I "$poison" -I "$prefix/include" "$work/one.cpp" 2>"$work/one.err" \
        || { problem "installed header $h does not compile on its own (headers include each other relative to their own folder, e.g. \"../job.h\", \"shapes.h\"; no third-party header):"
             head -5 "$work/one.err"; }
done < <(find mcsched -name '*.h' | sort)
cd "$work"

expected="$work/expected.txt"
{ echo "mcsched $version"; "$prefix/bin/demandgauge" "$src/examples/small.txt" 2; } >"$expected"

# Through the CMake package: every part; the core alone and the time-table
# part with toml++, nlohmann-json and CLI11 neither findable nor includable;
# and, to show that this holds them off, every part without toml++ must fail.
without=(-DCMAKE_DISABLE_FIND_PACKAGE_tomlplusplus=ON -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON
         -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON "-DCMAKE_CXX_FLAGS=-I$poison")
cmake_consumer() {  # name, cmake options...
    local name=$1
    shift
    cmake -S "$src/tests/install/consumer" -B "$work/cmake-$name" -DCMAKE_PREFIX_PATH="$prefix" "$@" \
        >"$work/cmake-$name.log" 2>&1 && cmake --build "$work/cmake-$name" >>"$work/cmake-$name.log" 2>&1
}
# The graph consumer reads a DOT file (Graphviz) and a DAX file (pugixml):
# the installed package must bring both libraries to the link.
graph_inputs=("$src/examples/control_loop.dot" "$src/tests/e2e/mcgraph/import_dax_scaled/input/montage.dax")
check_graph_consumer() {  # program, label
    local input want
    for input in "${graph_inputs[@]}"; do
        want=$("$prefix/bin/mcgraph" info "$input" | grep -oE '^(jobs|arcs): [0-9]+')
        [ "$("$1" "$input")" = "$want" ] || problem "$2 reads $input otherwise than mcgraph info: $want"
    done
}
for part in mcs core timetable graph; do
    options=(-DMCSCHED_PART=$part)
    [ $part = mcs ] || options+=("${without[@]}")
    if cmake_consumer $part "${options[@]}"; then
        "$work/cmake-$part/consumer" "$src/examples/small.txt" 2 >"$work/cmake-$part.out"
        diff -u "$expected" "$work/cmake-$part.out" || problem "CMake consumer of mcsched::$part: output differs"
        if [ $part = mcs ] || [ $part = graph ]; then
            check_graph_consumer "$work/cmake-$part/graph_consumer" "CMake graph consumer of mcsched::$part"
        fi
    else
        problem "CMake consumer of mcsched::$part does not build:"; tail -20 "$work/cmake-$part.log"
    fi
done
if cmake_consumer all-without-toml -DMCSCHED_PART=mcs -DCMAKE_DISABLE_FIND_PACKAGE_tomlplusplus=ON; then
    problem "find_package(mcsched) of every part succeeds without toml++, which the experiment part links"
elif ! grep -q tomlplusplus "$work/cmake-all-without-toml.log"; then
    problem "find_package(mcsched) without toml++ fails, but not for toml++:"; tail -20 "$work/cmake-all-without-toml.log"
fi

# Through pkg-config: every part (mcsched), and the core alone with flags that
# name none of the three packages and their headers out of reach.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
for module in mcsched mcsched-core mcsched-timetable mcsched-experiment mcsched-graph; do
    pcversion=$(pkg-config --modversion $module) || problem "pkg-config does not find $module"
    [ "${pcversion:-}" = "$version" ] || problem "pkg-config $module version '${pcversion:-}', expected '$version'"
done
for module in mcsched mcsched-core; do
    flags=$(pkg-config --cflags --libs $module) || { problem "pkg-config --cflags --libs $module fails"; continue; }
    extra=()
    if [ $module = mcsched-core ]; then
        ! grep -qiE 'toml|nlohmann|cli11' <<<"$flags" || problem "pkg-config flags of mcsched-core name a third-party package: $flags"
        extra=(-I "$poison")
    fi
    # shellcheck disable=SC2086
    if g++ -std=c++17 "${extra[@]}" -o "$work/pc-$module" "$src/tests/install/consumer/main.cpp" $flags \
            2>"$work/pc-$module.log"; then
        "$work/pc-$module" "$src/examples/small.txt" 2 >"$work/pc-$module.out"
        diff -u "$expected" "$work/pc-$module.out" || problem "pkg-config consumer of $module: output differs"
    else
        problem "pkg-config consumer of $module does not build:"; tail -20 "$work/pc-$module.log"
    fi
done
# shellcheck disable=SC2046
if g++ -std=c++17 -I "$poison" -o "$work/pc-graph" "$src/tests/install/consumer/graph_main.cpp" \
        $(pkg-config --cflags --libs mcsched-graph) 2>"$work/pc-graph.log"; then
    check_graph_consumer "$work/pc-graph" "pkg-config graph consumer of mcsched-graph"
else
    problem "pkg-config graph consumer of mcsched-graph does not build:"; tail -20 "$work/pc-graph.log"
fi

# The Python module, when the build has it, from the site folder under the prefix.
if [ -d "$build/python/mcsched" ]; then
    site=$(sed -n 's/^MCS_PYTHON_SITE_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")
    python=$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
    preload=
    if grep -q '^MCS_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
        # The sanitizer runtime first, with the C++ runtime whose exception
        # functions it wraps.
        preload=$(g++ -print-file-name=libasan.so):$(g++ -print-file-name=libstdc++.so)
    fi
    if got=$(LD_PRELOAD=$preload ASAN_OPTIONS=detect_leaks=0 PYTHONPATH="$prefix/$site" "$python" -c \
            'import sys, mcsched; print("mcsched", mcsched.__version__); print(mcsched.loads(mcsched.Instance.read(sys.argv[1]), 2))' \
            "$src/examples/small.txt" 2>&1); then
        [ "$got" = "$(cat "$expected")" ] || problem "installed Python module: '$got', expected '$(cat "$expected")'"
    else
        problem "installed Python module does not import from $prefix/$site: $got"
    fi
fi
exit $fail
