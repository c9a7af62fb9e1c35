# shellcheck shell=bash
#
# A room of simulated devices for shell tests and benchmarks: one
# quorvelDeviceSim playing N devices on 127.0.0.2, 127.0.0.3, ... Source it:
#
#   source tests/sim/sim_room.sh
#   sim_room_start build/sim/quorvelDeviceSim 8 "$work/room.log" --device-port 9003 --computer-port 9005
#   echo "${sim_room_addresses[2]}"             # device 3: 127.0.0.4
#   sim_room_command "@3 set DenoiserStrength 0.4"
#   sim_room_get 3 DenoiserStrength              # 0.4
#   sim_room_cpu_ms                              # the simulator's own CPU time so far
#   sim_room_stop
#
# The options after the log go to the simulator (by default: any free device
# port, computer port 9005, meters at 5 Hz). Commands are sent one at a time
# to the control port on 127.0.0.1; their answers are read back from the log,
# since bash cannot read a datagram. Every wait is bounded.

sim_room_pid=""
sim_room_log=""
sim_room_control_port=""
sim_room_device_port=""
sim_room_foreign=""
sim_room_addresses=()

# sim_room_start SIMULATOR DEVICES LOG [simulator options...]
sim_room_start()
{
    local simulator=$1 devices=$2 i ready
    sim_room_log=$3
    shift 3
    "$simulator" --devices "$devices" --device-port 0 --control-port 0 --no-stdin "$@" >"$sim_room_log" 2>&1 </dev/null &
    sim_room_pid=$!

    for ((i = 0; i < 200; ++i)); do
        grep -q '^sim: ready' "$sim_room_log" && break
        kill -0 "$sim_room_pid" 2>/dev/null || break
        sleep 0.05
    done

    ready=$(grep -m 1 '^sim: ready' "$sim_room_log") || {
        echo "the simulator did not start:" >&2
        cat "$sim_room_log" >&2
        sim_room_stop
        return 1
    }

    sim_room_control_port=$(sed -nE 's/.* control=127\.0\.0\.1:([0-9]+).*/\1/p' <<<"$ready")
    sim_room_device_port=$(sed -nE 's/.* device=[0-9.]+:([0-9]+).*/\1/p' <<<"$ready")
    sim_room_foreign=$(sed -nE 's/.* foreign=([0-9.]+).*/\1/p' <<<"$ready")

    # One device announces no list; a room lists each: "sim: @3 device 127.0.0.4:9003".
    if [[ "$devices" -eq 1 ]]; then
        mapfile -t sim_room_addresses < <(sed -nE 's/.* device=([0-9.]+):.*/\1/p' <<<"$ready")
    else
        mapfile -t sim_room_addresses < <(sed -nE 's/^sim: @[0-9]+ device ([0-9.]+):[0-9]+$/\1/p' "$sim_room_log")
    fi

    [[ -n "$sim_room_control_port" && ${#sim_room_addresses[@]} -eq "$devices" ]]
}

# The answer to a command sent when the log had MARK lines: its first line,
# then for a command to several devices ("ok 8 devices") the line of each.
sim_room_answer_after()
{
    tail -n +"$1" "$sim_room_log" | awk '
        !started && /^sim: (ok|error)/ {
            started = 1
            print substr($0, 6)
            if (match($0, /[0-9]+ devices$/)) { split(substr($0, RSTART), n, " "); left = n[1] }
            if (left == 0) exit
            next
        }
        started && left > 0 { print substr($0, 6); if (--left == 0) exit }'
}

# sim_room_command TEXT: prints the answer; fails unless it starts with "ok".
sim_room_command()
{
    local mark reply i
    mark=$(($(wc -l <"$sim_room_log") + 1))
    printf '%s' "$1" >"/dev/udp/127.0.0.1/$sim_room_control_port" || return 1

    for ((i = 0; i < 100; ++i)); do
        reply=$(sim_room_answer_after "$mark")

        # Complete once a command for several devices has all its lines.
        if [[ -n "$reply" ]]; then
            local first wanted
            first=${reply%%$'\n'*}
            wanted=1
            [[ "$first" =~ ([0-9]+)\ devices$ ]] && wanted=$((BASH_REMATCH[1] + 1))
            [[ $(wc -l <<<"$reply") -ge $wanted ]] && break
        fi

        sleep 0.05
    done

    [[ -n "$reply" ]] || { echo "no answer to: $1" >&2; return 1; }
    printf '%s\n' "$reply"
    [[ "$reply" == ok* ]]
}

# sim_room_get DEVICE NAME: device DEVICE's (from 1) value of a state.
sim_room_get()
{
    local reply
    reply=$(sim_room_command "@$1 get $2") || return 1
    reply=${reply#ok @$1 get $2 }
    reply=${reply#ok get $2 }
    printf '%s\n' "$reply"
}

# sim_room_cpu_ms: user and system CPU time of the simulator so far, in ms.
sim_room_cpu_ms()
{
    local ticks
    ticks=$(awk '{ print $14 + $15 }' "/proc/$sim_room_pid/stat") || return 1
    echo $((ticks * 1000 / $(getconf CLK_TCK)))
}

sim_room_stop()
{
    [[ -n "$sim_room_pid" ]] || return 0
    kill "$sim_room_pid" 2>/dev/null
    wait "$sim_room_pid" 2>/dev/null
    sim_room_pid=""
}
