#!/usr/bin/env python3
# Writes the seed corpus of the library fuzz target: two control bytes (which file call fails,
# and how), then a library made up here.
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def library(entries, count=None, signature=b"QUORRSRC", tail=b""):
    header = signature + bytes((i * 3) % 256 for i in range(8, 73))
    header += struct.pack("<H", len(entries) if count is None else count)
    body = b"".join(t + struct.pack("<IH", i, len(d)) + d for t, i, d in entries)
    return header + body + tail


def data(size, first=1):
    return bytes((first + i) % 256 for i in range(size))


MIXED = [(b"TEXT", 3, data(12)), (b"PDRV", 7, data(5, 50)), (b"GRAF", 255, data(30, 90)),
         (b"PDRV", 0, b""), (b"GRAF", 9, data(7, 200))]

SEEDS = {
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

os.makedirs(os.path.join(HERE, "corpus"), exist_ok=True)
for name, (fail_at, fault, body) in SEEDS.items():
    with open(os.path.join(HERE, "corpus", name), "wb") as f:
        f.write(bytes([fail_at, fault]) + body)
