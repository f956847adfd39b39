#!/ usr / bin / env python3
"""The include check fails on an outside header planted outside its layer and
passes it inside, and fails on a planted include cycle between files (a
header and its source counted as one) but not on a chain: one small tree per
case, checked by tools/include-graph.py.

    tests/layering-planted.py SOURCE_ROOT
"""
import os
import subprocess
import sys
import tempfile

#(file, included header, whether the check must pass)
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

#(what the tree shows, its files and what each includes, the arrow the
#refusal must name or None when the check must pass)
CYCLES = [
    ("a header and the source that includes it",
     {"app/A.h": [], "app/A.cpp": ["app/A.h"]}, None),
    ("a chain of three files",
     {"app/A.cpp": ["app/A.h", "app/B.h"], "app/A.h": [], "app/B.h": [], "app/B.cpp": ["app/B.h", "app/C.h"],
      "app/C.h": []}, None),
    ("two headers that include each other",
     {"app/A.h": ["app/B.h"], "app/B.h": ["app/A.h"]}, "app/B -> app/A (app/B.h)"),
    ("a header and a source the other way round",
     {"app/A.h": [], "app/A.cpp": ["app/A.h", "app/B.h"], "app/B.h": [],
      "app/B.cpp": ["app/B.h", "app/A.h"]}, "app/B -> app/A (app/B.cpp)"),
    ("three files in one folder's loop",
     {"net/A.h": ["net/B.h"], "net/B.cpp": ["net/C.h"], "net/B.h": [], "net/C.h": ["net/A.h"]},
     "net/C -> net/A (net/C.h)"),
    ("two C files naming each other's header beside them",
     {"engine/X.c": ["Y.h"], "engine/X.h": [], "engine/Y.c": ["X.h"], "engine/Y.h": []},
     "engine/Y -> engine/X (engine/Y.c)"),
]


def run_check(script, files):
    with tempfile.TemporaryDirectory() as tree:
        for path, includes in files.items():
            os.makedirs(os.path.join(tree, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(tree, path), "w") as f:
                f.writelines('#include "%s"\n' % name for name in includes)
        return subprocess.run([sys.executable, script, tree], capture_output=True, text=True)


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
    for what, files, arrow in CYCLES:
        run = run_check(script, files)
        if arrow is None and run.returncode != 0:
            failures.append("%s: refused\n%s" % (what, run.stderr))
        if arrow is not None and (run.returncode != 1 or "include cycle between files" not in run.stderr
                                  or arrow not in run.stderr):
            failures.append("%s: not refused with %s\n%s" % (what, arrow, run.stderr))
    for failure in failures:
        print(failure, file=sys.stderr)
    print("%d cases, %d failed" % (len(CASES) + len(CYCLES), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
