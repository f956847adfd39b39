#!/usr/bin/env python3
"""The user's proxy setting under Wine: with a proxy set in the user's
connection settings (the registry value the system's own programs read), a
report goes to that proxy, over http as a proxied request and over https as
a tunnel; an address on this machine goes straight to its server; the
proxy variables of the environment are never read. The proxy
is a small recorder on 127.0.0.1; the reports name a host under .invalid,
which only the proxy ever sees (no name is looked up).

Called by scripts/test-windows (WINEPREFIX, WINEDEBUG set).

usage: run_proxy.py REPORT_PROBE_EXE WORK_DIR
"""
import os
import pathlib
import socket
import struct
import sys
import threading

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from run_launcher import WINE_CALL_WAIT_S, check, failures, run_in_wine  # noqa: E402

CONNECTIONS = (r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings"
               r"\Connections")
PROXY_TYPE_PROXY = 2


def connection_settings(proxy, bypass=""):
    """The user's connection settings as the system stores them: a header
    (version, counter, flags), then the proxy list, the bypass list and the
    configuration script's address, each as a length and its bytes."""
    def text(t):
        return struct.pack("<I", len(t)) + t.encode("ascii")
    return struct.pack("<III", 0x46, 1, PROXY_TYPE_PROXY) + text(proxy) + text(bypass) + text("")


class Recorder:
    """Answers every request with 200 and keeps its first line."""

    def __init__(self):
        self.lines = []
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with conn:
                conn.settimeout(10)
                data = b""
                try:
                    while b"\r\n\r\n" not in data:
                        chunk = conn.recv(4096)
                        if not chunk:
                            break
                        data += chunk
                    self.lines.append(data.split(b"\r\n", 1)[0].decode("latin-1"))
                    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")
                except OSError:
                    pass


def set_setting(value):
    if value is None:
        command = ["wine", "reg", "delete", CONNECTIONS, "/v", "DefaultConnectionSettings", "/f"]
    else:
        command = ["wine", "reg", "add", CONNECTIONS, "/v", "DefaultConnectionSettings",
                   "/t", "REG_BINARY", "/d", value.hex(), "/f"]
    code, _ = run_in_wine(command, WINE_CALL_WAIT_S)
    return code == 0


def main():
    probe_exe, work = (pathlib.Path(a).resolve() for a in sys.argv[1:3])
    work.mkdir(parents=True, exist_ok=True)
    recorder = Recorder()
    env = dict(os.environ, KRN_REPORT_KEY="Wq3r8TzKp2Lm9VxC4nBd7HsJ5fGt1YeA")
    env.pop("KRN_CA_FILE", None)

    def send(url, extra=None):
        before = len(recorder.lines)
        run_in_wine(["wine", str(probe_exe), url, "proxy_probe"], WINE_CALL_WAIT_S,
                    dict(env, **(extra or {})))
        return recorder.lines[before:]

    try:
        # Without a proxy in the user's setting, the proxy variables of the
        # environment, which any program of the user can set for the elevated
        # launcher, are never taken: the report goes straight to its host
        # (whose name does not resolve), never to the recorder.
        set_setting(None)
        proxy = f"http://127.0.0.1:{recorder.port}"
        for name, url in (("http_proxy", "http://reports.invalid/log/log"),
                          ("HTTPS_PROXY", "https://reports.invalid/log/log"),
                          ("https_proxy", "https://reports.invalid/log/log"),
                          ("ALL_PROXY", "http://reports.invalid/log/log"),
                          ("all_proxy", "https://reports.invalid/log/log")):
            got = send(url, {name: proxy})
            check(not got, f"{name} from the environment is not taken for {url} (saw {got})")
        if not check(set_setting(connection_settings(f"127.0.0.1:{recorder.port}")),
                     "the proxy setting is written"):
            return 1
        # The environment's proxy does not replace the user's either.
        got = send("http://reports.invalid/log/log", {"http_proxy": "http://127.0.0.1:9"})
        check(any(line.startswith("POST http://reports.invalid/log/log ") for line in got),
              f"an http report is sent to the user's proxy as a proxied request (saw {got})")
        got = send("https://reports.invalid/log/log")
        check(any(line.startswith("CONNECT reports.invalid:443 ") for line in got),
              f"an https report tunnels through the user's proxy (saw {got})")
        # A scheme-specific entry wins; loopback never takes the proxy.
        set_setting(connection_settings(f"https=127.0.0.1:{recorder.port};http=127.0.0.1:9"))
        got = send("https://reports.invalid/log/log")
        check(any(line.startswith("CONNECT reports.invalid:443 ") for line in got),
              f"the https entry of the list is taken for https (saw {got})")
        got = send(f"http://127.0.0.1:{recorder.port}/log/log")
        check(any(line.startswith("POST /log/log ") for line in got),
              f"an address on this machine goes straight to its server (saw {got})")
    finally:
        set_setting(None)
        recorder.sock.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
