# Sourced by the scripts that take Debian source packages (build-windows-deps,
# fetch-lzma-sdk); the caller defines log() and SUDO.

# Adds deb-src entries for the Debian archives the machine already uses, so
# `apt-get source` finds the same versions as the binary packages.
ensure_deb_src() {
    if [ -n "$(apt-cache showsrc zlib 2>/dev/null)" ]; then
        return
    fi
    local target=/etc/apt/sources.list.d/krnlaunch-deb-src.sources
    local entries=""
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] || continue
        # Each deb822 stanza of a Debian archive, retyped as deb-src.
        entries+="$(python3 - "$f" <<'PY'
import re, sys
for stanza in re.split(r"\n\s*\n", open(sys.argv[1]).read()):
    fields = dict(re.findall(r"^([A-Za-z-]+):[ \t]*(.*)$", stanza, re.M))
    if "deb" in fields.get("Types", "").split() and "debian" in fields.get("URIs", ""):
        print(re.sub(r"^Types:.*$", "Types: deb-src", stanza.strip(), flags=re.M) + "\n")
PY
)"
        entries+=$'\n'
    done
    local lines=""
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -e "$f" ] || continue
        lines+="$(sed -n 's/^[[:space:]]*deb[[:space:]]\(.*debian.*\)$/deb-src \1/p' "$f")"$'\n'
    done
    if [ -z "$(echo "$entries" | tr -d '[:space:]')" ] && [ -z "$(echo "$lines" | tr -d '[:space:]')" ]; then
        log "no Debian archive found in the apt sources; add a deb-src line by hand"
        exit 1
    fi
    log "adding deb-src entries for the Debian archives in use"
    if [ -n "$(echo "$entries" | tr -d '[:space:]')" ]; then
        printf '%s' "$entries" | $SUDO tee "$target" >/dev/null
    fi
    if [ -n "$(echo "$lines" | tr -d '[:space:]')" ]; then
        printf '%s' "$lines" | $SUDO tee /etc/apt/sources.list.d/krnlaunch-deb-src.list >/dev/null
    fi
    $SUDO apt-get update -qq
    if [ -z "$(apt-cache showsrc zlib 2>/dev/null)" ]; then
        log "apt still finds no source packages after adding deb-src entries"
        exit 1
    fi
}
