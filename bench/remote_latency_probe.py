#!/usr/bin/env python3
"""Plays the device (on 127.0.0.1:DEVICE_PORT, answering the program's connect
and state requests) and a show-control client at once, and times two paths,
each against the direct path measured the same way in the same run:

  set:    client -> program's remote control -> device    vs  client -> device
  report: device -> program -> subscribed client          vs  device -> client

Samples alternate (program, direct, program, ...), paced, each waiting at most
a second. Prints "key value" lines."""
import select
import socket
import sys
import time

from osc_wire import decode, encode

device_port, computer_port, remote_port, samples, pace_ms = (int(a) for a in sys.argv[1:6])

device = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
device.bind(("127.0.0.1", device_port))
client = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
client.bind(("127.0.0.1", 0))
client_port = client.getsockname()[1]
program_at = ("127.0.0.1", computer_port)
remote_at = ("127.0.0.1", remote_port)
state = {"DenoiserStrength": 0.28, "LowCutFrequencyInHz": 155.0}
connected = False
subscribed = False

# Waiting sample: (kind, expected value, sent at)
waiting = None
results = {"set_program": [], "set_direct": [], "report_program": [], "report_direct": []}
lost = {k: 0 for k in results}


def now():
    return time.perf_counter()


def on_device(data, sender):
    global connected, waiting
    address, args = decode(data)
    if address is None:
        return
    name = address[len("/quorvel/"):] if address.startswith("/quorvel/") else None
    if name == "OscHostIpAddress":
        connected = True
    elif name == "StatesUpdateRequest":
        for key, value in state.items():
            device.sendto(encode("/quorvel/" + key, [float(value)]), program_at)
        device.sendto(encode("/quorvel/LineLevelModeActive", [0]), program_at)
    elif name == "DenoiserStrength" and args:
        if sender[1] != client_port:
            state["DenoiserStrength"] = args[0]
        if waiting and waiting[0].startswith("set") and abs(args[0] - waiting[1]) < 1e-4:
            results[waiting[0]].append(now() - waiting[2])
            waiting = None
    elif name == "LowCutFrequencyInHz" and args and sender[1] != client_port:
        state["LowCutFrequencyInHz"] = args[0]


def on_client(data):
    global waiting, subscribed
    address, args = decode(data)
    if address is None or not args:
        return
    if address == "/quorvelControl/1/connected":
        subscribed = True
    if address == "/quorvelControl/error":
        print("error reply: " + str(args[0]), file=sys.stderr, flush=True)
    if waiting and waiting[0].startswith("report") and address.endswith("LowCutFrequencyInHz") \
            and abs(args[0] - waiting[1]) < 1e-3:
        results[waiting[0]].append(now() - waiting[2])
        waiting = None


def pump(until, limit):
    deadline = now() + limit
    while now() < deadline and not until():
        ready, _, _ = select.select([device, client], [], [], 0.005)
        for s in ready:
            data, sender = s.recvfrom(65536)
            (on_device(data, sender) if s is device else on_client(data))
    return until()


print("device: ready", flush=True)
if not pump(lambda: connected, 30):
    sys.exit("the program did not connect")
pump(lambda: False, 2.0)  # the link comes up: first heartbeat and answer window
client.sendto(encode("/quorvelControl/subscribe"), remote_at)
if not pump(lambda: subscribed, 10):
    sys.exit("the subscription dump did not come")
pump(lambda: False, 1.0)  # the rest of the dump

# Each program-path sample must change the program's value (an unchanged value
# sends nothing); consecutive values of these sequences always differ.
denoiser = [((k * 37) % 97 + 1) / 100.0 for k in range(samples)]
lowcut = [100.0 + (k * 7) % 199 for k in range(samples)]
renewed_at = now()

for k in range(samples):
    if now() - renewed_at > 10.0:  # the subscription lasts 30 s unless renewed
        client.sendto(encode("/quorvelControl/subscribe"), remote_at)
        renewed_at = now()
    for kind in ("set_program", "set_direct", "report_program", "report_direct"):
        if kind.startswith("set"):
            value = denoiser[k]
            waiting = (kind, value, now())
            if kind == "set_program":
                client.sendto(encode("/quorvelControl/1/DenoiserStrength", [float(value)]), remote_at)
            else:
                client.sendto(encode("/quorvel/DenoiserStrength", [float(value)]), ("127.0.0.1", device_port))
        else:
            value = lowcut[k]
            waiting = (kind, value, now())
            if kind == "report_program":
                state["LowCutFrequencyInHz"] = value
                device.sendto(encode("/quorvel/LowCutFrequencyInHz", [float(value)]), program_at)
            else:
                device.sendto(encode("/quorvelControl/1/LowCutFrequencyInHz", [float(value)]), ("127.0.0.1", client_port))
        if not pump(lambda: waiting is None, 1.0):
            lost[kind] += 1
            print(f"lost {kind} {waiting[1]}", file=sys.stderr, flush=True)
            waiting = None
        pump(lambda: False, pace_ms / 1000.0)

client.sendto(encode("/quorvelControl/unsubscribe"), remote_at)


def percentile(values, p):
    if not values:
        return float("nan")
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100.0 * (len(values) - 1))))] * 1000.0


for kind, values in results.items():
    print(f"{kind}_p50_ms {percentile(values, 50):.3f}")
    print(f"{kind}_p99_ms {percentile(values, 99):.3f}")
    print(f"{kind}_samples {len(values)}")
    print(f"{kind}_lost {lost[kind]}")
