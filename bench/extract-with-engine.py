#!/usr/bin/env python3
"""Extracts one 7z archive with the archive engine library, as the launcher
does: usage: extract-with-engine.py ENGINE.so ARCHIVE DIRECTORY"""
import ctypes
import sys


def main():
    engine = ctypes.CDLL(sys.argv[1])
    engine.krn_archive_new.restype = ctypes.c_void_p
    engine.krn_archive_open.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    engine.krn_archive_extract.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    engine.krn_archive_error.argtypes = [ctypes.c_void_p]
    engine.krn_archive_error.restype = ctypes.c_char_p
    engine.krn_archive_free.argtypes = [ctypes.c_void_p]
    handle = engine.krn_archive_new()
    ok = (engine.krn_archive_open(handle, sys.argv[2].encode()) == 0
          and engine.krn_archive_extract(handle, sys.argv[3].encode()) == 0)
    if not ok:
        print(engine.krn_archive_error(handle).decode(errors="replace"), file=sys.stderr)
    engine.krn_archive_free(handle)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
