#!/usr/bin/env bash
# Makes the source packages of this machine's own Debian release reachable
# (apt-get source), by adding deb-src entries beside the existing deb ones.
# Nothing is fetched from anywhere but the Debian archive already configured.
set -euo pipefail

if apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -qx Sources; then
    exit 0 # already there
fi

if [[ $(id -u) -ne 0 ]]; then
    echo "deb-src: the Debian source packages are not reachable; as root, add deb-src entries for this release and run apt-get update" >&2
    exit 1
fi

added=0
# deb822 files: the same entries again, of type deb-src.
for f in /etc/apt/sources.list.d/*.sources; do
    [[ -e "$f" ]] || continue
    [[ "$f" == */quorvel-deb-src-* ]] && continue
    if grep -qE '^Types:.*\bdeb\b' "$f" && ! grep -qE '^Types:.*\bdeb-src\b' "$f"; then
        sed -E 's/^Types:.*$/Types: deb-src/' "$f" > "/etc/apt/sources.list.d/quorvel-deb-src-$(basename "$f")"
        added=1
    fi
done
# One-line lists: each deb line again as deb-src.
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -e "$f" ]] || continue
    [[ "$f" == */quorvel-deb-src-* ]] && continue
    if grep -qE '^deb ' "$f"; then
        sed -nE 's/^deb (.*)$/deb-src \1/p' "$f" > "/etc/apt/sources.list.d/quorvel-deb-src-$(basename "$f" .list).list"
        added=1
    fi
done

if [[ $added -eq 0 ]]; then
    echo "deb-src: found no Debian package entries to add source entries for" >&2
    exit 1
fi

echo "Added deb-src entries for this release; updating the package lists"
DEBIAN_FRONTEND=noninteractive apt-get update -qq
