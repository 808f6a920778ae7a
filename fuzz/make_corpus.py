#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Each seed follows the input layout described at the top of its target's
source. Run from anywhere; existing seeds of the same name are overwritten.
"""
import pathlib
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def f32(x):
    return struct.pack("<f", x)


def write(target, name, data):
    d = CORPUS / target
    d.mkdir(parents=True, exist_ok=True)
    (d / name).write_bytes(data)


# fuzz_free_input: mode, variables, chunk seed, longest chunk - 1, fault, stdin bytes.
PIPE, SHARED, TERMINAL, FILE = 0, 1, 2, 3
PROMPT, LINES, UNIT_ONE = 8, 16, 0x80


def statements(n):
    return (n - 1) << 5


READ_INTERRUPTED, READ_FAILS, WRITE_INTERRUPTED = 1, 2, 3


def free_input(name, mode, variables, text, seed=0, longest=131, fault=0, nth=1):
    fault_byte = fault | (nth - 1) << 2 if fault else 0
    write("fuzz_free_input", name, bytes([mode, variables, seed, longest, fault_byte]) + text)


free_input("pipe_three", PIPE, 3, b"1 2 3\n4,5,6\n", longest=7)
free_input("terminal_matrix", SHARED | PROMPT | LINES, 16,
           b"1 2 3 4\n5 6 7 8\n9 10 11 12\n13 14 15 16\n")
free_input("nulls_and_counts", TERMINAL | LINES | statements(3), 3,
           b"1,,3\n,2,3\n3*2.5\n2*,7\n1 /\n1* 5 6\n")
free_input("based_counts", PIPE | statements(2), 4, b"16#A*1 8#7*2\n2#11*4, 1*3*4\n")
free_input("quoted", PIPE, 3, b"'' () 'it''s'\n(1,2)\n", longest=3)
free_input("number_forms", PIPE | LINES, 12,
           b"1.5E3 1.5d3 1.5+3 1.5-3 -.5 . + E5 3.40282346E38 1E-40 -1E-60 0.1\n")
free_input("errors", PIPE | statements(4), 1, b"1.2.3\n..\n1E39\n2*3*4\n")
free_input("ctrl_z_file", FILE | statements(2), 3, b"1 2 3\x1a\x1a")
free_input("ctrl_z_line", TERMINAL | LINES, 2, b"1 2\x1a\r\n")
free_input("long_terminal_line", SHARED, 1, b"1" * 140)
free_input("long_pipe_line", PIPE, 3, b" " * 200 + b"1 2 3\r\n", longest=60)
free_input("file_name_prompt", UNIT_ONE | SHARED | LINES, 3, b"out.dat\n1 2 3\n")
free_input("read_interrupted", PIPE | statements(2), 2, b"1 2\n3 4\n", longest=2,
           fault=READ_INTERRUPTED, nth=2)
free_input("read_fails", TERMINAL | LINES, 2, b"1\n2\n", fault=READ_FAILS, nth=2)
free_input("write_interrupted", SHARED | PROMPT | LINES | statements(2), 1, b"1\n2\n",
           fault=WRITE_INTERRUPTED, nth=2)
free_input("too_long_value", PIPE, 1, b"0" * 100 + b"1\n" + b"0" * 99 + b"1\n")

# fuzz_scan_real: the whole input is the text.
for i, text in enumerate([
        b"0.1", b"3.40282346E38", b"3.4028235E38", b"-3.4028235E38", b"1.5+3", b"1.5d-3",
        b"-1E-60", b"1E-40", b"123456789012345678901234", b"0" * 99 + b"7", b"..", b"1.2.3",
        b"1.5E", b".5e+", b"16#FF", b"-2147483648", b"2147483648", b"2#101", b"36#zz",
        b"#1", b"0#ffffffff", b"8#1#1", b"37#1", b"4294967296", b"1e99999999999",
        b"2.4703282292062327e-324", b"1.797693134862315807e308"]):
    write("fuzz_scan_real", "text_%02d" % i, text)

# fuzz_edit_output: mode, list items, then per statement a count and items.
CONSOLE, CONSOLE_TERMINAL, FILE_UNIT, NUL_UNIT = 0, 1, 2, 3
REAL_FIELDS, INTEGER_FIELDS = 1 << 2, 2 << 2
REAL_ITEMS, INTEGER_ITEMS = 1 << 4, 2 << 4


def edit_statements(n):
    return (n - 1) << 6


def text(t):
    return bytes([0, len(t) - 1]) + t


def skip(n):
    return bytes([1, n - 1])


def record_end():
    return bytes([2])


def group(n):
    return bytes([3, n - 1])


def group_end():
    return bytes([4])


def real_field(w, d):
    return bytes([5, w - 1, d, 1])


def integer_field(w):
    return bytes([7, w - 1])


END = bytes([8])


def reals(values):
    return bytes([len(values)]) + b"".join(f32(v) for v in values)


def integers(values):
    return bytes([len(values)]) + b"".join(u32(v) for v in values)


def mixed(items):
    out = bytes([len(items)])
    for v in items:
        out += bytes([1]) + f32(v) if isinstance(v, float) else bytes([0]) + u32(v)
    return out


ECHO = (record_end() + record_end() + skip(12) + text(b"ECHO") + record_end() + group(4) +
        group(4) + skip(2) + real_field(10, 3) + group_end() + record_end() + group_end() + END)
write("fuzz_edit_output", "echo_console", bytes([CONSOLE | REAL_FIELDS | REAL_ITEMS]) + ECHO +
      reals([i * 1.25 - 7 for i in range(20)]))
write("fuzz_edit_output", "echo_file_two_statements",
      bytes([FILE_UNIT | REAL_FIELDS | REAL_ITEMS | edit_statements(2)]) + ECHO +
      reals([0.5, -0.0006, 9.9996, 99.996, -2.0e5, 1410065408.0]) + reals([731.161499] * 16))
write("fuzz_edit_output", "minimum_report",
      bytes([CONSOLE_TERMINAL | edit_statements(2)]) + record_end() + skip(1) + text(b"MIN") +
      real_field(10, 3) + skip(3) + integer_field(2) + skip(2) + integer_field(2) + END +
      mixed([0.25, 3, 4]) + mixed([0.25, 3.0, 4]))
write("fuzz_edit_output", "integers_nul", bytes([NUL_UNIT | INTEGER_FIELDS | INTEGER_ITEMS]) +
      group(3) + skip(1) + integer_field(5) + group_end() + record_end() + END +
      integers([0, -999, 100000, -10000, 2**31 - 1, -2**31, 7]))
write("fuzz_edit_output", "no_value_field", bytes([FILE_UNIT]) + text(b"title") + skip(4) + END +
      mixed([1.0]))
write("fuzz_edit_output", "non_finite", bytes([CONSOLE | REAL_FIELDS | REAL_ITEMS]) + skip(1) +
      real_field(3, 0) + real_field(8, 2) + real_field(5, 0) + END +
      bytes([6]) + u32(0x7F800000) + u32(0xFFC00000) + u32(0x7FC00001) + u32(0x00000001) +
      u32(0x3F7FFFFF) + u32(0x7F7FFFFF))

# fuzz_free_output: mode, then operations.
FO_CONSOLE, FO_TERMINAL, FO_FILE, FO_BOTH = 0, 1, 2, 3
PARTIAL, INTERRUPTED, NOTHING_TAKEN, NO_SPACE, DENIED, IO_ERROR = (k << 3 for k in range(1, 7))


def fo_text(t):
    return bytes([0, len(t)]) + t


def fo_real(x):
    return bytes([2]) + f32(x)


def fo_bits(b):
    return bytes([2]) + u32(b)


def fo_integer(v):
    return bytes([4]) + u32(v)


NEXT = bytes([5])

row = fo_text(b" ") + fo_real(1.5) + fo_text(b"   ") + fo_real(-2.25) + fo_text(b"    ") + \
    fo_real(0.0001234) + fo_text(b"   ")
write("fuzz_free_output", "table_rows_file", bytes([FO_FILE]) + fo_text(b"x   y   u") + NEXT +
      row + NEXT + row)
write("fuzz_free_output", "prompt_console", bytes([FO_TERMINAL]) + fo_text(b"xn,xk,hx?"))
write("fuzz_free_output", "line_breaks", bytes([FO_BOTH]) + b"".join(fo_real(i * 3.75e5)
                                                                     for i in range(7)) +
      NEXT + fo_text(b"t" * 79) + fo_text(b"a" * 100) + NEXT +
      b"".join(fo_integer(v) for v in [0, -1, 2**31 - 1, -2**31, 42, 7, 8, 9]))
write("fuzz_free_output", "non_finite", bytes([FO_FILE | 4]) + b"".join(fo_bits(b) for b in [
    0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00000, 0x00000001, 0x80000000, 0x7F7FFFFF,
    0x4B18967F, 0x497423FF, 0x3F7FFFFF]) + bytes([6, 3, 7, 5]))
write("fuzz_free_output", "partial_write_file", bytes([FO_FILE | PARTIAL, 0]) + row + NEXT + row)
write("fuzz_free_output", "interrupted_console", bytes([FO_TERMINAL | INTERRUPTED, 1]) + row +
      NEXT + fo_text(b"next"))
write("fuzz_free_output", "disk_full_at_close", bytes([FO_FILE | NO_SPACE, 0]) + row)
write("fuzz_free_output", "console_denied", bytes([FO_BOTH | DENIED, 1]) + row + NEXT + row + NEXT +
      row)
write("fuzz_free_output", "empty_statements", bytes([FO_CONSOLE]) + NEXT + NEXT +
      fo_text(b"") + NEXT + fo_text(b"\r\n0+1"))
