#!/usr/bin/env python3
"""Flash and RAM of the board firmware, split by who put the bytes there.

    tools/footprint/footprint.py build/board/lcd_1in3_demo.elf
    tools/footprint/footprint.py build/board/lcd_1in3_demo.elf --budget tools/footprint/budget.txt

Works on any firmware built against the Pico SDK. Reads the ELF (which sections hold bytes, which
only reserve RAM, and which chip its code is for) and the linker's map file beside it (ELF.map:
which object file every input section came from) and prints a Markdown table: the firmware's own
code and data, its fonts (lib/Fonts) and picture arrays (ImageData), and the SDK with the C
runtime.
Flash is what the image stores (code, constants, the initial values of RAM data); RAM is the
static RAM (initialised data, zeroed data, the RAM vector table), without the stacks and heap.

With --budget FILE, also checks the firmware's own bytes against the budget recorded there and
exits with status 1 when either grows more than 10 % beyond it. Status 2: an input that cannot
be read or is damaged (one line on standard error).
"""

import argparse
import re
import struct
import sys
from pathlib import Path

PARTS = ("own", "fonts", "pictures", "sdk")
PART_NAMES = {
    "own": "firmware's own code and data",
    "fonts": "fonts (lib/Fonts)",
    "pictures": "picture arrays (ImageData)",
    "sdk": "Pico SDK and C runtime",
}
HEADROOM = 1.10  # the budget check's allowance over the recorded figures

SHF_ALLOC = 0x2
SHT_NOBITS = 8
SHT_ARM_ATTRIBUTES = 0x70000003
EM_ARM, EM_RISCV = 40, 243
ELF_HEADER_BYTES = 52
SECTION_HEADER_BYTES = 40

# The Arm architecture an ELF's attributes name (Tag_CPU_arch), by the chip that runs it.
CHIPS = {
    11: "RP2040, Cortex-M0+",  # v6-M
    12: "RP2040, Cortex-M0+",  # v6S-M, what the SDK builds for the M0+
    17: "RP2350, Cortex-M33",  # v8-M mainline
}
TAG_CPU_ARCH = 6

# Every SDK build links the start-up file; the folder it sits in is the SDK's root.
SDK_START_FILE = re.compile(r"^(.*?)src/rp2_common/pico_crt0/crt0\.S\.o(bj)?$")
# What the SDK generates into the build itself: the RP2040's second-stage boot loader.
SDK_GENERATED = re.compile(r"(^|/)bs2_\w+\.S\.o(bj)?$")


# An output section at the start of a line: name, then address, size and load address (the last
# three on the next line when the name is long).
OUTPUT_SECTION = re.compile(
    r"(\.\S+)(?:\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)(?:\s+load address 0x([0-9a-f]+))?)?\s*$")


class InputError(Exception):
    pass


def object_path(obj):
    """Where CMake compiled an input file: its path under the target's object folder (the source's
    path in the project, or its absolute path without the leading '/' for a source outside), or
    for a member of a project's own archive the archive's path and the member; None for the C
    runtime (files and archives outside the build)."""
    m = re.search(r"CMakeFiles/[^/]+\.dir/(.+)$", obj)
    if m and "(" not in obj:
        return m.group(1)
    m = re.match(r"([^/(][^(]*)\(([^)]+)\)$", obj)
    if m:  # an archive the build made
        return m.group(1).rsplit("/", 1)[0] + "/" + m.group(2) if "/" in m.group(1) else m.group(2)
    return None


def sdk_root(objects):
    """The SDK's folder as the objects' paths spell it (e.g. "work/shared/pico/pico-sdk/"), from
    its start-up file; None without one."""
    for obj in objects:
        path = object_path(obj)
        m = SDK_START_FILE.match(path) if path else None
        if m:
            return m.group(1)
    return None


def part_of(obj, sdk="work/shared/pico/pico-sdk/"):
    """The part an input file belongs to: the SDK's files (under its root) and the C runtime, the
    fonts and pictures, and everything else the firmware's own, whatever its sources are called."""
    path = object_path(obj)
    if path is None or (sdk is not None and path.startswith(sdk)) or SDK_GENERATED.search(path):
        return "sdk"
    if re.search(r"(^|/)lib/Fonts/", path) or re.match(r"font\d+\.c(pp)?\.o(bj)?$", path):
        return "fonts"
    if re.search(r"(^|/)ImageData\.c(pp)?\.o(bj)?$", path):
        return "pictures"
    return "own"


