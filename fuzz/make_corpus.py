#!/usr/bin/env python3
# Writes the seed corpora of the fuzz targets into fuzz/corpus/NAME, every input made up here:
# resource libraries, driver resources, texts, terminal byte streams and field edits.
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def library(entries, count=None, signature=b"QUORRSRC", tail=b""):
    header = signature + bytes((i * 3) % 256 for i in range(8, 73))
    header += struct.pack("<H", len(entries) if count is None else count)
    body = b"".join(t + struct.pack("<IH", i, len(d)) + d for t, i, d in entries)
    return header + body + tail


def data(size, first=1):
    return bytes((first + i) % 256 for i in range(size))


# The library target: two control bytes (which file call fails, and how), then a library.

MIXED = [(b"TEXT", 3, data(12)), (b"PDRV", 7, data(5, 50)), (b"GRAF", 255, data(30, 90)),
         (b"PDRV", 0, b""), (b"GRAF", 9, data(7, 200))]

LIBRARY_SEEDS = {
    "empty": (0, 0, library([])),
    "mixed": (0, 1, library(MIXED)),
    "mixed-fail-read": (9, 1, library(MIXED)),
    "mixed-fail-write": (21, 2, library(MIXED)),
    "duplicates": (1, 0, library([(b"GRAF", 255, data(4)), (b"GRAF", 255, data(6, 9))])),
    "lying-count": (2, 0, library(MIXED[:2], count=3)),
    "past-the-end": (0, 0, library(MIXED[:3])[:-10]),
    "leftovers": (5, 1, library(MIXED[:2], tail=library(MIXED[2:])[75:])),
    "large-entry": (0, 2, library([(b"GRAF", 1, data(2000)), (b"TEXT", 2, data(300))])),
    "short-header": (0, 0, library([])[:74]),
    "wrong-case": (0, 0, library(MIXED, signature=b"QUORRSRc")),
    "full-count": (0, 0, library([(b"TEXT", 1, b"")], count=65535)),
}


# The text overrides target: the bytes of a PTMINSTL.RES.

def text(slot, body, type_=b"TEXT"):
    return (type_, slot, body)


def z(s):
    return s.encode("cp437") + b"\0"


LABEL_SLOTS = list(range(10, 23)) + [31] + list(range(36, 43))
WORD_SLOTS = [25, 26, 27, 28, 29, 30, 32, 33, 34, 35]
FORMAT_SLOTS = [0, 1, 4, 5, 6, 43, 44, 45, 46]

TEXT_SEEDS = {
    "none": library([]),
    "german": library([
        text(3, z("Abgebrochen")), text(6, z("Fehler beim Öffnen von %s.\r\n")),
        text(7, b"   \x17 " + z("wählt,")[:-1] + b" \x11\xc4\xd9 " + z("ändert, ")),
        text(8, z("F9 bricht ab, F10 sichert")),
        text(10, z("         Standarddrucker:")), text(16, z("   Signal nach Abschluß:")),
        text(25, z(" NEIN ")), text(26, z(" JA   ")), text(47, z("Bitte warten...")),
        text(43, z("Schreibfehler in %s")),
    ]),
    "longest-labels-and-words": library(
        [text(n, b"L" * 40 + b"|\0") for n in LABEL_SLOTS] +
        [text(n, b"W" * 40 + b"|\0") for n in WORD_SLOTS] +
        [text(7, b"7" * 41 + b"\0"), text(8, b"8" * 41 + b"\0")]),
    "no-terminators": library([text(n, bytes([65 + n % 26]) * 42) for n in range(48)]),
    "conversions": library([text(n, z("%s %s %% %d %n %-30.30s %")) for n in FORMAT_SLOTS] +
                           [text(n, z("100% %s")) for n in LABEL_SLOTS[:4] + WORD_SLOTS[:4]]),
    "control-bytes": library([
        text(3, b"\x1b[2J\x1b]0;x\x07\0"), text(0, b"%s\x7f\xff\x00"), text(7, b"\r\n\b\a\x1b\0"),
        text(26, b"\x08\x08\x08\0"), text(1, bytes(range(1, 32)) + b"\0"),
    ]),
    "passed-over": library([
        text(3, z("Halt"), b"text"), text(48, z("x")), text(0x10003, z("y")),
        text(5, b"x" * 43), text(6, b""), (b"GRAF", 3, z("Grafik")),
    ]),
    "cut-short": library([text(10, z("Drucker:")), text(11, z("Anschluss:"))])[:-4],
    "twice-the-same-slot": library([text(3, z("Abgebrochen!")), text(3, z("Halt"))]),
    "lying-count": library([text(3, z("Halt"))], count=9),
    "not-a-library": data(100, 7),
}


