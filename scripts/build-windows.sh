#!/usr/bin/env bash
# Cross-builds the Windows program on Linux with Debian's MinGW-w64 and leaves
# in build-windows/ (or the folder given as $1):
#   quorvelControl.exe                      the program
#   quorvelControl-<version>-win64.exe      its installer (NSIS)
#   quorvelControl-<version>-win64.zip      the program to unpack and run
# The libraries JUCE needs that Debian has no Windows build of (libpng,
# libjpeg-turbo) are cross-built from Debian's own source packages of this
# release. QC_WINDOWS_TESTS=1 also builds the tests (and GoogleTest, from
# Debian's source package), in the same build folder, for scripts/test-windows.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/phase.sh

out=${1:-build-windows}
mkdir -p "$out"
out=$(cd "$out" && pwd)
deps=$out/deps
toolchain=$PWD/scripts/windows/mingw-w64-x86_64.cmake
with_tests=${QC_WINDOWS_TESTS:-0}

# With the tests, the build lists them by running the test program under Wine.
wine_packages=()
[[ "$with_tests" == 1 ]] && wine_packages=(wine64 wine)
scripts/setup-deps.sh g++-mingw-w64-x86-64-posix libz-mingw-w64-dev nsis dpkg-dev "${wine_packages[@]}"
scripts/windows/deb-src.sh

# fetch_source PACKAGE: unpacks Debian's source package into $deps/src and
# prints the folder. Tries the release's versions newest first, since a
# mirror may lag behind its own index.
fetch_source()
{
    local package=$1 version dir upstream
    mkdir -p "$deps/src"
    for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -rV); do
        dir=$(find "$deps/src" -maxdepth 1 -name ".$package-$version.done" -print -quit)
        if [[ -n "$dir" ]]; then
            cat "$dir"
            return 0
        fi
        if (cd "$deps/src" && apt-get source -qq "$package=$version" >/dev/null 2>"$package.log"); then
            upstream=${version#*:}
            upstream=${upstream%-*}
            dir=$(cd "$deps/src" && find . -maxdepth 1 -type d -name "${package%1.6}*-$upstream" -print -quit)
            [[ -n "$dir" ]] || { echo "build-windows: $package $version unpacked to an unexpected folder" >&2; return 1; }
            echo "$deps/src/${dir#./}" > "$deps/src/.$package-$version.done"
            cat "$deps/src/.$package-$version.done"
            return 0
        fi
    done
    echo "build-windows: no version of Debian's source package $package could be fetched:" >&2
    cat "$deps/src/$package.log" >&2
    return 1
}

# cross_build NAME SOURCE_FOLDER CMAKE_OPTIONS...: a static Release build
# installed into $deps/prefix, once.
cross_build()
{
    local name=$1 source=$2
    shift 2
    local stamp=$deps/prefix/.$name.$(basename "$source").done
    [[ -f "$stamp" ]] && return 0
    cmake -S "$source" -B "$deps/build/$name" -G "Unix Makefiles" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$deps/prefix" "$@" >"$deps/build/$name.log" 2>&1 ||
        { cat "$deps/build/$name.log" >&2; return 1; }
    cmake --build "$deps/build/$name" -j"$(nproc)" >>"$deps/build/$name.log" 2>&1 &&
        cmake --install "$deps/build/$name" >>"$deps/build/$name.log" 2>&1 ||
        { tail -50 "$deps/build/$name.log" >&2; return 1; }
    touch "$stamp"
}

build_libraries()
{
    mkdir -p "$deps/build" "$deps/prefix"
    export QC_WINDOWS_DEPS=$deps/prefix
    local png jpeg
    png=$(fetch_source libpng1.6) || return
    jpeg=$(fetch_source libjpeg-turbo) || return
    scripts/windows/third-party-notices.sh "$png" "$jpeg" "$deps/THIRD-PARTY-NOTICES.txt" || return
    cross_build libpng "$png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF || return
    if [[ $with_tests == 1 ]]; then
        local gtest
        gtest=$(fetch_source googletest) || return
        cross_build googletest "$gtest" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON \
            -Dgtest_disable_pthreads=OFF || return
    fi
    cross_build libjpeg-turbo "$jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
        -DWITH_SIMD=OFF -DWITH_CRT_DLL=ON || return
    # JUCE's JPEG reader uses libjpeg's internal header too, which Debian's
    # libjpeg-turbo installs beside the public ones.
    # Both headers are touched only when they change: a newer one would rebuild
    # JUCE's graphics module at every run.
    cmp -s "$jpeg/jpegint.h" "$deps/prefix/include/jpegint.h" || cp "$jpeg/jpegint.h" "$deps/prefix/include/" || return
    # JUCE includes libjpeg inside a namespace of its own and expects to find
    # `boolean` there; on Windows libjpeg leaves it out once rpcndr.h has
    # declared the global one. Both are unsigned char, so the namespace gets
    # its own of the same type and the library's interface does not change.
    if grep -q '^#ifndef __RPCNDR_H__ ' "$deps/prefix/include/jconfig.h"; then
        sed -i 's|^#ifndef __RPCNDR_H__ .*$|#if 1 /* also after rpcndr.h: JUCE needs it in its own namespace */|' \
            "$deps/prefix/include/jconfig.h" || return
    fi
}

build_program()
{
    export QC_WINDOWS_DEPS=$deps/prefix
    local tests=OFF
    [[ $with_tests == 1 ]] && tests=ON
    cmake -S . -B "$out/app" -G "Unix Makefiles" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_PREFIX_PATH="$deps/prefix" \
        -DJUCE_DIR="$(dirname "$(dpkg -L juce-modules-source | grep -m1 '/JUCEConfig.cmake$')")" \
        -DQC_THIRD_PARTY_NOTICES="$deps/THIRD-PARTY-NOTICES.txt" \
        -DQC_BUILD_TESTS=$tests >/dev/null || return
    cmake --build "$out/app" -j"$(nproc)" || return
    (cd "$out/app" && cpack -G "NSIS;ZIP" -B "$out/app/packages" >/dev/null) || return
    x86_64-w64-mingw32-strip -o "$out/quorvelControl.exe" "$out/app/quorvelControl_artefacts/Release/quorvelControl.exe" &&
        cp "$out/app/packages/"quorvelControl-*-win64.exe "$out/app/packages/"quorvelControl-*-win64.zip "$out/"
}

# The functions stop at their first failure themselves: errexit does not
# reach inside a command whose status is tested.
phase "Windows libraries" build_libraries
phase "Windows program and packages" build_program

echo "In $out:"
(cd "$out" && ls -l quorvelControl.exe quorvelControl-*-win64.exe quorvelControl-*-win64.zip)
