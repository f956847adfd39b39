#!/usr/bin/env python3
"""Prints the include graph between the product's folders and fails on a cycle.

Every '#include "folder/..."' line of every C and C++ file under a product
folder is an arrow from that file's folder to the named one (a folder is the
first path component: platform/linux/window/X.cpp belongs to platform/).
Tests, benchmarks, fuzzing and tools are not product folders. Exit status 1
and the cycle's folders when the arrows close a loop.

    tools/include-graph.py [ROOT] [--dot]
"""
import os
import re
import sys

PRODUCT = ["app", "net", "ui", "web", "util", "platform", "engine", "uninstaller", "res"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def graph(root):
    arrows = {folder: {} for folder in PRODUCT}
    for folder in PRODUCT:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if not name.endswith((".c", ".cpp", ".h", ".hpp", ".in")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for line in source:
                        match = INCLUDE.match(line)
                        if match and match.group(1) in arrows and match.group(1) != folder:
                            arrows[folder].setdefault(match.group(1), os.path.relpath(path, root))
    return arrows


def find_cycle(arrows):
    state = {}  # folder -> 1 while on the path, 2 when done

    def visit(folder, path):
        state[folder] = 1
        for target in sorted(arrows[folder]):
            if state.get(target) == 1:
                return path[path.index(target):] + [target]
            if target not in state:
                found = visit(target, path + [target])
                if found:
                    return found
        state[folder] = 2
        return None

    for folder in PRODUCT:
        if folder not in state:
            found = visit(folder, [folder])
            if found:
                return found
    return None


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    arrows = graph(root)
    if "--dot" in sys.argv:
        print("digraph folders {")
        for folder in PRODUCT:
            for target in sorted(arrows[folder]):
                print(f'    "{folder}" -> "{target}";')
        print("}")
    else:
        for folder in PRODUCT:
            print(f"{folder} -> {' '.join(sorted(arrows[folder])) or '(nothing)'}")
    cycle = find_cycle(arrows)
    if cycle:
        steps = [f"{a} -> {b} ({arrows[a][b]})" for a, b in zip(cycle, cycle[1:])]
        print("include cycle between folders:\n  " + "\n  ".join(steps), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
