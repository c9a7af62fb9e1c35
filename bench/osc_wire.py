"""OSC 1.0 messages for the benchmark probes: int, float and string
arguments, enough to play a device or a show-control client."""
import struct


def pad(b):
    b += b"\0"
    return b + b"\0" * ((4 - len(b) % 4) % 4)


def encode(address, args=()):
    tags, data = ",", b""
    for a in args:
        if isinstance(a, float):
            tags += "f"
            data += struct.pack(">f", a)
        elif isinstance(a, int):
            tags += "i"
            data += struct.pack(">i", a)
        else:
            tags += "s"
            data += pad(a.encode())
    return pad(address.encode()) + pad(tags.encode()) + data


def decode(data):
    try:
        end = data.index(b"\0")
        address = data[:end].decode()
        pos = (end // 4 + 1) * 4
        end = data.index(b"\0", pos)
        tags = data[pos + 1:end].decode()
        pos = (end // 4 + 1) * 4
        args = []
        for t in tags:
            if t == "f":
                args.append(struct.unpack(">f", data[pos:pos + 4])[0]); pos += 4
            elif t == "i":
                args.append(struct.unpack(">i", data[pos:pos + 4])[0]); pos += 4
            elif t == "s":
                end = data.index(b"\0", pos)
                args.append(data[pos:end].decode()); pos = (end // 4 + 1) * 4
            else:
                return address, None
        return address, args
    except (ValueError, struct.error, UnicodeDecodeError):
        return None, None