# The catalog target: kind and failure bytes, the length of the driver library, the driver
# library, then PTM.RES.

SVGA = ("GRAF", b"QUORDRV2", 119, 94)
PRINTER = ("PDRV", b"QUORPRDR", 69, 45)


def driver(kind, name, rest=b"\x90" * 20, signature=None):
    _, sig, header_length, name_offset = kind
    header = bytearray(data(header_length, 40))
    name_bytes = name.encode("cp437") + b"\0"
    header[name_offset:name_offset + len(name_bytes)] = name_bytes[:header_length - name_offset]
    return (signature or sig) + bytes(header) + rest


def catalog_input(kind, drivers, main, fail_file=0, fault=0, fail_alloc=0):
    flags = (1 if kind is PRINTER else 0) | (fault << 1)
    return bytes([flags, fail_file, fail_alloc]) + struct.pack("<H", len(drivers)) + drivers + main


def kind_entries(kind, named):
    return [(kind[0].encode(), i, driver(kind, n)) for i, n in named]


SVGA_LIB = library(kind_entries(SVGA, [(3, "Alpha VGA 1024"), (7, "Beta Chrome 2"),
                                       (8, "Gamma Board")]))
PRINTER_LIB = library(kind_entries(PRINTER, [(1, "Daisy 24"), (2, "Inkwell Color"),
                                             (5, "Plotter X")]))

CATALOG_SEEDS = {
    "svga-installed": catalog_input(SVGA, SVGA_LIB, library(
        [(b"PDRV", 0, driver(PRINTER, "Daisy 24")), (b"GRAF", 255, driver(SVGA, "BETA chrome 2"))])),
    "svga-none-installed": catalog_input(SVGA, SVGA_LIB, library([(b"GRAF", 254, driver(SVGA, "Alpha VGA 1024"))])),
    "printer-first-is-installed": catalog_input(PRINTER, PRINTER_LIB, library(
        [(b"PDRV", 9, driver(PRINTER, "plotter x")), (b"PDRV", 0, driver(PRINTER, "Daisy 24"))])),
    "printer-installed-none": catalog_input(PRINTER, PRINTER_LIB, library([(b"PDRV", 0, driver(PRINTER, "NONE"))])),
    "wrong-kind-and-signature": catalog_input(SVGA, library(
        [(b"GRAF", 1, driver(SVGA, "Cross", signature=b"QUORPRDR")),
         (b"PDRV", 2, driver(SVGA, "Other type")), (b"graf", 3, driver(SVGA, "lower type")),
         (b"GRAF", 4, driver(SVGA, "Good one"))]), library([])),
    "short-resources": catalog_input(PRINTER, library(
        [(b"PDRV", 1, b"QUORPRDR"), (b"PDRV", 2, b"QUOR"), (b"PDRV", 3, driver(PRINTER, "x")[:76]),
         (b"PDRV", 4, driver(PRINTER, "Fits", rest=b""))]), library([(b"PDRV", 0, b"QUORPRDR")])),
    "name-without-zero": catalog_input(SVGA, library(
        [(b"GRAF", 1, driver(SVGA, "N" * 30)), (b"GRAF", 2, driver(SVGA, "N" * 24))]),
        library([(b"GRAF", 255, driver(SVGA, "N" * 24))])),
    "names-equal-but-case": catalog_input(SVGA, library(
        kind_entries(SVGA, [(1, "twin"), (2, "TWIN"), (3, "Twin")])),
        library([(b"GRAF", 255, driver(SVGA, "tWIN"))])),
    "cut-short": catalog_input(PRINTER, PRINTER_LIB[:-30], library([])),
    "zero-count": catalog_input(SVGA, library(kind_entries(SVGA, [(1, "Hidden")]), count=0), library([])),
    "no-memory-for-entries": catalog_input(SVGA, SVGA_LIB, library([]), fail_alloc=1),
    "no-memory-for-a-driver": catalog_input(PRINTER, PRINTER_LIB, library([]), fail_alloc=3),
    "read-fails": catalog_input(SVGA, SVGA_LIB, library([(b"GRAF", 255, driver(SVGA, "Gamma Board"))]),
                                fail_file=7, fault=1),
    "no-ptm-res": catalog_input(SVGA, SVGA_LIB, b"QUORRSRC"),
}


