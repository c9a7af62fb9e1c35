#!/usr/bin/env bash
# scripts/check-rooms.sh on a made-up source tree: every kind of break it must
# find (an include up, written with a room or relative; a loop of rooms on one
# level; a file or an include in no room) is reported with its place, and the
# tree without them passes.
set -uo pipefail
script=$1

work=$(mktemp -d "${TMPDIR:-/tmp}/qc-rooms.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
check() { if eval "$2"; then echo "PASS $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi; }

# file [included ...]
put()
{
    local file=$work/src/$1
    shift
    mkdir -p "$(dirname "$file")"
    : >"$file"
    for included in "$@"; do
        printf '#include "%s"\n' "$included" >>"$file"
    done
}

# A tree that keeps the order: down through the levels, across the second
# level without a loop, a generated header and a sibling written bare.
put app/Main.cpp BinaryData.h devices/List.h traffic/TrafficWindow.h common/Text.h
put devices/List.h presets/Presets.h shown/Shown.h
put presets/Presets.h alerts/Alert.h
put connection/Panel.h shown/Shown.h
put panels/Panel.h Knob.h
put panels/Knob.h look/Colours.h
put traffic/TrafficWindow.h traffic/TrafficRecorder.h link/Link.h
put shown/Shown.h alerts/Alert.h link/Link.h
put alerts/Alert.h access/Focus.h
put access/Focus.h look/Colours.h
put look/Colours.h
put remote/Remote.h link/Link.h
put link/Link.h traffic/TrafficEvent.h common/Text.h
put traffic/TrafficRecorder.h traffic/TrafficEvent.h
put traffic/TrafficEvent.h common/Text.h
put common/Text.h
put resources/quorvelLogo.png

output=$("$script" "$work")
status=$?
check "a tree in order passes" '[[ $status -eq 0 ]]'
check "one line per room" '[[ $(grep -c "^check-rooms: .*: [0-9]* files checked$" <<<"$output") -eq 15 ]]'
check "the traffic folder counts as two rooms" 'grep -q "^check-rooms: traffic window: 1 files checked$" <<<"$output" && grep -q "^check-rooms: traffic recorder: 2 files checked$" <<<"$output"'

# Now every kind of break once.
put look/Led.cpp look/Colours.h access/Focus.h
put traffic/TrafficEvent.h common/Text.h link/Link.h
put common/Text.h ../app/Main.cpp
put presets/Presets.h alerts/Alert.h traffic/TrafficWindow.h
put traffic/TrafficWindow.h traffic/TrafficRecorder.h link/Link.h devices/List.h
put foo/New.h
put traffic/TrafficGraph.h
put resources/other.png
put remote/Remote.h link/Link.h traffic/TrafficMystery.h

output=$("$script" "$work")
status=$?
breaks=$(grep -v "^check-rooms: " <<<"$output" | sort)
expected=$(sort <<'LINES'
src/look/Led.cpp:2: look includes access (access/Focus.h), a room above it
src/traffic/TrafficEvent.h:2: traffic recorder includes link (link/Link.h), a room above it
src/common/Text.h:1: common includes app (app/Main.cpp), a room above it
src/devices/List.h:1: devices includes presets, which includes devices again (a loop on one level)
src/presets/Presets.h:2: presets includes traffic window, which includes presets again (a loop on one level)
src/traffic/TrafficWindow.h:3: traffic window includes devices, which includes traffic window again (a loop on one level)
src/foo/New.h: in no room (place it in scripts/check-rooms.sh)
src/traffic/TrafficGraph.h: in no room (place it in scripts/check-rooms.sh)
src/resources/other.png: in no room (place it in scripts/check-rooms.sh)
src/remote/Remote.h:2: includes traffic/TrafficMystery.h, which is in no room
LINES
)
check "every break fails the check" '[[ $status -ne 0 ]]'
check "each break is named with its place and rooms" '[[ "$breaks" == "$expected" ]]'
[[ "$breaks" == "$expected" ]] || diff <(echo "$expected") <(echo "$breaks")

exit $((failures > 0))
