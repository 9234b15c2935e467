"""Exits 0 if every chunk of the PNG files named has its right CRC, else names the first bad one."""
import struct
import sys
import zlib

for path in sys.argv[1:]:
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG")
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 4:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(body) != crc:
            sys.exit(f"{path}: chunk {kind.decode(errors='replace')} has a bad CRC")
        at += 12 + length
print("CRCs sound")
