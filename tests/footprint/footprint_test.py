"""The footprint script on a small ELF and map written here: who gets which bytes, what counts
as flash and as RAM, and where the budget check draws its line."""

import contextlib
import io
import random
import struct
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "footprint"))
import footprint  # noqa: E402

SHT_PROGBITS, SHT_NOBITS, SHT_STRTAB = 1, 8, 3
SHT_ARM_ATTRIBUTES = 0x70000003
EM_ARM, EM_RISCV = 40, 243
SHF_WRITE, SHF_ALLOC, SHF_EXEC = 0x1, 0x2, 0x4

OBJ = "CMakeFiles/lcd_1in3_demo.dir/"
SDK = OBJ + "work/shared/pico/pico-sdk/"


def arm_attributes(cpu_arch, cpu_name="8-M.MAIN"):
    """An .ARM.attributes section as GNU as writes one: the CPU's name, its architecture and a
    few attributes around them."""
    def uleb(v):
        out = b""
        while True:
            byte, v = v & 0x7F, v >> 7
            out += bytes([byte | (0x80 if v else 0)])
            if not v:
                return out
    body = b"\x05" + cpu_name.encode() + b"\0" + b"\x06" + uleb(cpu_arch) + b"\x07\x4d"
    body += b"\x09" + uleb(2) + b"\x22" + uleb(1) + b"\x2c" + uleb(1)
    file_attributes = b"\x01" + struct.pack("<I", 5 + len(body)) + body
    vendor = b"aeabi\0" + file_attributes
    return b"A" + struct.pack("<I", 4 + len(vendor)) + vendor


def elf_bytes(sections, machine=EM_ARM, attributes=None):
    """A 32-bit little-endian ELF with section headers only: [(name, type, flags)], and an
    .ARM.attributes section when given its contents."""
    sections = list(sections)
    if attributes is not None:
        sections.append((".ARM.attributes", SHT_ARM_ATTRIBUTES, 0))
    names = b"\0"
    offsets = []
    for name, _, _ in sections + [(".shstrtab", 0, 0)]:
        offsets.append(len(names))
        names += name.encode() + b"\0"
    blob = attributes or b""
    shoff = 52 + len(names) + len(blob)
    header = b"\x7fELF\x01\x01\x01" + bytes(9)
    header += struct.pack("<HHIIIIIHHHHHH", 2, machine, 1, 0, 0, shoff, 0x5000200, 52, 0, 0, 40,
                          len(sections) + 2, len(sections) + 1)
    table = bytes(40)  # the null section
    for (name, sh_type, flags), off in zip(sections, offsets):
        place = (52 + len(names), len(blob)) if sh_type == SHT_ARM_ATTRIBUTES else (0, 0)
        table += struct.pack("<IIIIIIIIII", off, sh_type, flags, 0, *place, 0, 0, 4, 0)
    table += struct.pack("<IIIIIIIIII", offsets[-1], SHT_STRTAB, 0, 0, 52, len(names), 0, 0, 1, 0)
    return header + names + blob + table


def write_elf(path, sections, machine=EM_ARM, attributes=None):
    Path(path).write_bytes(elf_bytes(sections, machine, attributes))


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

    # Any firmware, not only the demo: its own sources are its own whatever they are called,
    # wherever the SDK sits, and the project's archives count as their objects would.
    OTHER = "CMakeFiles/starter.dir/"
    OTHER_SDK = "home/me/pico/sdk-2.2/"
    OTHER_CASES = [
        ("app_source", OTHER + "app.cpp.o", "own"),
        ("app_subfolder", OTHER + "src/ui/menu.c.o", "own"),
        ("installed_library_source", OTHER + "usr/local/share/LcdBoard/lib/GUI/GUI_Paint.cpp.o",
         "own"),
        ("installed_font", OTHER + "usr/local/share/LcdBoard/lib/Fonts/font16.cpp.o", "fonts"),
        ("pictures_elsewhere", OTHER + "assets/ImageData.cpp.o", "pictures"),
        ("sdk_elsewhere", OTHER + OTHER_SDK + "src/rp2_common/hardware_spi/spi.c.o", "sdk"),
        ("sdk_tinyusb", OTHER + OTHER_SDK + "lib/tinyusb/src/tusb.c.o", "sdk"),
        ("generated_boot_stage", OTHER + "bs2_default_padded_checksummed.S.o", "sdk"),
        ("project_archive", "lib/GUI/liblcd_paint.a(GUI_Paint.cpp.o)", "own"),
        ("project_font_archive", "lib/Fonts/liblcd_fonts.a(font20.cpp.o)", "fonts"),
        ("toolchain_archive", "/usr/lib/gcc/arm-none-eabi/12.2.1/thumb/libgcc.a(_udivsi3.o)",
         "sdk"),
    ]

    def test_any_firmware(self):
        objects = [obj for _, obj, _ in self.OTHER_CASES]
        objects.append(self.OTHER + self.OTHER_SDK + "src/rp2_common/pico_crt0/crt0.S.o")
        sdk = footprint.sdk_root(objects)
        self.assertEqual(sdk, self.OTHER_SDK)
        for name, obj, part in self.OTHER_CASES:
            with self.subTest(name):
                self.assertEqual(footprint.part_of(obj, sdk), part)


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


