#!/usr/bin/env python3
"""Flash and RAM of the board firmware, split by who put the bytes there.

    tools/footprint/footprint.py build/board/lcd_1in3_demo.elf
    tools/footprint/footprint.py build/board/lcd_1in3_demo.elf --budget tools/footprint/budget.txt

Reads the ELF (which sections hold bytes, which only reserve RAM) and the linker's map file beside
it (ELF.map: which object file every input section came from) and prints a Markdown table: the
firmware's own code and data, the two fonts, the two pictures, and the SDK with the C runtime.
Flash is what the image stores (code, constants, the initial values of RAM data); RAM is the
static RAM (initialised data, zeroed data, the RAM vector table), without the stacks and heap.

With --budget FILE, also checks the firmware's own bytes against the budget recorded there and
exits with status 1 when either grows more than 10 % beyond it. Status 2: unreadable input.
"""

import argparse
import re
import struct
import sys
from pathlib import Path

PARTS = ("own", "fonts", "pictures", "sdk")
PART_NAMES = {
    "own": "firmware's own code and data",
    "fonts": "fonts (Font16, Font20)",
    "pictures": "pictures (gImage_11, gImage_12)",
    "sdk": "Pico SDK and C runtime",
}
HEADROOM = 1.10  # the budget check's allowance over the recorded figures

SHF_ALLOC = 0x2
SHT_NOBITS = 8


# An output section at the start of a line: name, then address, size and load address (the last
# three on the next line when the name is long).
OUTPUT_SECTION = re.compile(
    r"(\.\S+)(?:\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)(?:\s+load address 0x([0-9a-f]+))?)?\s*$")


class InputError(Exception):
    pass


def part_of(obj):
    """The part an input file belongs to. Our sources compile into CMake's object folder of the
    target under their paths in the project; the SDK's sit there under their absolute paths and the
    C runtime comes from archives."""
    m = re.search(r"CMakeFiles/[^/]+\.dir/(.+)$", obj)
    if not m or "(" in obj:
        return "sdk"
    rel = m.group(1)
    if rel.startswith("lib/Fonts/"):
        return "fonts"
    if rel == "examples/ImageData.cpp.o":
        return "pictures"
    if rel == "main.cpp.o" or rel.startswith(("examples/", "lib/")):
        return "own"
    return "sdk"


def read_elf_sections(path):
    """{name: (alloc, nobits)} of a 32-bit little-endian ELF."""
    try:
        data = Path(path).read_bytes()
    except OSError as e:
        raise InputError(f"cannot read {path}: {e.strerror}")
    if data[:4] != b"\x7fELF" or data[4] != 1 or data[5] != 1:
        raise InputError(f"{path}: not a 32-bit little-endian ELF file")
    shoff, = struct.unpack_from("<I", data, 0x20)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x2E)
    headers = [struct.unpack_from("<IIIIIIIIII", data, shoff + i * shentsize) for i in range(shnum)]
    strtab = headers[shstrndx]
    names = data[strtab[4]:strtab[4] + strtab[5]]
    sections = {}
    for name_off, sh_type, flags, *_ in headers:
        name = names[name_off:names.index(b"\0", name_off)].decode()
        sections[name] = (bool(flags & SHF_ALLOC), sh_type == SHT_NOBITS)
    return sections


