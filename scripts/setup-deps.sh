#!/usr/bin/env bash
# Installs the Debian packages the project needs, if any are missing.
# Usage: scripts/setup-deps.sh [extra-package ...]
set -euo pipefail

packages=(
    cmake make g++ pkg-config
    juce-modules-source          # JUCE 7 modules and CMake config
    libgtest-dev                 # GoogleTest
    liblo-dev liblo-tools        # the device simulator and the outside OSC peers
    xvfb xauth openbox           # virtual display with a window manager
    xdotool wmctrl x11-utils imagemagick  # driving the program and taking screenshots; imagemagick also makes the icons
    libx11-6 libxext6 libxcursor1 libxinerama1 libxrender1 libxrandr2  # the X11 libraries JUCE opens, linked into the program
    dpkg-dev file                # the .deb packages: dependencies from the binaries (dpkg-shlibdeps)
    desktop-file-utils appstream # checking the desktop entry and the metainfo
    help2man                     # the manual pages, made from --help at build time
    lintian                      # checking the .deb packages
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them as root:  apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
fi

echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