class Elf:
    """What a 32-bit little-endian ELF says: {name: (alloc, nobits)} of its sections, and the
    chip its code is for (None when it does not say). Anything that does not add up (a header or
    table past the end, a name outside the string table) is an InputError."""

    def __init__(self, path):
        try:
            data = Path(path).read_bytes()
        except OSError as e:
            raise InputError(f"cannot read {path}: {e.strerror}")
        if len(data) < 6 or data[:4] != b"\x7fELF" or data[4] != 1 or data[5] != 1:
            raise InputError(f"{path}: not a 32-bit little-endian ELF file")

        def damaged(what):
            return InputError(f"{path}: a damaged ELF file ({what})")

        if len(data) < ELF_HEADER_BYTES:
            raise damaged("its header is cut short")
        machine, = struct.unpack_from("<H", data, 0x12)
        shoff, = struct.unpack_from("<I", data, 0x20)
        shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x2E)
        if shnum == 0:
            raise damaged("no section headers")
        if shentsize < SECTION_HEADER_BYTES or shoff + shnum * shentsize > len(data):
            raise damaged("its section headers go past the end of the file")
        headers = [struct.unpack_from("<IIIIIIIIII", data, shoff + i * shentsize)
                   for i in range(shnum)]
        if shstrndx >= shnum:
            raise damaged("no section names")

        def contents(header):
            offset, size = header[4], header[5]
            if header[1] == SHT_NOBITS:
                return b""
            if offset + size > len(data):
                raise damaged("a section goes past the end of the file")
            return data[offset:offset + size]

        names = contents(headers[shstrndx])
        self.sections = {}
        attributes = None
        for header in headers:
            name_off, sh_type, flags = header[:3]
            end = names.find(b"\0", name_off)
            if name_off >= len(names) or end < 0:
                raise damaged("a section name outside the names")
            name = names[name_off:end].decode("latin-1")
            self.sections[name] = (bool(flags & SHF_ALLOC), sh_type == SHT_NOBITS)
            if sh_type == SHT_ARM_ATTRIBUTES:
                attributes = contents(header)
        self.chip = None
        if machine == EM_RISCV:
            self.chip = "RP2350, Hazard3 RISC-V"
        elif machine == EM_ARM and attributes is not None:
            self.chip = CHIPS.get(cpu_arch(attributes))


def uleb128(data, at):
    value, shift = 0, 0
    while True:
        if at >= len(data):
            raise ValueError("cut short")
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return value, at


def cpu_arch(attributes):
    """Tag_CPU_arch from an .ARM.attributes section, or None: the "aeabi" subsection's file
    attributes (ARM IHI 0045's layout). A malformed section says nothing."""
    try:
        if attributes[:1] != b"A":
            return None
        at = 1
        while at + 4 <= len(attributes):
            length, = struct.unpack_from("<I", attributes, at)
            end = at + length
            if length < 4 or end > len(attributes):
                return None
            vendor_end = attributes.index(b"\0", at + 4, end)
            if attributes[at + 4:vendor_end] == b"aeabi":
                inner = vendor_end + 1
                while inner + 5 <= end:
                    kind = attributes[inner]
                    size, = struct.unpack_from("<I", attributes, inner + 1)
                    if size < 5 or inner + size > end:
                        return None
                    if kind == 1:  # the whole file's attributes
                        pos, stop = inner + 5, inner + size
                        while pos < stop:
                            tag, pos = uleb128(attributes, pos)
                            # Tags 4, 5, 67 and odd tags above 32 are strings; 32 has both.
                            if tag == 32:
                                _, pos = uleb128(attributes, pos)
                            if tag in (4, 5, 32, 67) or (tag > 32 and tag % 2):
                                pos = attributes.index(b"\0", pos, stop) + 1
                                continue
                            value, pos = uleb128(attributes, pos)
                            if tag == TAG_CPU_ARCH:
                                return value
                    inner += size
            at = end
    except (ValueError, struct.error):
        return None
    return None


def read_elf_sections(path):
    """{name: (alloc, nobits)} of a 32-bit little-endian ELF."""
    return Elf(path).sections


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
    sizes, heap_room, regions, _ = measure_elf(elf_path, map_path)
    return sizes, heap_room, regions


def measure_elf(elf_path, map_path):
    """measure(), and the chip the ELF is for (None when it does not say)."""
    elf = Elf(elf_path)
    sections = elf.sections
    lmap = Map(map_path)
    if "FLASH" not in lmap.regions or "RAM" not in lmap.regions:
        raise InputError(f"{map_path}: no FLASH and RAM memory regions")
    sdk = sdk_root(obj for inputs in lmap.inputs.values() for obj, _ in inputs)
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
            by_part[part_of(obj, sdk)] += n
        # Alignment padding and linker-made bytes count with the SDK, so the parts add up.
        by_part["sdk"] += size - sum(by_part.values())
        for part, n in by_part.items():
            sizes[part][0] += n if in_flash else 0
            sizes[part][1] += n if in_ram else 0
    heap = lmap.outputs.get(".heap")
    ram_origin, ram_length = lmap.regions["RAM"]
    heap_room = ram_origin + ram_length - heap[0] if heap else None
    return sizes, heap_room, lmap.regions, elf.chip


def heading(board, chip):
    """The table's heading: the board asked for and the chip the ELF is for, or what is known."""
    if board and chip:
        return f"{board} ({chip})"
    return board or chip or "unknown chip"


def table(sizes, heap_room, regions, board):
    rows = [f"| {board} | flash (bytes) | RAM (bytes) |", "|---|---:|---:|"]
    for part in PARTS:
        flash, ram = sizes[part]
        # A part the firmware does not have (an app without picture arrays) is not listed.
        if flash == 0 and ram == 0 and part in ("fonts", "pictures"):
            continue
        rows.append(f"| {PART_NAMES[part]} | {flash:,} | {ram:,} |")
    flash = sum(f for f, _ in sizes.values())
    ram = sum(r for _, r in sizes.values())
    rows.append(f"| total | {flash:,} | {ram:,} |")
    lines = rows + [""]
    line = f"Of {regions['FLASH'][1] // 1024:,} KiB flash and {regions['RAM'][1] // 1024:,} KiB RAM"
    if heap_room is not None:
        line += f"; {heap_room:,} bytes of RAM for the heap"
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
    parser.add_argument("--board", help="board name for the table's heading (the chip is read "
                        "from the ELF)")
    parser.add_argument("--budget", help="check the firmware's own bytes against this file")
    args = parser.parse_args(argv)
    try:
        sizes, heap_room, regions, chip = measure_elf(args.elf, args.map or args.elf + ".map")
        print(table(sizes, heap_room, regions, heading(args.board, chip)))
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
