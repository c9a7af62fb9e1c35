#!/usr/bin/env python3
"""Subscribes to the program's remote control on 127.0.0.1:REMOTE_PORT from
127.0.0.1:OWN_PORT (renewing every 10 s) and writes every status push as a
line "seconds device status-text" to OUT until SECONDS have passed, then prints
per device how long it read "Could not reach" (or "Reconnecting", its form
while the program asks by itself) at most and in all, and how it
ended. Lines of the summary: "device N longest_ms total_ms last-status"."""
import socket
import sys
import time

from osc_wire import decode, encode

remote_port, own_port, seconds, out_path = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]

sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind(("127.0.0.1", own_port))
sock.settimeout(0.2)
start = time.monotonic()
renew_at = 0.0
unreachable_since = {}
longest = {}
total = {}
last = {}

with open(out_path, "w") as out:
    while True:
        now = time.monotonic() - start
        if now >= seconds:
            break
        if now >= renew_at:
            sock.sendto(encode("/quorvelControl/subscribe", [own_port]), ("127.0.0.1", remote_port))
            renew_at = now + 10.0
        try:
            data, _ = sock.recvfrom(65536)
        except socket.timeout:
            continue
        address, args = decode(data)
        if address is None or args is None or len(args) != 1 or not isinstance(args[0], str) \
                or not address.endswith("/status"):
            continue
        text = args[0]
        parts = address.split("/")
        if len(parts) != 4:
            continue
        device = parts[2]
        now = time.monotonic() - start
        out.write("%.3f %s %s\n" % (now, device, text))
        unreachable = text.startswith("Could not reach") or text.startswith("Reconnecting")
        if unreachable and device not in unreachable_since:
            unreachable_since[device] = now
        elif not unreachable and device in unreachable_since:
            spell = now - unreachable_since.pop(device)
            longest[device] = max(longest.get(device, 0.0), spell)
            total[device] = total.get(device, 0.0) + spell
        last[device] = text

end = time.monotonic() - start
for device, since in unreachable_since.items():
    spell = end - since
    longest[device] = max(longest.get(device, 0.0), spell)
    total[device] = total.get(device, 0.0) + spell

for device in sorted(last, key=lambda d: int(d) if d.isdigit() else 0):
    print("device %s %.0f %.0f %s" % (device, 1000 * longest.get(device, 0.0), 1000 * total.get(device, 0.0),
                                      last[device].replace(" ", "_")))
