#!/usr/bin/env bash
# Makes the seed corpus of the archive target with 7zz into directory $1:
# small packages in every method the engine reads, solid and not, with and
# without compressed headers, plus hostile names made by patching stored
# names (the fuzz target recomputes the header CRCs).
set -euo pipefail
out="$(mkdir -p "$1" && cd "$1" && pwd)"
[ -f "$out/.made" ] && exit 0

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

tree="$work/tree"
mkdir -p "$tree/bin" "$tree/data/empty-dir" "$tree/文档"
printf 'launcher seed\n' > "$tree/readme.txt"
head -c 1500 /dev/urandom > "$tree/data/random.bin"
for i in $(seq 60); do echo "text-like line $i of a game file"; done > "$tree/data/text.txt"
: > "$tree/data/empty.txt"
printf '#!/bin/sh\necho game\n' > "$tree/bin/qor.exe"
chmod +x "$tree/bin/qor.exe"
printf '中文\n' > "$tree/文档/说明.txt"

make() {  # make NAME 7zz-switches...
    local name="$1"; shift
    (cd "$tree" && 7zz a -bd -bso0 -bsp0 "$@" "$out/$name.7z" . >/dev/null)
}
make lzma2-solid -m0=LZMA2 -ms=on
make lzma2-plain-headers -m0=LZMA2 -ms=off -mhc=off
make lzma -m0=LZMA -ms=off
make ppmd -m0=PPMd -mf=off -ms=on
make bzip2 -m0=BZip2 -ms=off
make deflate -m0=Deflate -mhc=off
make copy -m0=Copy -mhc=off
make bcj2 -m0=BCJ2 -m1=LZMA -m2=LZMA -m3=LZMA -mb0s0:1 -mb0s1:2 -mb0s2:3 2>/dev/null || true

# What the SDK's reader shares out: an LZMA2 stream cut into 64 KiB blocks
# with a file spanning them, and folders behind filters.
blocks="$work/blocks"
mkdir -p "$blocks"
for i in $(seq 8000); do echo "block line $i of a game table"; done > "$blocks/table.txt"
cp "$tree/data/random.bin" "$blocks/"
(cd "$blocks" && 7zz a -bd -bso0 -bsp0 -mx=1 -m0=LZMA2:d=64k:c=64k -mmt=4 "$out/lzma2-blocks.7z" . \
    >/dev/null)
make lzma2-bcj -m0=LZMA2 -mf=BCJ -ms=on
make arm64 -m0=LZMA2 -mf=ARM64 -mhc=off
make delta -m0=LZMA -mf=Delta:4 -mhc=off

# Hostile names: stored names are UTF-16LE in uncompressed headers, so
# same-length placeholders are replaced in place.
hostile="$work/hostile"
mkdir -p "$hostile/qq/qq" "$hostile/_tmp"
printf 'escape\n' > "$hostile/qq/qq/evil.txt"
printf 'absolute\n' > "$hostile/_tmp/krn-fuzz-absolute.txt"
ln -s ../../../../../../../../../../tmp "$hostile/lnk"
printf 'through the link\n' > "$hostile/lnk_f.txt"
(cd "$hostile" && 7zz a -bd -bso0 -snl -m0=Copy -mhc=off "$work/hostile.7z" . >/dev/null)
python3 - "$work/hostile.7z" "$out" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
def u(s):
    return s.encode("utf-16-le")
def fix_crcs(d):
    d = bytearray(d)
    off, size = struct.unpack_from("<QQ", d, 12)
    struct.pack_into("<I", d, 28, zlib.crc32(d[32 + off:32 + off + size]))
    struct.pack_into("<I", d, 8, zlib.crc32(d[12:32]))
    return bytes(d)
def save(name, pairs):
    d = data
    for old, new in pairs:
        d = d.replace(old, new)
    d = fix_crcs(d)
    open(f"{sys.argv[2]}/{name}.7z", "wb").write(d)
save("dotdot", [(u("qq/qq/evil"), u("../../evil")), (u("qq"), u(".."))])
save("absolute", [(u("_tmp/krn"), u("/tmp/krn")), (u("_tmp"), u("/tmp"))])
save("link-out", [(u("lnk_f"), u("lnk/f"))])
PY
# The game file held back until the end, a file over the protected path, and
# the same entries turned into a FIFO and a device by rewriting their
# attribute words (0x8000: a Unix mode in the high 16 bits).
guarded="$work/guarded"
mkdir -p "$guarded"
printf 'game\n' > "$guarded/qor.exe"
printf 'over a launcher file\n' > "$guarded/protected"
(cd "$guarded" && 7zz a -bd -bso0 -bsp0 -m0=Copy -mhc=off "$out/guarded.7z" . >/dev/null)
python3 - "$out" <<'PY'
import struct, sys, zlib
out = sys.argv[1]
data = bytearray(open(f"{out}/guarded.7z", "rb").read())
off, size = struct.unpack_from("<QQ", data, 12)
at = data.index(bytes([0x15, 2 + 4 * 2, 1, 0]), 32 + off) + 4
for name, mode in (("fifo", 0o010644), ("device", 0o020644)):
    d = bytearray(data)
    for i in range(2):
        struct.pack_into("<I", d, at + 4 * i, 0x8020 | (mode << 16))
    struct.pack_into("<I", d, 28, zlib.crc32(d[32 + off:32 + off + size]))
    struct.pack_into("<I", d, 8, zlib.crc32(d[12:32]))
    open(f"{out}/{name}.7z", "wb").write(d)
PY
# Links to the launcher's own files (the target's protected paths) and to
# the folder that holds one, and a file entry that would make the held-back
# name a folder: each refused whole.
owned="$work/owned"
mkdir -p "$owned/sub"
printf 'game\n' > "$owned/qor.exe"
ln -s protected "$owned/to-protected"
ln -s ../own "$owned/sub/to-holder"
ln -s own/engine "$owned/to-engine"
(cd "$owned" && 7zz a -bd -bso0 -bsp0 -snl -m0=Copy -mhc=off "$out/owned-links.7z" . >/dev/null)
below="$work/below"
mkdir -p "$below/qor.exe"
printf 'not a game\n' > "$below/qor.exe/x"
(cd "$below" && 7zz a -bd -bso0 -bsp0 -m0=Copy -mhc=off "$out/below-held.7z" qor.exe/x >/dev/null)
touch "$out/.made"
