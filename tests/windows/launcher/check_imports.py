#!/usr/bin/env python3
"""The programs that run with administrator rights import at load time only
DLLs the system takes from its own folder whatever the program's folder holds
(the KnownDLLs of every Windows the launcher supports, 7 to 11); every other
system DLL is imported lazily (delay-load), after the program has limited
the DLL search to the system folder. Read from each program's import tables
with MinGW's objdump.

usage: check_imports.py PROGRAM.exe...
"""
import re
import subprocess
import sys

# In the KnownDLLs of Windows 7, 8.1, 10 and 11 alike.
KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "comdlg32.dll", "difxapi.dll", "gdi32.dll", "imagehlp.dll",
    "imm32.dll", "kernel32.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll", "nsi.dll",
    "ole32.dll", "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll",
    "shell32.dll", "shlwapi.dll", "user32.dll", "wldap32.dll", "ws2_32.dll",
}


def import_tables(program):
    """The DLLs of the load-time import table and of the delay-load one."""
    text = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", program], capture_output=True,
                          text=True, check=True).stdout
    loaded, delayed, table = set(), set(), None
    for line in text.splitlines():
        if line.startswith("The Import Tables"):
            table = loaded
        elif line.startswith("The Delay Import"):
            table = delayed
        elif line.startswith("The ") and "Table" in line:
            table = None
        match = re.match(r"\s*DLL Name: (\S+)", line)
        if match and table is not None:
            table.add(match.group(1).lower())
    return loaded, delayed


def main():
    failed = False
    for program in sys.argv[1:]:
        loaded, delayed = import_tables(program)
        outside = sorted(loaded - KNOWN_DLLS)
        print(f"{program}: at load {sorted(loaded)}; lazily {sorted(delayed)}")
        if outside:
            print(f"FAIL  {program} imports at load time DLLs outside KnownDLLs: {outside}")
            failed = True
        else:
            print(f"ok    {program} imports at load time only KnownDLLs")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
