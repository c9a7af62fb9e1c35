#!/usr/bin/env bash
# Includes point down through the rooms of src/, from top to bottom:
#
#   app
#   devices, connection, panels, presets, traffic window  (one level)
#   shown
#   alerts
#   access
#   look
#   remote
#   link
#   traffic recorder
#   common
#
# A file may include its own room and any room below it. Rooms of one level
# may include each other, never in a loop. The traffic folder holds two rooms:
# the recorder (TrafficRecorder, TrafficEvent) and the window (the rest).
# Every file under src/ must belong to a room, so a new room is placed here
# before it is used; src/resources holds only the logo.
#
#   scripts/check-rooms.sh [source root, default: the project's]
#
# Prints each include that breaks the order (file:line, the two rooms), each
# loop, and one line per room; fails when anything breaks the order.
set -euo pipefail
root=$(realpath "${1:-$(dirname "$0")/..}")
cd "$root"

declare -A level=(
    [app]=0
    [devices]=1 [connection]=1 [panels]=1 [presets]=1 ["traffic window"]=1
    [shown]=2
    [alerts]=3
    [access]=4
    [look]=5
    [remote]=6
    [link]=7
    ["traffic recorder"]=8
    [common]=9
)
order=(app devices connection panels presets "traffic window" shown alerts access look remote link "traffic recorder" common)

failures=0
fail()
{
    echo "$*"
    failures=$((failures + 1))
}

# The room of a path below src/; nothing for a path in no room.
room_of()
{
    local path=$1
    local folder=${path%%/*} name=${path##*/}
    name=${name%.*}

    [[ "$path" == */* ]] || return 0

    case "$folder" in
        traffic)
            case "$name" in
                TrafficRecorder | TrafficEvent) echo "traffic recorder" ;;
                TrafficWindow | TrafficComponent | TrafficMonitor | TrafficRows | TrafficCounters | TrafficLogFile) echo "traffic window" ;;
            esac
            ;;
        resources) [[ "$path" == resources/quorvelLogo.png ]] && echo resources ;;
        *) [[ -n "${level[$folder]+set}" ]] && echo "$folder" ;;
    esac
    return 0
}

declare -A files_in edges
files=()

# The project's files (ignored ones, such as an editor's, left out).
source_files()
{
    if [[ "$(git rev-parse --show-toplevel 2>/dev/null)" == "$root" ]]; then
        git ls-files --cached --others --exclude-standard src
    else
        find src -type f
    fi
}

while IFS= read -r file; do
    [[ -f "$file" ]] && files+=("$file")
done < <(source_files | sort -u)

for file in "${files[@]}"; do
    path=${file#src/}
    room=$(room_of "$path")

    if [[ -z "$room" ]]; then
        fail "$file: in no room (place it in scripts/check-rooms.sh)"
        continue
    fi

    files_in[$room]=$((${files_in[$room]:-0} + 1))
    [[ "$room" == resources ]] && continue

    while IFS=: read -r line target; do
        [[ -n "$line" ]] || continue

        # Written relative to the file ("../app/X.h", "X.h"): the path below src/.
        if [[ "$target" == ./* || "$target" == ../* || ( "$target" != */* && -f "$(dirname "$file")/$target" ) ]]; then
            target=$(realpath -m --relative-to=src "$(dirname "$file")/$target")
        fi

        folder=${target%%/*}

        # Not a file of src/ (a generated header such as BinaryData.h).
        [[ "$target" == */* && -d "src/$folder" ]] || continue

        to=$(room_of "$target")

        if [[ -z "$to" ]]; then
            fail "$file:$line: includes $target, which is in no room"
            continue
        fi

        [[ "$to" == "$room" ]] && continue

        if ((level[$to] < level[$room])); then
            fail "$file:$line: $room includes $to ($target), a room above it"
        elif ((level[$to] == level[$room])); then
            edges["$room>$to"]+="$file:$line "
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$file" |
        sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/' || true)
done

# Rooms of one level: an include is fine unless the included room reaches back.
reaches()
{
    local from=$1 to=$2 seen=" $1 " queue=("$1") next edge
    while ((${#queue[@]})); do
        next=${queue[0]}
        queue=("${queue[@]:1}")
        for edge in "${!edges[@]}"; do
            [[ "${edge%%>*}" == "$next" ]] || continue
            local room=${edge#*>}
            [[ "$room" == "$to" ]] && return 0
            [[ "$seen" == *" $room "* ]] && continue
            seen+="$room "
            queue+=("$room")
        done
    done
    return 1
}

for edge in "${!edges[@]}"; do
    from=${edge%%>*} to=${edge#*>}
    if reaches "$to" "$from"; then
        for place in ${edges[$edge]}; do
            fail "$place: $from includes $to, which includes $from again (a loop on one level)"
        done
    fi
done

for room in "${order[@]}" resources; do
    echo "check-rooms: $room: ${files_in[$room]:-0} files checked"
done

if ((failures)); then
    echo "check-rooms: $failures include(s) or file(s) break the order of the rooms"
    exit 1
fi

echo "check-rooms: every include points down"
