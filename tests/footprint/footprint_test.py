"""The footprint script on a small ELF and map written here: who gets which bytes, what counts
as flash and as RAM, and where the budget check draws its line."""

import struct
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "footprint"))
import footprint  # noqa: E402

SHT_PROGBITS, SHT_NOBITS, SHT_STRTAB = 1, 8, 3
SHF_WRITE, SHF_ALLOC, SHF_EXEC = 0x1, 0x2, 0x4

OBJ = "CMakeFiles/lcd_1in3_demo.dir/"
SDK = OBJ + "work/shared/pico/pico-sdk/"


def write_elf(path, sections):
    """A 32-bit little-endian ELF with section headers only: [(name, type, flags)]."""
    names = b"\0"
    offsets = []
    for name, _, _ in sections + [(".shstrtab", 0, 0)]:
        offsets.append(len(names))
        names += name.encode() + b"\0"
    shoff = 52 + len(names)
    header = b"\x7fELF\x01\x01\x01" + bytes(9)
    header += struct.pack("<HHIIIIIHHHHHH", 2, 40, 1, 0, 0, shoff, 0, 52, 0, 0, 40,
                          len(sections) + 2, len(sections) + 1)
    table = bytes(40)  # the null section
    for (name, sh_type, flags), off in zip(sections, offsets):
        table += struct.pack("<IIIIIIIIII", off, sh_type, flags, 0, 0, 0, 0, 0, 4, 0)
    table += struct.pack("<IIIIIIIIII", offsets[-1], SHT_STRTAB, 0, 0, 52, len(names), 0, 0, 1, 0)
    Path(path).write_bytes(header + names + table)


# The shapes GNU ld writes: names too long for their line, fill, symbols, load addresses, archive
# members, an SDK file under a folder called lib/.
MAP = f"""Archive member included to satisfy reference by file (symbol)

Memory Configuration

Name             Origin             Length             Attributes
FLASH            0x10000000         0x00400000         xr
RAM              0x20000000         0x00080000         xrw
SCRATCH_Y        0x20081000         0x00001000         xrw
*default*        0x00000000         0xffffffff

Linker script and memory map

LOAD {OBJ}main.cpp.o

.text           0x10000000      0x200
 *(.vectors)
 .vectors       0x10000000       0x40 {SDK}src/rp2_common/pico_crt0/crt0.S.o
                0x10000000                __vectors
 .text.main     0x10000040       0x10 {OBJ}main.cpp.o
                0x10000040                main
 .text._Z19Paint_DrawRectanglettttt9DOT_PIXEL9DRAW_FILL
                0x10000050       0x80 {OBJ}lib/GUI/GUI_Paint.cpp.o
                0x10000050                _Z19Paint_DrawRectanglettttt9DOT_PIXEL9DRAW_FILL
 *fill*         0x100000d0        0x8 
 .text.tud_task_ext
                0x100000d8       0x60 {SDK}lib/tinyusb/src/device/usbd.c.o
 .text          0x10000138       0x48 /usr/lib/arm-none-eabi/newlib/libc_nano.a(libc_a-memset.o)
 *fill*         0x10000180       0x80 

.rodata         0x10000200      0x130
 .rodata.Font16_Table
                0x10000200      0x100 {OBJ}lib/Fonts/font16.cpp.o
 .rodata.gImage_12
                0x10000300       0x20 {OBJ}examples/ImageData.cpp.o
 .rodata.kKeys  0x10000320       0x10 {OBJ}examples/LCD_1in3_test.cpp.o

.ram_vector_table
                0x20000000       0x40
 .ram_vector_table
                0x20000000       0x40 {SDK}src/rp2_common/pico_crt0/crt0.S.o

.data           0x20000040       0x14 load address 0x10000330
 .data.Font16   0x20000040        0x8 {OBJ}lib/Fonts/font16.cpp.o
 .time_critical.spi_write_blocking
                0x20000048        0xc {SDK}src/rp2_common/hardware_spi/spi.c.o

.bss            0x20000054       0x24 load address 0x10000344
 .bss.Paint     0x20000054       0x18 {OBJ}lib/GUI/GUI_Paint.cpp.o
 *(COMMON)
 COMMON         0x2000006c        0xc {SDK}src/rp2_common/pico_stdio/stdio.c.o

.heap           0x20000078      0x800 load address 0x10000344
                0x20000078                        __end__ = .

.stack_dummy    0x20081000      0x800
 *(.stack*)
 .stack         0x20081000      0x800 {SDK}src/rp2_common/pico_crt0/crt0.S.o

.debug_info     0x00000000      0x999
 .debug_info    0x00000000      0x999 {OBJ}main.cpp.o
"""

ELF_SECTIONS = [
    (".text", SHT_PROGBITS, SHF_ALLOC | SHF_EXEC),
    (".rodata", SHT_PROGBITS, SHF_ALLOC),
    (".ram_vector_table", SHT_NOBITS, SHF_ALLOC | SHF_WRITE),
    (".data", SHT_PROGBITS, SHF_ALLOC | SHF_EXEC),
    (".bss", SHT_NOBITS, SHF_ALLOC | SHF_WRITE),
    (".heap", SHT_NOBITS, SHF_ALLOC),
    (".stack_dummy", SHT_NOBITS, SHF_ALLOC),
    (".debug_info", SHT_PROGBITS, 0),
]


