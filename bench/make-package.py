#!/usr/bin/env python3
"""Writes a mixed game-like tree for the extraction benchmark: random
(incompressible), text-like and low-entropy files, a few thousand of them."""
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


def main():
    root, total_mb = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 600
    rng = random.Random(52)
    total, target, i = 0, total_mb * 1024 * 1024, 0
    while total < target:
        kind = i % 3
        size = int(rng.lognormvariate(11.2, 1.3))  # median ~73 KB, long tail
        size = min(size, 24 * 1024 * 1024)
        folder = os.path.join(root, f"data{i % 40:02d}", ("bin", "text", "res")[kind])
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"f{i:05d}.dat"), "wb") as f:
            f.write((os.urandom, lambda s: text_like(rng, s), lambda s: low_entropy(rng, s))[kind](size))
        total += size
        i += 1
    print(f"{i} files, {total / 1048576:.0f} MB")


if __name__ == "__main__":
    main()
