#!/usr/bin/env bash
# Inspects the Debian packages that `make package` built in a release build
# folder: mcsched (the programs and manual pages; depends on gnuplot and the C
# and C++ runtime libraries) and libmcsched-dev (the parts of the library,
# their headers, CMake package and pkg-config files; depends on the -dev
# packages of what the parts link when installed, and no others). Together
# they must hold exactly what `cmake --install` installs, and no packaged file
# may name the source or build folder.
#   check_deb.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
fail=0
problem() { echo "FAIL: $*"; fail=1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)

# check_package NAME SECTION DEPENDENCY... [-- NOT-A-DEPENDENCY...] : name,
# version, section, the package names in Depends (alternatives included), and
# packages that must not be among them; unpacks it into root/.
check_package() {
    local name=$1 section=$2 deb="$build/${1}_${version}_$arch.deb"
    shift 2
    local wanted=() unwanted=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do wanted+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    unwanted=("$@")
    [ -f "$deb" ] || { problem "no package $deb (run make package)"; return; }
    local field
    for field in Package:$name Version:$version Section:$section; do
        [ "$(dpkg-deb -f "$deb" "${field%%:*}")" = "${field#*:}" ] \
            || problem "$name: ${field%%:*} is '$(dpkg-deb -f "$deb" "${field%%:*}")', expected '${field#*:}'"
    done
    local depends depnames dep
    depends=$(dpkg-deb -f "$deb" Depends)
    depnames=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/ //g')
    for dep in "${wanted[@]}"; do
        grep -qxF "$dep" <<<"$depnames" || problem "$name: Depends lacks $dep: $depends"
    done
    for dep in "${unwanted[@]}"; do
        ! grep -qxF "$dep" <<<"$depnames" || problem "$name: Depends names $dep, which it does not need: $depends"
    done
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's#^\./usr/##' >>"$work/packaged"
    dpkg-deb -x "$deb" "$work/root"
    echo "$name: $(dpkg-deb -c "$deb" | wc -l) entries; Depends: $depends"
}
check_package mcsched science gnuplot-nox libc6 libstdc++6
# The experiment part links toml++ (a shared library); nlohmann-json is used
# only inside the time-table part and CLI11 only by the programs.
check_package libmcsched-dev libdevel libstdc++-dev libtomlplusplus-dev -- nlohmann-json3-dev libcli11-dev

# The packages hold what an install holds, no more and no less.
cmake --install "$build" --prefix "$work/install" >/dev/null
(cd "$work/install" && find . -type f | sed 's#^\./##') | sort >"$work/installed"
sort -o "$work/packaged" "$work/packaged"
diff -u --label installed --label packaged "$work/installed" "$work/packaged" || problem "packages and install differ"
for toolsrc in "$src"/src-tools/*.cpp; do
    tool=$(basename "$toolsrc" .cpp)
    grep -qxF "bin/$tool" "$work/packaged" || problem "no package holds bin/$tool"
done

for dir in "$src" "$build"; do
    if leaks=$(grep -rlaF "$dir" "$work/root"); then
        problem "packaged files name $dir:"; echo "$leaks"
    fi
done
exit $fail
