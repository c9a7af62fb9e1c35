#!/usr/bin/env bash
# Checks the install and the Debian packages made from a build folder:
#   - `cmake --install` into a temporary DESTDIR with an unusual prefix puts
#     every file in place; the "app" component alone leaves the simulator out;
#   - desktop-file-validate and appstreamcli accept the desktop entry and the metainfo;
#   - `cpack -G DEB` makes the two packages; unpacked with dpkg-deb -x, the
#     program answers --version without a display;
#   - the program package's Depends line matches what ldd says the binary needs;
#   - each package has its Debian copyright file, its compressed changelog and
#     its manual page (made from --help), a clean description and the licence
#     GPL-3.0-or-later; lintian finds no error in either (warnings are printed).
#
#   scripts/check-install.sh [BUILD_FOLDER=build]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/qc-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
pass() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

prefix=/opt/quorvel-check

# --- cmake --install ----------------------------------------------------------
DESTDIR="$work/root" cmake --install "$build" --prefix "$prefix" >"$work/install.log"
root="$work/root$prefix"
for file in bin/quorvelControl bin/quorvelDeviceSim share/applications/quorvelControl.desktop \
    share/metainfo/com.quorvel.quorvelControl.metainfo.xml; do
    [[ -s "$root/$file" ]] && pass "installed $file" || fail "cmake --install did not install $file"
done
for size in 48 128 256; do
    icon="$root/share/icons/hicolor/${size}x${size}/apps/quorvelControl.png"
    if file "$icon" 2>/dev/null | grep -q "PNG image data, $size x $size, 8-bit/color RGBA"; then
        pass "icon ${size}x${size}"
    else
        fail "icon ${size}x${size}: $(file "$icon" 2>&1)"
    fi
done
# Nothing may land in the prefix itself, outside DESTDIR.
[[ ! -e "$prefix" ]] && pass "nothing installed outside DESTDIR" || fail "installed outside DESTDIR: $(find "$prefix" | head)"

desktop="$root/share/applications/quorvelControl.desktop"
grep -q -x "Exec=$prefix/bin/quorvelControl" "$desktop" && pass "desktop entry starts $prefix/bin/quorvelControl" ||
    fail "desktop entry Exec line: $(grep '^Exec=' "$desktop")"
if out=$(desktop-file-validate "$desktop" 2>&1) && [[ -z "$out" ]]; then
    pass "desktop-file-validate"
else
    fail "desktop-file-validate: $out"
fi
if out=$(appstreamcli validate --no-net "$root/share/metainfo/com.quorvel.quorvelControl.metainfo.xml" 2>&1); then
    pass "appstreamcli validate --no-net"
else
    fail "appstreamcli validate --no-net: $out"
fi

DESTDIR="$work/app-only" cmake --install "$build" --prefix "$prefix" --component app >/dev/null
[[ -x "$work/app-only$prefix/bin/quorvelControl" && ! -e "$work/app-only$prefix/bin/quorvelDeviceSim" ]] &&
    pass "component app leaves the simulator out" || fail "component app: $(find "$work/app-only" -type f)"

# --- Debian packages -----------------------------------------------------------
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; fail "cpack -G DEB"; exit 1; }
app_deb=$(find "$work/packages" -maxdepth 1 -name 'quorvelcontrol_*.deb' | head -n 1)
sim_deb=$(find "$work/packages" -maxdepth 1 -name 'quorvelcontrol-sim_*.deb' | head -n 1)
[[ -n "$app_deb" && -n "$sim_deb" ]] && pass "cpack made $(basename "$app_deb") and $(basename "$sim_deb")" ||
    { fail "cpack made: $(ls "$work/packages")"; exit 1; }

dpkg-deb -x "$app_deb" "$work/unpacked"
for file in usr/bin/quorvelControl usr/share/applications/quorvelControl.desktop \
    usr/share/metainfo/com.quorvel.quorvelControl.metainfo.xml usr/share/icons/hicolor/256x256/apps/quorvelControl.png; do
    [[ -s "$work/unpacked/$file" ]] && pass "package holds /$file" || fail "package lacks /$file"
done
[[ ! -e "$work/unpacked/usr/bin/quorvelDeviceSim" ]] && pass "program package without the simulator" ||
    fail "the program package holds the simulator"
grep -q -x "Exec=/usr/bin/quorvelControl" "$work/unpacked/usr/share/applications/quorvelControl.desktop" &&
    pass "packaged desktop entry starts /usr/bin/quorvelControl" || fail "packaged desktop entry has the wrong Exec line"
# (The listing is read whole first: grep -q stops reading at the first match,
# and under pipefail the writer's broken pipe would fail the check.)
sim_files=$(dpkg-deb -c "$sim_deb")
grep -q ' ./usr/bin/quorvelDeviceSim$' <<<"$sim_files" && pass "simulator package holds /usr/bin/quorvelDeviceSim" ||
    fail "simulator package lacks /usr/bin/quorvelDeviceSim"

status=0
version=$(env -u DISPLAY "$work/unpacked/usr/bin/quorvelControl" --version 2>"$work/version.err") || status=$?
if [[ $status -eq 0 && "$version" == "quorvelControl 2.1.0" && ! -s "$work/version.err" ]]; then
    pass "unpacked program --version without a display: $version"
else
    fail "unpacked program --version: exit $status, output '$version', errors: $(cat "$work/version.err")"
fi

