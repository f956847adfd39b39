#!/usr/bin/env python3
"""Sends the launcher's event reports over https under Wine, through its own
transfer layer (report_probe.exe), to servers on 127.0.0.1 whose certificates
name different hosts, with the CA file in KRN_CA_FILE as a deployment gives
it: a report arrives exactly when the certificate is trusted and names the
host of the report address, by IP address or by host name.

Called by scripts/test-windows, which has set WINEPREFIX and WINEDEBUG.

usage: run_reports.py REPORT_PROBE_EXE WORK_DIR
"""
import os
import pathlib
import sys

from run_launcher import (REPORT_KEY, WINE_CALL_WAIT_S, check, failures, received_reports,
                          run_in_wine, start_server, winepath)

# Server name -> the names its self-signed certificate gives. Every server
# listens on 127.0.0.1; "elsewhere" names an address it is not at.
SERVERS = {"address": "IP:127.0.0.1", "hostname": "DNS:localhost", "elsewhere": "IP:127.0.0.2"}

# (what, server, host of the report address, whose certificate is the CA file, arrives)
CASES = [
    ("the address its certificate names", "address", "127.0.0.1", "address", True),
    ("the host name its certificate names", "hostname", "localhost", "hostname", True),
    ("an address; the certificate names another", "elsewhere", "127.0.0.1", "elsewhere", False),
    ("an address; the certificate names a host name only", "hostname", "127.0.0.1", "hostname", False),
    ("a host name; the certificate names an address only", "address", "localhost", "address", False),
    ("the named address; the CA file is another's", "address", "127.0.0.1", "hostname", False),
]


def main():
    probe_exe, work = (pathlib.Path(a).resolve() for a in sys.argv[1:3])
    work.mkdir(parents=True, exist_ok=True)
    servers = {}
    try:
        for name, names in SERVERS.items():
            servers[name] = start_server(work, "--cert-names", names, name=name)
        for number, (what, server, host, ca_of, arrives) in enumerate(CASES):
            event = f"probe_{number}"
            url = f"https://{host}:{servers[server][1]['https_port']}/log/log"
            env = dict(os.environ, KRN_REPORT_KEY=REPORT_KEY,
                       KRN_CA_FILE=winepath(servers[ca_of][1]["ca_file"]))
            run_in_wine(["wine", str(probe_exe), url, event], WINE_CALL_WAIT_S, env)
            got = [r for r in received_reports(work, server) if r["fields"].get("type") == event]
            if arrives:
                check(len(got) == 1 and got[0]["sign_ok"] and got[0]["https"],
                      f"report to {what}: arrives over https, signed")
            else:
                check(not got, f"report to {what}: refused, nothing arrives")
    finally:
        for process, _ in servers.values():
            process.terminate()
            process.wait()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