# The key decoder target: the terminal type (index into the target's list), then the bytes
# the terminal sent.

XTERM, SCREEN, LINUX, RXVT, VT220, TMUX, VT100, ANSI = range(8)


def u(s):
    return s.encode("utf-8")


KEY_SEEDS = {
    "xterm-function-keys": (XTERM, b"\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~"
                                   b"\x1b[20~\x1b[21~\x1b[23~\x1b[24~"),
    "xterm-cursor-keys": (XTERM, b"\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOD\x1b[H\x1b[F\x1bOH\x1bOF"
                                 b"\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[1;5A\x1b[3;2~"),
    "variants": (SCREEN, b"\x1b[1~\x1b[4~\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1bOP\x1bOS"),
    "linux-console": (LINUX, b"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E\x1b[17~\x1b[1~\x1b[4~\x1b[G"),
    "rxvt": (RXVT, b"\x1b[11~\x1b[7~\x1b[8~\x1b[2~\x1b[3~\x1bOa\x1b[a"),
    "vt220": (VT220, b"\x1bOP\x1b[17~\x1b[1~\x1b[4~\x1b[A\x1bOM"),
    "tmux": (TMUX, b"\x1bOP\x1b[21~\x1b[1~\x1b[4~\x1b[A\x1b[3~"),
    "vt100-function-keys": (VT100, b"\x1bOP\x1b[11~\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~"
                                   b"\x1b[21~\x1bOt\x1bOw\x1bOx\x1b[H\x1b[F"),
    "alt-digits": (XTERM, b"\x1b1\x1b9\x1b0\x1bx\x1b\x1b1\x1b"),
    "control-bytes": (XTERM, bytes(range(0, 32)) + b"\x7f\r\n\t"),
    "glyphs-of-control-codes": (XTERM, u("\u263a\u2190\u266a\u25d8\u25cb\u25bc\u2302") + b"a"),
    "code-page-characters": (SCREEN, u("\u00e9\u00fc\u2500\u2518\u00a0\u03c0\u00bd") + b"~ Az"),
    "no-code-page-byte": (XTERM, u("\u20ac\U0001f600\u0085") + b"\xc3\xa9"),
    "malformed-utf8": (XTERM, b"\xc3\x28\xe2\x82\xf0\x9f\x98\xff\xfe\x80abc"),
    "cut-short-sequences": (XTERM, b"a\x1b[1;5\x1b[\x1bO\x1b[2"),
    "lone-esc-at-end": (LINUX, b"x\x1b"),
    "vt100-editing-keys": (VT100, b"a\x1b[2~b\x1b[3~c\x1b[5~d\x1b[6~e\x1b[23~f\x1b[24~g"),
    "ansi-keys": (ANSI, b"\x1b[H\x1b[L\x1b[1~\x1b[4~\x1b[3~\x1bOP\x1b[15~\x1b[24~\x1b[A"),
    "modified-keys": (VT100, b"\x1b[1;5D\x1b[1;2R\x1b[3;5~\x1b[24;2~\x1b[1;16H\x1b[6;3~x"),
    "xterm-modified-keys": (XTERM, b"\x1b[1;5D\x1b[1;2R\x1b[3;5~\x1b[1;5Xy"),
    "unknown-sequences": (ANSI, b"\x1b[99~a\x1b[?1;2cb\x1b[200~c\x1b[ qd\x1bO2Pe\x1b[1 ;2~f"
                                b"\x1b[<0;10;5Mg\x1b[I\x1b[O\x1b[Z"),
    "xterm-mouse-report": (XTERM, b"\x1b[<0;10;5Ma\x1b[<35;1;1m"),
    "x10-mouse-report": (XTERM, b"\x1b[M !!a\x1b[M`p:b\x1b[M#5+\x1b[M"),
    "x10-mouse-report-linux": (LINUX, b"\x1b[M !!a\x1b[Ma\x1b[M#5+"),
    "broken-sequences": (VT100, b"\x1b[1\r\x1b[2\x1b[3~\x1b[5\xc3\xa9\x1bO\x7f\x1b[12;"),
}


