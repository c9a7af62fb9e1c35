#!/usr/bin/env bash
# Writes THIRD-PARTY-NOTICES.txt for the Windows program: the licence texts of
# everything linked into quorvelControl.exe, taken whole from where Debian
# keeps them (its copyright files and the source packages the build used).
# Usage: third-party-notices.sh LIBPNG_SOURCE LIBJPEG_TURBO_SOURCE OUTPUT
set -euo pipefail
png=$1 jpeg=$2 output=$3

section()
{
    local title=$1
    shift
    printf '\n\n==============================================================================\n%s\n==============================================================================\n' "$title"
    for f in "$@"; do
        [[ -f "$f" ]] || { echo "third-party-notices: missing $f" >&2; exit 1; }
        printf '\n-- %s --\n\n' "$(basename "$f")"
        cat "$f"
    done
}

{
    cat <<'HEAD'
quorvelControl for Windows: third-party notices

quorvelControl is free software under the GNU General Public License, version 3
or later (LICENSE.txt). The program file quorvelControl.exe has these parts of
other projects compiled into it, each under its own licence, given in full below:

  JUCE 7 (its modules, as Debian's juce-modules-source package ships them)
  libpng
  libjpeg-turbo
  zlib
  the MinGW-w64 runtime and winpthreads
  the GCC runtime libraries (libgcc, libstdc++), under the GCC Runtime
  Library Exception
HEAD
    section "JUCE" /usr/share/doc/juce-modules-source/copyright
    section "libpng" "$png/LICENSE"
    section "libjpeg-turbo" "$jpeg/LICENSE.md" "$jpeg/README.ijg"
    section "zlib" /usr/share/doc/libz-mingw-w64/copyright
    section "MinGW-w64 runtime and winpthreads" /usr/share/doc/mingw-w64-x86-64-dev/copyright
    section "GCC runtime libraries" /usr/share/doc/gcc-mingw-w64-base/copyright
} > "$output"