# Depends against ldd: every package named must own a library the binary
# loads, and every library the binary names itself must come from a named package.
binary="$work/unpacked/usr/bin/quorvelControl"
depends=$(dpkg-deb -f "$app_deb" Depends)
echo "     Depends: $depends"
mapfile -t depends_packages < <(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//' | sed '/^$/d')
ldd_out=$(ldd "$binary")
owner_of() { dpkg -S "$1" 2>/dev/null | head -n 1 | cut -d: -f1; }
declare -A ldd_packages=()
while read -r path; do
    [[ -n "$path" ]] || continue
    p=$(owner_of "$(realpath "$path")") || true
    [[ -n "$p" ]] || p=$(owner_of "$path") || true
    [[ -n "$p" ]] && ldd_packages[$p]=1
done < <(awk '/=> \// { print $3 } /^\t\// { print $1 }' <<<"$ldd_out")

for p in "${depends_packages[@]}"; do
    p=${p%%:*}
    [[ -n "${ldd_packages[$p]:-}" ]] && pass "Depends $p: a library ldd lists" ||
        fail "Depends names $p, which owns no library ldd lists for the binary"
done
for needed in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(awk -v lib="$needed" '$1 == lib && $3 ~ /^\// { print $3 }' <<<"$ldd_out")
    [[ -n "$path" ]] || { fail "ldd does not find $needed"; continue; }
    p=$(owner_of "$(realpath "$path")") || true
    [[ -n "$p" ]] || p=$(owner_of "$path") || true
    if [[ " ${depends_packages[*]} " == *" $p "* ]]; then
        pass "$needed from $p, which Depends names"
    else
        fail "$needed comes from $p, which Depends does not name"
    fi
done

# --- Debian documentation, description, licence, lintian ---------------------
metainfo="$work/unpacked/usr/share/metainfo/com.quorvel.quorvelControl.metainfo.xml"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" &&
    pass "metainfo names the licence GPL-3.0-or-later" || fail "metainfo lacks <project_license>GPL-3.0-or-later</project_license>"

for deb in "$app_deb" "$sim_deb"; do
    package=$(dpkg-deb -f "$deb" Package)
    version=$(dpkg-deb -f "$deb" Version)
    root="$work/docs-$package"
    dpkg-deb -x "$deb" "$root"
    doc="$root/usr/share/doc/$package"

    copyright="$doc/copyright"
    if [[ "$(head -n 1 "$copyright" 2>/dev/null)" == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] &&
        [[ $(awk '/^Files: \*$/ { files = 1; next } files && /^License:/ { print $2; exit }' "$copyright") == "GPL-3+" ]]; then
        pass "$package: machine-readable copyright file, its own files under GPL-3+"
    else
        fail "$package: /usr/share/doc/$package/copyright is missing, not machine-readable or not GPL-3+ for Files: *"
    fi
    if [[ "$package" == quorvelcontrol ]]; then
        for module in juce_core juce_events juce_graphics juce_gui_basics juce_gui_extra juce_data_structures juce_osc; do
            grep -q "juce/modules/$module/\*" "$copyright" || fail "$package: the copyright file does not cover the JUCE module $module"
        done
    fi

    top=$(gzip -dc "$doc/changelog.gz" 2>/dev/null | head -n 1)
    [[ "$top" == "quorvelcontrol ($version) "* ]] && pass "$package: changelog.gz, latest entry $version" ||
        fail "$package: /usr/share/doc/$package/changelog.gz missing or its latest entry is not $version: '$top'"

    # As apt shows it: the synopsis, then the long text with every line
    # starting with a space (a CMake list joined into it would leave ";").
    shown=$(apt-cache show "$deb" 2>/dev/null | awk '/^Description(-en)?:/ { on = 1; sub(/^[^:]*: */, ""); print; next } on && /^ / { print; next } { on = 0 }')
    synopsis=$(head -n 1 <<<"$shown")
    long=$(tail -n +2 <<<"$shown")
    if [[ -n "$synopsis" && -n "$long" ]] && ! grep -q '^ *;' <<<"$shown" && ! grep -qv '^ ' <<<"$long"; then
        pass "$package: apt shows the description '$synopsis' and a long text"
    else
        fail "$package: the description is not in Debian's form, apt shows: $shown"
    fi
done

# The manual pages say what --help says: every option of --help is in them.
for pair in "quorvelcontrol quorvelControl" "quorvelcontrol-sim quorvelDeviceSim"; do
    read -r package program <<<"$pair"
    page="$work/docs-$package/usr/share/man/man1/$program.1.gz"
    binary="$work/docs-$package/usr/bin/$program"
    if [[ ! -s "$page" ]]; then
        fail "$package: no manual page /usr/share/man/man1/$program.1.gz"
        continue
    fi
    text=$(gzip -dc "$page" | sed 's/\\-/-/g')
    missing=()
    for option in $(env -u DISPLAY "$binary" --help 2>&1 | grep -oE '^ +(-[a-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+'); do
        grep -qF -- "$option" <<<"$text" || missing+=("$option")
    done
    [[ ${#missing[@]} -eq 0 ]] && pass "$package: manual page $program.1 lists every option of --help" ||
        fail "$package: manual page $program.1 lacks ${missing[*]}"
done

# lintian: no error in either package. Warnings and notes are printed.
for deb in "$app_deb" "$sim_deb"; do
    status=0
    report=$(lintian --fail-on error --display-info "$deb" 2>&1) || status=$?
    [[ -n "$report" ]] && sed 's/^/     /' <<<"$report"
    [[ $status -eq 0 ]] && pass "lintian: no error in $(basename "$deb")" || fail "lintian reports errors in $(basename "$deb")"
done

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "install and packages: all checks passed"