# The field editor target: max_len (signed byte), column, row (its lowest bit picks the
# attribute), the prefill's length (its top bit: no memory for the working buffer), the prefill,
# then the keys: 0 Right, 1 Left, 2 Home, 3 End, 4 Ins, 5 Del, 6 Up, 7 Down, 8 Backspace, 9 Tab,
# 10 F9, 11 F10, 12 F11, 13 Enter, 14 F1, 15 PgDn, 27 Esc, others as typed.

RIGHT, LEFT, HOME, END, INS, DEL, UP, DOWN, BS, TAB = range(10)
ENTER, ESC = 13, 27


def edit(max_len, column, row, prefill=b"", keys=b"", no_memory=False):
    return (bytes([max_len & 0xFF, column, row, len(prefill) | (0x80 if no_memory else 0)]) +
            prefill + bytes(keys))


EDIT_SEEDS = {
    "tif-full": edit(3, 31, 9, b"TIF", [ord("X"), ENTER]),
    "long-prefill": edit(48, 31, 21, b"P" * 60, [BS, ord("q"), ENTER]),
    "moves-and-deletes": edit(10, 31, 11, b"ABCD", [LEFT, LEFT, DEL, BS, HOME, DEL, END, BS, ENTER]),
    "insert-mode": edit(5, 31, 3, b"ABC", [INS, LEFT, ord("x"), ord("y"), ord("z"), INS, HOME,
                                          ord("1"), ENTER]),
    "insert-into-full": edit(3, 31, 9, b"ABC", [INS, LEFT, LEFT, ord("x"), INS, ord("y"), ENTER]),
    "esc-then-type": edit(26, 31, 20, b"C:\\PICTURES\\", [LEFT, LEFT, ESC, ord("d"), ord(":"),
                                                        ENTER]),
    "prefill-controls": edit(8, 31, 5, b"ab\x08c\x1bde\x01\x7f\xe9\x0df", [END, ENTER]),
    "other-keys": edit(6, 31, 12, b"xy", [UP, DOWN, TAB, 10, 11, 12, 14, 15, 1, 2, 3, ENTER]),
    "zero-length": edit(0, 0, 0, b"abc", [ord("a"), BS, DEL, ESC, ENTER]),
    "negative-length": edit(-5, 79, 24, b"abc", [ord("a"), ENTER]),
    "widest-field": edit(79, 0, 1, b"W" * 100, [HOME, INS, ord("v"), END, ENTER]),
    "no-memory": edit(5, 31, 9, b"abc", [ENTER], no_memory=True),
    "last-cell-of-the-screen": edit(1, 78, 24, b"", [ord("z"), ord("y"), BS, ENTER]),
}


# The journal target: the flags (1 PTM.EXE, 2 raw, 4 seal, 8 identify, 16 written, 32 recover,
# 64 cut), which file call of the recovery fails, how (and the edit's seed), where the tail starts
# or the journal is cut (two bytes), then patches (offset of two bytes, a byte to flip with) of a
# journal made by an edit, or a journal of its own.

EXE, RAW, SEAL, IDENTIFY, WRITTEN, RECOVER, CUT = 1, 2, 4, 8, 16, 32, 64


def journal_input(flags, fail_call=0, how=0, where=125, rest=b""):
    return bytes([flags, fail_call, how]) + struct.pack("<H", where) + rest


def patches(*pairs):
    return b"".join(struct.pack("<HB", at, flip) for at, flip in pairs)