class TableTest(unittest.TestCase):
    REGIONS = {"FLASH": (0x10000000, 4 << 20), "RAM": (0x20000000, 512 << 10)}

    def test_lists_only_the_parts_the_firmware_has(self):
        cases = [
            ("demo", {"own": [10, 1], "fonts": [5, 0], "pictures": [7, 0], "sdk": [9, 2]},
             "| total | 31 | 3 |", ["fonts", "picture arrays"], []),
            ("app without pictures or fonts",
             {"own": [10, 1], "fonts": [0, 0], "pictures": [0, 0], "sdk": [9, 2]},
             "| total | 19 | 3 |", [], ["fonts", "picture arrays"]),
        ]
        for name, sizes, total, shown, absent in cases:
            with self.subTest(name):
                text = footprint.table(sizes, 1000, self.REGIONS, "pico2")
                self.assertIn("firmware's own code and data", text)
                self.assertIn(total, text)
                for row in shown:
                    self.assertIn(row, text)
                for row in absent:
                    self.assertNotIn(row, text)
                self.assertIn("1,000 bytes of RAM for the heap.", text)


class ChipTest(unittest.TestCase):
    """The chip is read from the ELF: its machine, and for Arm the architecture its attributes
    name. An ELF that does not say gets no chip, never a guess."""

    CASES = [
        ("rp2350_arm", EM_ARM, arm_attributes(17), "RP2350, Cortex-M33"),
        ("rp2040", EM_ARM, arm_attributes(12, "6S-M"), "RP2040, Cortex-M0+"),
        ("rp2040_v6m", EM_ARM, arm_attributes(11, "6-M"), "RP2040, Cortex-M0+"),
        ("rp2350_riscv", EM_RISCV, None, "RP2350, Hazard3 RISC-V"),
        ("other_arm", EM_ARM, arm_attributes(10, "7E-M"), None),
        ("no_attributes", EM_ARM, None, None),
        ("not_aeabi", EM_ARM, b"A" + struct.pack("<I", 10) + b"gnu\0\x01\x00", None),
        ("cut_short", EM_ARM, arm_attributes(17)[:9], None),
        ("wrong_format", EM_ARM, b"B" + arm_attributes(17)[1:], None),
    ]

    def test_chip(self):
        with tempfile.TemporaryDirectory() as d:
            path = Path(d) / "fw.elf"
            for name, machine, attributes, chip in self.CASES:
                with self.subTest(name):
                    write_elf(path, ELF_SECTIONS, machine, attributes)
                    self.assertEqual(footprint.Elf(path).chip, chip)

    def test_heading(self):
        cases = [
            ("board_and_chip", "pico2", "RP2350, Cortex-M33", "pico2 (RP2350, Cortex-M33)"),
            ("chip_only", None, "RP2040, Cortex-M0+", "RP2040, Cortex-M0+"),
            ("board_only", "pico2", None, "pico2"),
            ("neither", None, None, "unknown chip"),
        ]
        for name, board, chip, text in cases:
            with self.subTest(name):
                self.assertEqual(footprint.heading(board, chip), text)


class DamagedElfTest(unittest.TestCase):
    """A truncated or corrupted ELF is one line on standard error and exit status 2 (1 means over
    budget), never a traceback."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.elf = Path(self.dir.name) / "demo.elf"
        self.good = elf_bytes(ELF_SECTIONS, EM_ARM, arm_attributes(17))
        self.map = Path(self.dir.name) / "demo.map"
        self.map.write_text(MAP)

    def tearDown(self):
        self.dir.cleanup()

    def run_on(self, data):
        self.elf.write_bytes(data)
        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            status = footprint.main([str(self.elf), "--map", str(self.map)])
        return status, out.getvalue(), err.getvalue()

    def assert_refused(self, status, err, what):
        self.assertEqual(status, 2, what)
        self.assertTrue(err.startswith("footprint: ") and err.endswith("\n"), (what, err))
        self.assertEqual(err.count("\n"), 1, (what, err))

    def test_the_whole_file_is_read(self):
        status, out, err = self.run_on(self.good)
        self.assertEqual((status, err), (0, ""))
        self.assertTrue(out.startswith("| RP2350, Cortex-M33 |"), out)

    def test_every_truncation(self):
        # The section headers sit at the end: every shorter file lacks some of them.
        for length in range(len(self.good)):
            status, _, err = self.run_on(self.good[:length])
            self.assert_refused(status, err, f"cut at {length}")

    def test_mutations(self):
        rng = random.Random(1500)
        refused = 0
        for round_ in range(1500):
            data = bytearray(self.good)
            for _ in range(rng.randint(1, 4)):
                at = rng.randrange(len(data))
                data[at] = rng.choice([0, 0xFF, rng.randrange(256), data[at] ^ (1 << rng.randrange(8))])
            status, _, err = self.run_on(bytes(data))
            if status == 0:
                self.assertEqual(err, "", f"round {round_}")
            else:
                self.assert_refused(status, err, f"round {round_}")
                refused += 1
        # Changed headers must be caught, not only changed names.
        self.assertGreater(refused, 100)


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
