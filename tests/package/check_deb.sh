#!/usr/bin/env bash
# Inspects the Debian package that `make package` built in a release build
# folder: its name, version and dependencies (gnuplot for mcplan, the C and
# C++ runtime libraries), every program with its manual page, the library
# with its headers, CMake package and pkg-config file, and no path of the
# source or build tree in any packaged file.
#   check_deb.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
fail=0
problem() { echo "FAIL: $*"; fail=1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/mcsched_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "FAIL: no package $deb (run make package)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = mcsched ] || problem "package name '$(field Package)'"
[ "$(field Version)" = "$version" ] || problem "package version '$(field Version)', expected '$version'"
depends=$(field Depends)
# The package names in Depends, alternatives included, without versions.
depnames=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/ //g')
for dep in gnuplot-nox libc6 libstdc++6; do
    grep -qxF "$dep" <<<"$depnames" || problem "Depends lacks $dep: $depends"
done

dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's#^\./#/#' >"$work/contents"
want=(/usr/share/man/man5/mcsched.5 /usr/lib/libmcsched.a /usr/include/mcsched/job.h
      /usr/include/mcsched/mcs_version.h /usr/lib/cmake/mcsched/mcschedConfig.cmake
      /usr/lib/cmake/mcsched/mcschedConfigVersion.cmake /usr/lib/cmake/mcsched/mcschedTargets.cmake
      /usr/lib/pkgconfig/mcsched.pc)
for toolsrc in "$src"/src-tools/*.cpp; do
    tool=$(basename "$toolsrc" .cpp)
    want+=("/usr/bin/$tool" "/usr/share/man/man1/$tool.1")
done
for path in "${want[@]}"; do
    grep -qxF "$path" "$work/contents" || problem "package lacks $path"
done

dpkg-deb -x "$deb" "$work/root"
for dir in "$src" "$build"; do
    if leaks=$(grep -rlaF "$dir" "$work/root"); then
        problem "packaged files name $dir:"; echo "$leaks"
    fi
done
[ $fail -eq 0 ] && echo "package $deb: ok ($(wc -l <"$work/contents") entries; Depends: $depends)"
exit $fail