class PartOfTest(unittest.TestCase):
    CASES = [
        ("entry", OBJ + "main.cpp.o", "own"),
        ("demo", OBJ + "examples/LCD_1in3_test.cpp.o", "own"),
        ("driver", OBJ + "lib/LCD/LCD_1in3.cpp.o", "own"),
        ("font", OBJ + "lib/Fonts/font20.cpp.o", "fonts"),
        ("pictures", OBJ + "examples/ImageData.cpp.o", "pictures"),
        ("sdk_source", SDK + "src/rp2_common/hardware_spi/spi.c.o", "sdk"),
        # The SDK's TinyUSB sits under a lib/ of its own: not the firmware's lib/.
        ("sdk_lib_folder_is_not_ours", SDK + "lib/tinyusb/src/tusb.c.o", "sdk"),
        ("c_library_member", "/usr/lib/arm-none-eabi/newlib/libc_nano.a(libc_a-memset.o)", "sdk"),
        ("runtime_start_file", "/usr/lib/gcc/arm-none-eabi/12.2.1/thumb/crti.o", "sdk"),
    ]

    def test_parts(self):
        for name, obj, part in self.CASES:
            with self.subTest(name):
                self.assertEqual(footprint.part_of(obj), part)


class MeasureTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.elf = Path(self.dir.name) / "demo.elf"
        write_elf(self.elf, ELF_SECTIONS)
        Path(str(self.elf) + ".map").write_text(MAP)

    def tearDown(self):
        self.dir.cleanup()

    def test_bytes_go_to_their_parts(self):
        sizes, heap_room, _ = footprint.measure(str(self.elf), str(self.elf) + ".map")
        # Flash: code, constants and .data's load image; RAM: vector table, .data, .bss.
        self.assertEqual(sizes["own"], [0x10 + 0x80 + 0x10, 0x18])
        self.assertEqual(sizes["fonts"], [0x100 + 0x8, 0x8])
        self.assertEqual(sizes["pictures"], [0x20, 0])
        # The SDK's files, the C library, and the padding, so that every part adds up.
        self.assertEqual(sizes["sdk"], [0x40 + 0x60 + 0x48 + 0x8 + 0x80 + 0xC, 0x40 + 0xC + 0xC])
        self.assertEqual(sum(f for f, _ in sizes.values()), 0x200 + 0x130 + 0x14)
        self.assertEqual(sum(r for _, r in sizes.values()), 0x40 + 0x14 + 0x24)
        self.assertEqual(heap_room, 0x20080000 - 0x20000078)

    def test_unreadable_inputs_are_input_errors(self):
        cases = [
            ("no_elf", Path(self.dir.name) / "missing.elf", str(self.elf) + ".map"),
            ("no_map", self.elf, Path(self.dir.name) / "missing.map"),
            ("map_is_not_a_map", self.elf, self.elf),
        ]
        for name, elf, lmap in cases:
            with self.subTest(name):
                with self.assertRaises(footprint.InputError):
                    footprint.measure(str(elf), str(lmap))
        not_elf = Path(self.dir.name) / "text.elf"
        not_elf.write_text("not an ELF file")
        with self.assertRaises(footprint.InputError):
            footprint.measure(str(not_elf), str(self.elf) + ".map")


class BudgetTest(unittest.TestCase):
    BUDGET = {"flash": 1000, "ram": 100}
    CASES = [
        ("at_budget", (1000, 100), True),
        ("ten_percent_over_flash", (1100, 100), True),
        ("past_ten_percent_flash", (1101, 100), False),
        ("ten_percent_over_ram", (1000, 110), True),
        ("past_ten_percent_ram", (1000, 111), False),
        ("smaller", (10, 1), True),
    ]

    def test_limit(self):
        for name, own, ok in self.CASES:
            with self.subTest(name):
                _, passed = footprint.check_budget(own, self.BUDGET)
                self.assertEqual(passed, ok)

    def test_budget_file(self):
        cases = [
            ("comments_and_blank_lines", "# why\n\nflash 12\nram 3  # note\n", {"flash": 12, "ram": 3}),
            ("missing_ram", "flash 12\n", None),
            ("not_a_number", "flash 12\nram lots\n", None),
            ("unknown_key", "flash 12\nram 3\nrom 4\n", None),
        ]
        with tempfile.TemporaryDirectory() as d:
            path = Path(d) / "budget.txt"
            for name, text, expected in cases:
                with self.subTest(name):
                    path.write_text(text)
                    if expected is None:
                        with self.assertRaises(footprint.InputError):
                            footprint.read_budget(path)
                    else:
                        self.assertEqual(footprint.read_budget(path), expected)


if __name__ == "__main__":
    unittest.main()
