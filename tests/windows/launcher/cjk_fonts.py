#!/usr/bin/env python3
"""Links the dialog fonts of a Wine prefix to a CJK font, as Windows links
its dialog fonts to its own CJK fonts for the characters they lack. A fresh
prefix links them to nothing, so the launcher's Chinese texts show boxes.
The font is Debian's WenQuanYi Micro Hei (fonts-wqy-microhei).

As a program: links the prefix that WINEPREFIX names; exit code 1 when a
link could not be written.
"""
import os
import subprocess
import sys

FONT_LINK_KEY = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink"
DIALOG_FACES = ("Tahoma", "MS Shell Dlg", "MS Shell Dlg 2", "Microsoft Sans Serif")
CJK_FONT = "wqy-microhei.ttc,WenQuanYi Micro Hei"
# A bound on each Wine call, not a figure of the launcher's.
REG_WAIT_S = 60


def link_cjk_fonts(env=None):
    """Writes the links into the prefix of `env` (default: this process's);
    True when every one was written."""
    written = True
    for face in DIALOG_FACES:
        try:
            code = subprocess.run(["wine", "reg", "add", FONT_LINK_KEY, "/v", face,
                                   "/t", "REG_MULTI_SZ", "/d", CJK_FONT, "/f"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  env=env, timeout=REG_WAIT_S).returncode
        except subprocess.TimeoutExpired:
            code = None
        written = written and code == 0
    return written


if __name__ == "__main__":
    if "WINEPREFIX" not in os.environ:
        sys.exit("cjk_fonts.py: WINEPREFIX is not set")
    sys.exit(0 if link_cjk_fonts() else 1)
