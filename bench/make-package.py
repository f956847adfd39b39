#!/usr/bin/env python3
"""Writes a game-like tree for the extraction benchmark, a few thousand files:
usage: make-package.py ROOT [SIZE_MB] [mixed|compressible|game]
mixed: random (incompressible), text-like and low-entropy files;
compressible: text-like and low-entropy files and copies of this system's
shared libraries (what a game ships besides its packed assets);
game: all four in turn (random media, libraries, text, tables)."""
import glob
import os
import random
import sys

WORDS = ("varnholm kestrel sword shield dragon castle quest gold silver potion "
         "level map npc dialog texture model sound music battle guild").split()


def text_like(rng, size):
    out, n = [], 0
    while n < size:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 14))) + f" {rng.randint(0, 99999)}\n"
        out.append(line)
        n += len(line)
    return "".join(out).encode()[:size]


def low_entropy(rng, size):
    block = bytes(rng.choice((0, 0, 0, 1, 2, 255)) for _ in range(4096))
    return (block * (size // 4096 + 1))[:size]


def shared_libraries():
    return sorted(p for p in glob.glob("/usr/lib/x86_64-linux-gnu/*.so*")
                  if os.path.isfile(p) and not os.path.islink(p))


def main():
    root, total_mb = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 600
    kind_name = sys.argv[3] if len(sys.argv) > 3 else "mixed"
    rng = random.Random(52)
    libraries = shared_libraries()

    def library(size):
        with open(rng.choice(libraries), "rb") as f:
            return f.read(size)

    makers = {"mixed": (os.urandom,), "compressible": (library,), "game": (os.urandom, library)}
    makers = makers[kind_name] + (lambda s: text_like(rng, s), lambda s: low_entropy(rng, s))
    folders = ("bin", "text", "res") if len(makers) == 3 else ("media", "bin", "text", "res")
    total, target, i = 0, total_mb * 1024 * 1024, 0
    while total < target:
        kind = i % len(makers)
        size = int(rng.lognormvariate(11.2, 1.3))  # median ~73 KB, long tail
        size = min(size, 24 * 1024 * 1024)
        folder = os.path.join(root, f"data{i % 40:02d}", folders[kind])
        os.makedirs(folder, exist_ok=True)
        data = makers[kind](size)
        with open(os.path.join(folder, f"f{i:05d}.dat"), "wb") as f:
            f.write(data)
        total += len(data)
        i += 1
    print(f"{i} files, {total / 1048576:.0f} MB")


if __name__ == "__main__":
    main()
