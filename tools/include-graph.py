#!/ usr / bin / env python3
"""Prints the include graph between the product's folders and fails on a cycle.

Every '#include "folder/..."' line of every C and C++ file under a product
folder is an arrow from that file's folder to the named one (a folder is the
first path component: platform/linux/window/X.cpp belongs to platform/).
Tests, benchmarks, fuzzing and tools are not product folders. Exit status 1
and the cycle's folders when the arrows close a loop.

The same holds between the product's files, a header and its source counted
as one (the path without its extension: app/Install.h and app/Install.cpp are
app/Install): an include of a product file, named from the top or beside the
including file, is an arrow between the two, and a loop fails the check with
the files that make it.

It also fails when a library's headers are included outside the places that
may see them (CONFINED): the target links keep a library's include path away
from other layers, but headers in the system's default path (libcurl's,
OpenSSL's, X11's, libpng's, libarchive's, and every Win32 header of the
MinGW tool chain) would still be found.

    tools/include-graph.py [ROOT] [--dot]
"""
import os
import re
import sys

PRODUCT = ["app", "net", "ui", "web", "util", "log", "platform", "engine", "uninstaller", "res"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')
FILE_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCES = (".c", ".cpp", ".h", ".hpp", ".in")
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')

#Header prefix(compared without regard to case)->the path prefixes of the
#files that may include it.
#The toolkit's side: the GTK front and view; the shared halves at the root of
#ui / and web / stay toolkit - free.
_WINDOW_SIDE = ("ui/gtk/", "web/webkitgtk/", "platform/linux/window/", "platform/win32/window/")
#The Windows backends : the seam 's, the fronts', the uninstaller's, and the
#transfer layer 's and the engine' s system and digest files.
_WIN32_SIDE = ("platform/win32/", "ui/win32/", "web/win32/", "uninstaller/win32/",
               "net/digest/BCrypt.cpp", "net/tls/Schannel.cpp", "net/tls/SchannelSystem.cpp",
               "engine/EngineSystemWin32.c", "engine/EngineDigestBCrypt.c")
WIN32_HEADERS = ("windows.h", "winsock2.h", "ws2tcpip.h", "winuser.h", "winbase.h", "winnt.h",
                 "windef.h", "winerror.h", "winreg.h", "wincrypt.h", "wincodec.h", "winhttp.h",
                 "wininet.h", "commctrl.h", "commdlg.h", "shellapi.h", "shlobj.h", "shlwapi.h",
                 "objbase.h", "objidl.h", "oaidl.h", "ole2.h", "olectl.h", "unknwn.h",
                 "mshtml.h", "mshtmhst.h", "exdisp.h", "exdispid.h", "userenv.h", "security.h",
                 "sspi.h", "schannel.h", "sddl.h", "aclapi.h", "accctrl.h", "bcrypt.h",
                 "iphlpapi.h", "tlhelp32.h", "psapi.h", "dbghelp.h", "gdiplus.h", "tchar.h",
                 "versionhelpers.h", "propkey.h", "propvarutil.h", "shobjidl.h", "wtsapi32.h")
CONFINED = {
    **{name: _WIN32_SIDE for name in WIN32_HEADERS},
#libpng decodes the GTK front 's pictures; libarchive is the engine' s.
    "png.h": ("ui/gtk/",),
    "pngconf.h": ("ui/gtk/",),
    "archive.h": ("engine/",),
    "archive_entry.h": ("engine/",),
    "curl/": ("net/",),
#OpenSSL is the transfer layer's, and gives the engine its SHA-256.
    "openssl/": ("net/", "engine/EngineDigestOpenSsl.c"),
    "gtk/": _WINDOW_SIDE,
    "gdk/": _WINDOW_SIDE,
    "glib": _WINDOW_SIDE,
    "gio/": _WINDOW_SIDE,
    "webkit2/": ("web/webkitgtk/",),
    "X11/": _WINDOW_SIDE,
    "cairo": _WINDOW_SIDE,
}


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


def product_files(root):
    """Every C and C++ file of the product, relative to root with '/'."""
    for folder in PRODUCT:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if name.endswith(SOURCES):
                    yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")


def unit(path):
    """A header and its source are one unit: the path without its extension."""
    return os.path.splitext(path[:-3] if path.endswith(".in") else path)[0]


def file_graph(root):
    """unit -> {included unit: the including file}, between product files."""
    files = set(product_files(root))
    arrows = {unit(path): {} for path in files}
    for path in sorted(files):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for line in source:
                match = FILE_INCLUDE.match(line)
                if not match:
                    continue
                beside = os.path.normpath(os.path.join(os.path.dirname(path), match.group(1)))
                for named in (match.group(1), beside.replace(os.sep, "/")):
                    if named in files:
                        if unit(named) != unit(path):
                            arrows[unit(path)].setdefault(unit(named), path)
                        break
    return arrows


def misplaced_includes(root):
    found = []
    for folder in PRODUCT:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if not name.endswith((".c", ".cpp", ".h", ".hpp")):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = SYSTEM_INCLUDE.match(line)
                        if not match:
                            continue
                        header = match.group(1).lower()
                        for prefix, allowed in CONFINED.items():
                            if header.startswith(prefix.lower()) and not rel.startswith(allowed):
#A layer's public header may not carry it either.
                                found.append(f"{rel}:{number}: {match.group(1)}")
                            elif (match.group(1).startswith(prefix) and prefix in ("curl/", "openssl/")
                                  and rel.endswith(".h")):
                                found.append(f"{rel}:{number}: {match.group(1)} (public header)")
    return found


def find_cycle(arrows):
    """The first loop of arrows (nodes from its start back to it), or None."""
    state = {}  # node -> 1 while on the path, 2 when done

    def visit(node, path):
        state[node] = 1
        for target in sorted(arrows[node]):
            if state.get(target) == 1:
                return path[path.index(target):] + [target]
            if target not in state:
                found = visit(target, path + [target])
                if found:
                    return found
        state[node] = 2
        return None

    for node in arrows:
        if node not in state:
            found = visit(node, [node])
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
    status = 0
    cycle = find_cycle(arrows)
    if cycle:
        steps = [f"{a} -> {b} ({arrows[a][b]})" for a, b in zip(cycle, cycle[1:])]
        print("include cycle between folders:\n  " + "\n  ".join(steps), file=sys.stderr)
        status = 1
    files = file_graph(root)
    cycle = find_cycle(files)
    if cycle:
        steps = [f"{a} -> {b} ({files[a][b]})" for a, b in zip(cycle, cycle[1:])]
        print("include cycle between files:\n  " + "\n  ".join(steps), file=sys.stderr)
        status = 1
    misplaced = misplaced_includes(root)
    if misplaced:
        print("library headers outside their layer:\n  " + "\n  ".join(misplaced), file=sys.stderr)
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
