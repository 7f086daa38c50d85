#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks the installed tree:
# every program with its manual page, headers that compile on their own from
# include/mcsched/, no path of the source or build tree in any installed file,
# and a small program built against the library once through the CMake
# package and once through pkg-config, whose output must match demandgauge's.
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

# Each header on its own, with only the installed include folder on the path.
cd "$prefix/include"
while IFS= read -r h; do
    printf '#include <%s>\n' "$h" >"$work/one.cpp"
    g++ -std=c++17 -fsyntax-only -I "$prefix/include" "$work/one.cpp" 2>"$work/one.err" \
        || { problem "installed header $h does not compile on its own (headers include each other relative to their own folder, e.g. \"../job.h\", \"shapes.h\"):"
             head -5 "$work/one.err"; }
done < <(find mcsched -name '*.h' | sort)
cd "$work"

expected="$work/expected.txt"
{ echo "mcsched $version"; "$prefix/bin/demandgauge" "$src/examples/small.txt" 2; } >"$expected"

# Through the CMake package.
if cmake -S "$src/tests/install/consumer" -B "$work/cmake-consumer" -DCMAKE_PREFIX_PATH="$prefix" \
        >"$work/cmake.log" 2>&1 && cmake --build "$work/cmake-consumer" >>"$work/cmake.log" 2>&1; then
    "$work/cmake-consumer/consumer" "$src/examples/small.txt" 2 >"$work/cmake.out"
    diff -u "$expected" "$work/cmake.out" || problem "CMake consumer output differs"
else
    problem "CMake consumer does not build:"; tail -20 "$work/cmake.log"
fi

# Through pkg-config.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
pcversion=$(pkg-config --modversion mcsched) || problem "pkg-config does not find mcsched"
[ "${pcversion:-}" = "$version" ] || problem "pkg-config version '${pcversion:-}', expected '$version'"
# shellcheck disable=SC2046
if g++ -std=c++17 -o "$work/pc-consumer" "$src/tests/install/consumer/main.cpp" \
        $(pkg-config --cflags --libs mcsched) 2>"$work/pc.log"; then
    "$work/pc-consumer" "$src/examples/small.txt" 2 >"$work/pc.out"
    diff -u "$expected" "$work/pc.out" || problem "pkg-config consumer output differs"
else
    problem "pkg-config consumer does not build:"; tail -20 "$work/pc.log"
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
