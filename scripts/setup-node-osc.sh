#!/usr/bin/env bash
# Installs what the node client test needs: node and npm from Debian when they
# are missing, and node's "osc" package (pinned, without its optional serial
# port support) into BUILD/node-osc. Without network the test skips itself,
# so this never fails the run.
# Usage: scripts/setup-node-osc.sh [build-folder]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
version=2.4.5
target=$build/node-osc

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    if [[ $(id -u) -eq 0 ]]; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null 2>&1 ||
            { apt-get update -qq >/dev/null 2>&1 && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null 2>&1; } ||
            echo "setup-node-osc: could not install nodejs and npm; the node client test will skip"
    else
        echo "setup-node-osc: node or npm missing (apt-get install nodejs npm); the node client test will skip"
    fi
fi

if [[ -f "$target/node_modules/osc/package.json" ]] && grep -q "\"version\": \"$version\"" "$target/node_modules/osc/package.json"; then
    exit 0
fi

if command -v npm >/dev/null; then
    mkdir -p "$target"
    if ! timeout 120 npm install "osc@$version" --omit=optional --prefix "$target" --no-audit --no-fund --loglevel=error >"$target/install.log" 2>&1; then
        echo "setup-node-osc: npm could not install osc@$version (no network?); the node client test will skip"
    fi
fi
exit 0
