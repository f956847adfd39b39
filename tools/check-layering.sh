#!/usr/bin/env bash
# The core (app/, net/, util/) knows nothing of the window system or the OS:
# no GTK, GLib, GDK, WebKit or X11 header, no platform macro. Prints offenders.
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root"
bad=$(grep -rnE '#\s*include\s*[<"](gtk/|gdk/|glib|gio/|webkit|X11/|cairo)|#\s*if(def|ndef)?.*(__linux__|_WIN32|__APPLE__)' \
    app net util 2>/dev/null || true)
if [ -n "$bad" ]; then
    echo "window-system or platform code in the core:"
    echo "$bad"
    exit 1
fi
# libcurl and OpenSSL stay behind the transfer layer: no header of net/ and no
# file outside it includes them.
bad=$(grep -rnE '#\s*include\s*[<"](curl/|openssl/)' app util ui web platform engine uninstaller \
    net/*.h 2>/dev/null || true)
if [ -n "$bad" ]; then
    echo "libcurl or OpenSSL outside the transfer layer's sources:"
    echo "$bad"
    exit 1
fi