def v1_journal(name, length, ranges):
    body = b"PTMJOUR1" + name.ljust(12, b"\0") + struct.pack("<II", length, len(ranges))
    for offset, saved in ranges:
        body += struct.pack("<II", offset, len(saved)) + saved
    return body + bytes(8)  # the checksum: sealed by the target


def v2_head(name, length, ranges):
    head = b"PTMJOUR2" + name.ljust(12, b"\0") + bytes(16) + struct.pack("<II", length, len(ranges))
    return head + b"".join(struct.pack("<II", o, n) for o, n in ranges) + bytes(8)


JOURNAL_SEEDS = {
    "installation-cut-off": journal_input(WRITTEN | RECOVER),
    "installation-before-its-writes": journal_input(RECOVER),
    "installation-examined-only": journal_input(WRITTEN),
    "save-cut-off": journal_input(EXE | WRITTEN | RECOVER),
    "save-with-a-failing-call": journal_input(EXE | WRITTEN | RECOVER, fail_call=12, how=2),
    "installation-with-a-failing-call": journal_input(WRITTEN | RECOVER, fail_call=30, how=1),
    "a-lying-inode-sealed": journal_input(WRITTEN | RECOVER | SEAL, rest=patches((29, 1))),
    "a-lying-length-sealed": journal_input(WRITTEN | RECOVER | SEAL, rest=patches((37, 0x40))),
    "a-lying-range-sealed": journal_input(WRITTEN | RECOVER | SEAL, rest=patches((53, 2))),
    "a-lying-after-sum-sealed": journal_input(WRITTEN | RECOVER | SEAL, rest=patches((108, 9))),
    "a-saved-byte-changed-sealed": journal_input(WRITTEN | RECOVER | SEAL, rest=patches((300, 1))),
    "body-flipped": journal_input(WRITTEN | RECOVER, rest=patches((3000, 0x80))),
    "sums-flipped": journal_input(RECOVER, rest=patches((90, 4))),
    "cut-in-the-body": journal_input(WRITTEN | RECOVER | CUT, where=2000),
    "cut-in-the-head": journal_input(RECOVER | CUT, where=40),
    "empty": journal_input(RAW | RECOVER),
    "not-a-journal": journal_input(RAW | RECOVER, rest=b"my notes\n"),
    "magic-only": journal_input(RAW | RECOVER, rest=b"PTMJOUR2"),
    "v1-installation": journal_input(RAW | SEAL | RECOVER, rest=v1_journal(
        b"PTM.RES", 9218, [(0, b"QUORRSRC" + bytes((i * 3) % 256 for i in range(8, 73)) + b"\4\0"),
                           (200, bytes(9018))])),
    "v1-exe-cut-to-zero": journal_input(RAW | SEAL | RECOVER, rest=v1_journal(b"PTM.EXE", 0, [(0, b"")])),
    "v1-another-name": journal_input(RAW | SEAL | RECOVER, rest=v1_journal(b"PASSWD", 10, [(0, b"x")])),
    "v2-head-only-identified": journal_input(RAW | IDENTIFY | SEAL | RECOVER, rest=v2_head(
        b"PTM.RES", 9218, [(0, 75), (200, 9018)])),
    "v2-exe-head-identified": journal_input(RAW | IDENTIFY | SEAL | RECOVER, rest=v2_head(
        b"PTM.EXE", 180000, [(171250, 308)]) + bytes(16 + 8 + 308 + 8)),
}


def write_corpus(name, seeds):
    directory = os.path.join(HERE, "corpus", name)
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    for seed, body in seeds.items():
        with open(os.path.join(directory, seed), "wb") as f:
            f.write(body)


write_corpus("library", {n: bytes([a, b]) + body for n, (a, b, body) in LIBRARY_SEEDS.items()})
write_corpus("text_overrides", TEXT_SEEDS)
write_corpus("catalog", CATALOG_SEEDS)
write_corpus("key_decoder", {n: bytes([t]) + body for n, (t, body) in KEY_SEEDS.items()})
write_corpus("field_editor", EDIT_SEEDS)
write_corpus("journal", JOURNAL_SEEDS)
