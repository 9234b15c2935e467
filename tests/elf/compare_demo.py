#!/usr/bin/env python3
"""The demo's pico2 ELF under lcdsim --elf against the host build of the same firmware: both run
12 s with A held from 11 s, and must give the same frames (1-4 and the key test's two) pixel for
pixel, the same display bus (commands, parameters, pixel streams, resets and backlight changes,
times left out) up to the key test's first window write, the same console up to the key test's
first line, the same backlight levels, and the same picture of the key test with A held, which
differs from the key test's picture with no key."""

import argparse
import json
import os
import re
import struct
import subprocess
import sys
import zlib


def png_pixels(path):
    """(width, height, rows of RGB bytes) of a non-interlaced PNG of 1-8 bits a sample."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, palette = 8, b"", b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if interlace or depth > 8:
        raise ValueError(f"{path}: interlaced or 16-bit PNG")
    samples = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    bpp = max(1, samples * depth // 8)
    stride = (width * samples * depth + 7) // 8
    raw = zlib.decompress(idat)
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        prev = line
        values = line
        if depth < 8:
            per = 8 // depth
            values = [(line[x // per] >> (8 - depth * (x % per + 1))) & ((1 << depth) - 1)
                      for x in range(width * samples)]
        rgb = bytearray()
        for x in range(width):
            if colour == 3:
                rgb += palette[values[x] * 3:values[x] * 3 + 3]
            elif colour in (0, 4):
                rgb += bytes([values[x * samples]] * 3)
            else:
                rgb += bytes(values[x * samples:x * samples + 3])
        rows.append(bytes(rgb))
    return width, height, rows


def differing_pixels(a, b):
    wa, ha, ra = png_pixels(a)
    wb, hb, rb = png_pixels(b)
    if (wa, ha) != (wb, hb):
        return f"{wa}x{ha} against {wb}x{hb}"
    count = sum(1 for y in range(ha) for x in range(wa) if ra[y][3 * x:3 * x + 3] != rb[y][3 * x:3 * x + 3])
    return count


def bus_until_key_test(path):
    """The bus log's lines without their times, up to the first pixel stream that is not the
    whole glass (the key test's first square)."""
    lines = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            text = re.sub(r"^\s*[0-9.]+\s+", "", line.rstrip("\n"))
            text = re.sub(r", ending at [0-9.]+ s$", "", text)
            if text.startswith("pixels:") and "(the whole glass)" not in text:
                return lines
            lines.append(text)
    return lines


def run(command, out):
    command = command + ["--until", "12", "--hold", "A@11-12", "--snapshot-at", "11.5",
                         "--bus-log", os.path.join(out, "bus.txt"), "--out", out]
    os.makedirs(out, exist_ok=True)
    print("running:", " ".join(command))
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    sys.stdout.write(done.stderr.decode(errors="replace"))
    try:
        with open(os.path.join(out, "report.json"), encoding="utf-8") as f:
            report = json.load(f)
    except (OSError, ValueError) as e:
        print(f"no readable report.json in {out}: {e}")
        report = {}
    return done.returncode, done.stdout, report


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lcdsim", required=True, help="the host build's lcdsim (the demo)")
    parser.add_argument("--elf", required=True, help="the demo's pico2 ELF")
    parser.add_argument("--out", required=True, help="folder for both runs' outputs")
    args = parser.parse_args()
    host_out, elf_out = os.path.join(args.out, "host"), os.path.join(args.out, "elf")
    host_code, host_console, host = run([args.lcdsim], host_out)
    elf_code, elf_console, elf = run([args.lcdsim, "--elf", args.elf], elf_out)
    failures = []

    for name, code, report in (("host", host_code, host), ("elf", elf_code, elf)):
        if code != 0 or report.get("end") != "until":
            failures.append(f"{name} run: exit code {code}, end {report.get('end')!r}")

    # Frames 1-4 (bring-up, test page, two pictures) and the key test's two whole frames: with
    # the bus log's lines these are every byte sent up to the key test's first square.
    if host.get("frames", [])[:4] != [f"frame-{n:03}.png" for n in range(1, 5)]:
        failures.append(f"host frames {host.get('frames')}: not frames 1-4 and on")
    if elf.get("frames") != host.get("frames"):
        failures.append(f"frames: host {host.get('frames')}, elf {elf.get('frames')}")
    for frame in host.get("frames", []):
        if frame in elf.get("frames", []):
            diff = differing_pixels(os.path.join(host_out, frame), os.path.join(elf_out, frame))
            if diff != 0:
                failures.append(f"{frame}: {diff} pixels differ")

    host_bus = bus_until_key_test(os.path.join(host_out, "bus.txt"))
    elf_bus = bus_until_key_test(os.path.join(elf_out, "bus.txt"))
    if host_bus != elf_bus:
        at = next((i for i, (a, b) in enumerate(zip(host_bus, elf_bus)) if a != b),
                  min(len(host_bus), len(elf_bus)))
        failures.append(f"bus up to the key test differs at its line {at + 1}: host "
                        f"{host_bus[at:at + 1]}, elf {elf_bus[at:at + 1]} ({len(host_bus)} and "
                        f"{len(elf_bus)} lines)")
    elif sum("(the whole glass)" in line for line in host_bus) < 4:
        failures.append(f"the bus up to the key test has fewer than 4 whole frames: {host_bus}")

    key_line = b"gpio =21\r\n"
    for name, console in (("host", host_console), ("elf", elf_console)):
        if key_line not in console:
            failures.append(f"{name} console shows no {key_line!r}: {console[-200:]!r}")
    before_host = host_console.split(b"gpio =")[0]
    before_elf = elf_console.split(b"gpio =")[0]
    if before_host != before_elf:
        failures.append(f"console before the key test: host {before_host!r}, elf {before_elf!r}")

    levels = lambda report: [level for _, level in report.get("backlight", [])]
    if levels(host) != levels(elf):
        failures.append(f"backlight levels: host {levels(host)}, elf {levels(elf)}")

    snap = "snap-11.5.png"
    if not all(os.path.exists(os.path.join(d, snap)) for d in (host_out, elf_out)):
        failures.append(f"{snap}: missing")
        snap = None
    diff = 0 if snap is None else differing_pixels(os.path.join(host_out, snap), os.path.join(elf_out, snap))
    if diff != 0:
        failures.append(f"{snap} (A held in the key test): {diff} pixels differ")
    last_frame = elf.get("frames", [""])[-1]
    if snap and last_frame and differing_pixels(os.path.join(elf_out, snap), os.path.join(elf_out, last_frame)) == 0:
        failures.append(f"{snap} shows no held key: it equals {last_frame}, the key test with none")

    for failure in failures:
        print("FAILED:", failure)
    if not failures:
        print(f"passed: frames {len(host.get('frames', []))}, {len(host_bus)} bus lines, console, backlight "
              f"{levels(host)} and the held key agree")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