class Map:
    """What the linker's map says: memory regions, output sections (address, size, load address)
    and the input sections of each, with the file each came from."""

    def __init__(self, path):
        try:
            lines = Path(path).read_text(errors="replace").splitlines()
        except OSError as e:
            raise InputError(f"cannot read {path}: {e.strerror}")
        self.regions = {}  # name -> (origin, length)
        self.outputs = {}  # name -> [vma, size, lma]
        self.inputs = {}  # output name -> [(file, size)]
        self._parse(lines, path)

    def _parse(self, lines, path):
        try:
            start = lines.index("Memory Configuration")
            layout = lines.index("Linker script and memory map")
        except ValueError:
            raise InputError(f"{path}: not a GNU ld map file")
        for line in lines[start:layout]:
            m = re.match(r"(\w+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)", line)
            if m:
                self.regions[m.group(1)] = (int(m.group(2), 16), int(m.group(3), 16))

        output = None
        pending = None  # a name too long to share its line with address and size
        for line in lines[layout + 1:]:
            if pending is not None:
                line, pending = pending + line, None
            m = OUTPUT_SECTION.match(line)
            if m:  # an output section, at the start of the line
                if m.group(2) is None:
                    pending = line
                    continue
                vma, size = int(m.group(2), 16), int(m.group(3), 16)
                lma = int(m.group(4), 16) if m.group(4) else vma
                output = m.group(1)
                self.outputs[output] = [vma, size, lma]
                self.inputs.setdefault(output, [])
                continue
            if output is None:
                continue
            m = re.match(r" (\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
            if m and m.group(1) != "*fill*":
                self.inputs[output].append((m.group(4).strip(), int(m.group(3), 16)))
                continue
            if re.match(r" [.\w]\S*$", line) and not line.startswith(" *"):
                pending = line  # an input section whose address and size follow on the next line

    def region_of(self, address):
        for name, (origin, length) in self.regions.items():
            if name != "*default*" and origin <= address < origin + length:
                return name
        return None


def measure(elf_path, map_path):
    """{part: [flash, ram]}, plus the RAM left for the heap and the regions."""
    sections = read_elf_sections(elf_path)
    lmap = Map(map_path)
    if "FLASH" not in lmap.regions or "RAM" not in lmap.regions:
        raise InputError(f"{map_path}: no FLASH and RAM memory regions")
    sizes = {part: [0, 0] for part in PARTS}
    for name, (vma, size, lma) in lmap.outputs.items():
        alloc, nobits = sections.get(name, (False, False))
        if not alloc or size == 0:
            continue
        in_flash = not nobits and lmap.region_of(lma) == "FLASH"
        # Stacks and the heap's reserve are not static data: the heap is reported apart.
        reserve = name.startswith((".heap", ".stack"))
        in_ram = lmap.region_of(vma) not in (None, "FLASH") and not reserve
        by_part = {part: 0 for part in PARTS}
        for obj, n in lmap.inputs.get(name, []):
            by_part[part_of(obj)] += n
        # Alignment padding and linker-made bytes count with the SDK, so the parts add up.
        by_part["sdk"] += size - sum(by_part.values())
        for part, n in by_part.items():
            sizes[part][0] += n if in_flash else 0
            sizes[part][1] += n if in_ram else 0
    heap = lmap.outputs.get(".heap")
    ram_origin, ram_length = lmap.regions["RAM"]
    heap_room = ram_origin + ram_length - heap[0] if heap else None
    return sizes, heap_room, lmap.regions


def table(sizes, heap_room, regions, board):
    rows = [f"| {board} | flash (bytes) | RAM (bytes) |", "|---|---:|---:|"]
    for part in PARTS:
        flash, ram = sizes[part]
        rows.append(f"| {PART_NAMES[part]} | {flash:,} | {ram:,} |")
    flash = sum(f for f, _ in sizes.values())
    ram = sum(r for _, r in sizes.values())
    rows.append(f"| total | {flash:,} | {ram:,} |")
    lines = rows + [""]
    line = f"Of {regions['FLASH'][1] // 1024:,} KiB flash and {regions['RAM'][1] // 1024:,} KiB RAM"
    if heap_room is not None:
        line += f"; {heap_room:,} bytes of RAM for the heap (the frame buffer takes 115,200)"
    lines.append(line + ".")
    return "\n".join(lines)


def read_budget(path):
    try:
        text = Path(path).read_text(errors="replace")
    except OSError as e:
        raise InputError(f"cannot read {path}: {e.strerror}")
    budget = {}
    for line in text.splitlines():
        line = line.split("#", 1)[0].split()
        if len(line) == 2 and line[0] in ("flash", "ram") and line[1].isdigit():
            budget[line[0]] = int(line[1])
        elif line:
            raise InputError(f"{path}: expected 'flash BYTES' and 'ram BYTES', "
                             f"not {' '.join(line)!r}")
    if set(budget) != {"flash", "ram"}:
        raise InputError(f"{path}: needs both 'flash BYTES' and 'ram BYTES'")
    return budget


def check_budget(own, budget):
    """Lines for the check, and whether it passed."""
    ok = True
    lines = []
    for i, what in enumerate(("flash", "ram")):
        limit = int(budget[what] * HEADROOM)
        verdict = "ok" if own[i] <= limit else "OVER BUDGET"
        ok = ok and own[i] <= limit
        lines.append(f"{what}: the firmware's own {own[i]:,} bytes; budget {budget[what]:,} "
                     f"(+10 %: {limit:,}): {verdict}")
    return lines, ok


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("elf", help="the firmware's ELF file; its map is ELF.map unless --map")
    parser.add_argument("--map", help="the linker's map file")
    parser.add_argument("--board", default="pico2", help="board name for the table's heading")
    parser.add_argument("--budget", help="check the firmware's own bytes against this file")
    args = parser.parse_args(argv)
    try:
        sizes, heap_room, regions = measure(args.elf, args.map or args.elf + ".map")
        print(table(sizes, heap_room, regions, args.board))
        if args.budget:
            lines, ok = check_budget(sizes["own"], read_budget(args.budget))
            print()
            print("\n".join(f"footprint budget: {line}" for line in lines))
            if not ok:
                print("footprint budget: the firmware's own code and data grew more than 10 % "
                      f"beyond {args.budget}; shrink it, or raise the budget there with the reason",
                      file=sys.stderr)
                return 1
    except InputError as e:
        print(f"footprint: {e}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
