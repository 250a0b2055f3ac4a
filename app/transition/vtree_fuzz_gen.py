#!/usr/bin/env python3
"""Writes inputs for vtree_fuzz: lists of tree replies (oldest first) as the
engine sends them, with the faults a reply can carry: handles repeated or
spelling another node's id, names that display alike (invalid bytes, a line
feed against a backslash and n), growth beyond the size, children larger
than their parent, missing and mistyped fields, disk-view kinds and roles,
deep chains, and random byte damage to the JSON text.

    vtree_fuzz_gen.py DIR COUNT [SEED]
    build-asan/app/transition/vtree_fuzz DIR/*
"""
import base64
import json
import os
import random
import sys

KINDS = ["dir", "file", "other", "self", "rest", "unknown", "volume", "root",
         "joiner", "system", "index_store", "unaccounted", "free", "weird"]
FLAGS = ["inaccessible", "incomplete", "excluded", "mountpoint", "stale",
         "overcounted", "other"]
NAMES = ["a", "b", "a\\nb", {"b64": base64.b64encode(b"a\nb").decode()},
         {"b64": "/w=="}, {"b64": "/g=="}, "x/rest:", "/", "", "h:1",
         "dir:a", "\u00e9", "gone:a"]


def name(rng):
    return rng.choice(NAMES) if rng.random() < 0.6 else "n%d" % rng.randrange(50)


def node(rng, depth, handles, budget):
    n = {"name": name(rng), "kind": rng.choice(KINDS),
         "alloc": rng.choice([0, 1, 10, 100, 4096, 10**9, 2**63, 2**64 - 1])}
    if rng.random() < 0.6:
        reuse = handles and rng.random() < 0.2
        n["h"] = rng.choice(handles) if reuse else "1:%d" % rng.randrange(10**6)
        handles.append(n["h"])
    for key, values in [("naive", [0, 5, 2**64 - 1]), ("exclusive", [0, 7, 2**63]),
                        ("growth", [-(2**63), -5, 0, 5, 2**63 - 1]),
                        ("growth_unsure", [True, False]),
                        ("growth_approx", [True, False]),
                        ("shared", [True, False]), ("fid", [0, 2**64 - 1]),
                        ("crtime", [-(2**63), 0, 7]),
                        ("capacity", [0, 2**64 - 1]),
                        ("path", ["/p", {"b64": "L3D/"}, 3]),
                        ("inside", ["/i"]), ("volume_name", ["Disk", 4]),
                        ("index", [{"created": "x", "created_age_s": 3, "stale": True}]),
                        ("includes", [{"snapshots": 2**40}])]:
        if rng.random() < 0.2:
            n[key] = rng.choice(values)
    if rng.random() < 0.3:
        n["flags"] = rng.sample(FLAGS, rng.randrange(1, 4))
    if depth > 0 and budget[0] > 0:
        kids = []
        for _ in range(rng.randrange(0, 6)):
            budget[0] -= 1
            kids.append(node(rng, depth - 1, handles, budget))
        n["children"] = kids
    return n


def chain(rng, length):
    top = {"h": "c:0", "name": "/deep", "kind": "dir", "alloc": length}
    at = top
    for i in range(1, length):
        kid = {"h": "c:%d" % i, "name": "d", "kind": "dir", "alloc": length - i}
        at["children"] = [kid]
        at = kid
    return top


def replies(rng, i):
    if i == 0 or rng.random() < 0.02:
        return [chain(rng, 350)]
    handles = []
    last = node(rng, rng.randrange(1, 6), handles, [rng.randrange(1, 30)])
    out = []
    for _ in range(rng.randrange(0, 4)):
        # An older stop: often the same tree with other growth figures.
        older = json.loads(json.dumps(last)) if rng.random() < 0.7 else \
            node(rng, 3, handles, [30])
        out.append(older)
    out.append(last)
    return out


def damage(rng, text):
    data = bytearray(text.encode())
    for _ in range(rng.randrange(1, 4)):
        if not data:
            break
        i = rng.randrange(len(data))
        op = rng.randrange(3)
        if op == 0:
            data[i] = rng.randrange(256)
        elif op == 1:
            del data[i:i + rng.randrange(1, 8)]
        else:
            data[i:i] = rng.choice([b"{", b"]", b"\xff", b",", b"0"])
    return bytes(data)


def main():
    out_dir, count = sys.argv[1], int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    os.makedirs(out_dir, exist_ok=True)
    for i in range(count):
        text = json.dumps(replies(rng, i))
        data = damage(rng, text) if rng.random() < 0.15 else text.encode()
        with open(os.path.join(out_dir, "%05d.json" % i), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
