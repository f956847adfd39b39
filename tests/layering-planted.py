#!/usr/bin/env python3
"""The include check fails on an outside header planted outside its layer and
passes it inside: one small tree per case, checked by tools/include-graph.py.

    tests/layering-planted.py SOURCE_ROOT
"""
import os
import subprocess
import sys
import tempfile

# (file, included header, whether the check must pass)
CASES = [
    ("app/Planted.cpp", "windows.h", False),
    ("app/Planted.cpp", "Windows.h", False),
    ("util/Planted.h", "shlobj.h", False),
    ("platform/linux/Planted.cpp", "winsock2.h", False),
    ("ui/Planted.cpp", "commctrl.h", False),
    ("net/Planted.cpp", "png.h", False),
    ("web/Planted.cpp", "png.h", False),
    ("app/Planted.cpp", "archive.h", False),
    ("platform/linux/Planted.cpp", "archive_entry.h", False),
    ("platform/win32/Planted.cpp", "windows.h", True),
    ("ui/win32/Planted.cpp", "wincodec.h", True),
    ("net/digest/BCrypt.cpp", "bcrypt.h", True),
    ("ui/gtk/Planted.cpp", "png.h", True),
    ("ui/Planted.cpp", "png.h", False),
    ("ui/Planted.h", "gtk/gtk.h", False),
    ("web/Planted.cpp", "webkit2/webkit2.h", False),
    ("web/webkitgtk/Planted.cpp", "webkit2/webkit2.h", True),
    ("engine/Planted.c", "archive_entry.h", True),
]


def main():
    root = sys.argv[1]
    script = os.path.join(root, "tools", "include-graph.py")
    failures = []
    for path, header, passes in CASES:
        with tempfile.TemporaryDirectory() as tree:
            os.makedirs(os.path.join(tree, os.path.dirname(path)))
            with open(os.path.join(tree, path), "w") as f:
                f.write("#include <%s>\n" % header)
            run = subprocess.run([sys.executable, script, tree], capture_output=True, text=True)
            named = "%s:1: %s" % (path, header) in run.stderr
            if passes and run.returncode != 0:
                failures.append("%s <%s>: refused\n%s" % (path, header, run.stderr))
            if not passes and (run.returncode != 1 or not named):
                failures.append("%s <%s>: not refused by name\n%s" % (path, header, run.stderr))
    for failure in failures:
        print(failure, file=sys.stderr)
    print("%d cases, %d failed" % (len(CASES), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
