#!/usr/bin/env python3
"""Writes inputs for request_fuzz: request lines as a client might send
them, then mutated (bytes flipped, inserted, cut; values of the wrong type;
deep nesting; names that are not UTF-8; lines near the size limit).

    request_fuzz_gen.py DIR COUNT [SEED]
    build/engine/serve/request_fuzz DIR/*
"""
import json
import os
import random
import sys

KEYS = ["id", "op", "h", "root", "path", "rings", "min_fraction", "base",
        "generation", "index", "base_index", "window", "points", "throttle",
        "incremental", "at", "disk", "allow"]
OPS = ["tree", "reveal", "resolve", "ancestors", "explain", "disk", "stops",
       "rescan", "cancel_scan", "status", "forecast_series", "", "Tree", "x"]
HANDLES = ["@H:0", "@H:1", "@H:2", "@H:45", "@H:46", "@H:4294967295", "0:0",
           "@H", "@H:", ":0", "-@H:0", "00@H:0001", "@H:0:0", "4294967296:0"]
PATHS = ["@R", "@R/a", "@R/a/b/c", "@R/w/7", "@R/nothere", "/", "", "a/b",
         "/a//b/", "@R/../data/a", "@R/a/./b", "relative", "@R/" + "x" * 300]
INDEXES = ["@I", "@I/", "@I.bvs", "/nonexistent.bvx", "rel.bvx", "/", "/dev/null",
           "/proc/self/status.bvx", "@R", "@R/../store/index"]

SEEDS = [
    {"id": 1, "op": "tree", "root": "@R"},
    {"id": 2, "op": "tree", "root": "@R", "path": "a/b", "rings": 2},
    {"id": 3, "op": "tree", "index": "@I", "rings": 64, "min_fraction": 0},
    {"id": 4, "op": "tree", "h": "@H:0", "rings": 1},
    {"id": 5, "op": "reveal", "h": "@H:3"},
    {"id": 6, "op": "ancestors", "h": "@H:4"},
    {"id": 7, "op": "resolve", "path": "@R/a/b"},
    {"id": "s", "op": "tree", "root": "@R", "generation": 1},
    {"id": None, "op": "tree", "root": "@R", "base": "previous"},
    {"id": [1, {"a": 2}], "op": "explain", "h": "@H:1"},
    {"op": "tree", "root": "@R", "path": {"b64": "b2Rk/wE="}},
    {"op": "resolve", "path": {"b64": "QFIvb2Rk/wE="}},
]


def random_value(rng, depth=0):
    kind = rng.randrange(12)
    if kind == 0:
        return None
    if kind == 1:
        return rng.choice([True, False])
    if kind == 2:
        return rng.choice([0, 1, -1, 64, 65, 2**31, 2**32, 2**63 - 1, -(2**63)])
    if kind == 3:
        return rng.choice([0.0, 0.5, 1.0, 1.5, -0.1, 1e-300, 1e300])
    if kind == 4:
        return rng.choice(HANDLES)
    if kind == 5:
        return rng.choice(PATHS)
    if kind == 6:
        return rng.choice(INDEXES)
    if kind == 7:
        return rng.choice(OPS)
    if kind == 8 and depth < 20:
        return [random_value(rng, depth + 1) for _ in range(rng.randrange(4))]
    if kind == 9 and depth < 20:
        return {rng.choice(KEYS): random_value(rng, depth + 1)
                for _ in range(rng.randrange(4))}
    if kind == 10:
        return {"b64": rng.choice(["", "QA==", "QUI=", "b2Rk/wE=", "!!", "QQ"])}
    return "".join(chr(rng.randrange(1, 0x3000)) for _ in range(rng.randrange(8)))


def random_request(rng):
    if rng.random() < 0.5:
        req = dict(rng.choice(SEEDS))
    else:
        req = {"op": rng.choice(OPS)}
    for _ in range(rng.randrange(4)):
        req[rng.choice(KEYS)] = random_value(rng)
    return json.dumps(req, ensure_ascii=rng.random() < 0.5).encode()


def mutate(rng, line):
    b = bytearray(line)
    for _ in range(rng.randrange(1, 5)):
        op = rng.randrange(9)
        at = rng.randrange(len(b) + 1)
        if op == 0 and b:
            b[min(at, len(b) - 1)] ^= 1 << rng.randrange(8)
        elif op == 1:
            b[at:at] = bytes([rng.choice([0, 1, 0x7f, 0x80, 0xc0, 0xed, 0xf4,
                                          0xff, ord('"'), ord('\\'), ord('{'),
                                          ord('['), ord(':'), ord(',')])])
        elif op == 2 and b:
            del b[at:at + rng.randrange(1, 8)]
        elif op == 3 and b:
            end = min(len(b), at + rng.randrange(1, 16))
            b[at:at] = b[at:end]
        elif op == 4:
            depth = rng.choice([15, 16, 17, 100, 5000])
            b = bytearray(b'{"id":' + b"[" * depth + b"]" * depth + b"}")
        elif op == 5:
            b[at:at] = rng.choice([b"\\u0000", b"\\ud800", b"\\udc00\\ud800",
                                   b"\xed\xa0\x80", b"\xc3\x28", b"1e999",
                                   b"-0", b"00", b"\r", b"\t"])
        elif op == 6:
            b = b[:at]
        elif op == 7:
            b = b + b" " + random_request(rng)
        else:
            pass
    return bytes(b)


def one_input(rng):
    lines = []
    for _ in range(rng.randrange(1, 12)):
        line = random_request(rng)
        if rng.random() < 0.6:
            line = mutate(rng, line)
        lines.append(line)
    if rng.random() < 0.02:
        # Around the size limit.
        n = 1048576 + rng.choice([-1, 0, 1, 2])
        lines.append(b" " * (n - 2) + b"{}")
    sep = b"\n" if rng.random() < 0.9 else b"\r\n"
    data = sep.join(lines)
    if rng.random() < 0.7:
        data += b"\n"
    return data


def main():
    out, count = sys.argv[1], int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    os.makedirs(out, exist_ok=True)
    for i in range(count):
        with open(os.path.join(out, "in-%06d" % i), "wb") as f:
            f.write(one_input(rng))


if __name__ == "__main__":
    main()
