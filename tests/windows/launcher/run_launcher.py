#!/usr/bin/env python3
"""Runs KRNLaunch.exe under Wine as a user starts it, with the game already
installed: the first copy's window comes up at its size, a second copy ends
with 0 and leaves the first one up, the first one ends on the system's close,
and its log holds the start-up lines and no secret.

Called by scripts/test-windows, which has set WINEPREFIX, DISPLAY (its Xvfb)
and WINEDEBUG. Every server listens on 127.0.0.1 only.

usage: run_launcher.py LAUNCHER_EXE WINDOW_PROBE_EXE WORK_DIR
"""
import json
import os
import pathlib
import subprocess
import sys
import time

TITLE = "Varnholm"
WINDOW_SIZE = "1280x725"
REPORT_KEY = "Wq3r8TzKp2Lm9VxC4nBd7HsJ5fGt1YeA"
TOKEN = "tok-7f3a9c2e5b8d1046"
# Wine's first start of a program in a fresh prefix is slow; these bound
# the waits, they are not the launcher's figures.
WINDOW_WAIT_S = 90
EXIT_WAIT_S = 60

failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def winepath(path):
    return subprocess.run(["winepath", "-w", str(path)], check=True, capture_output=True,
                          text=True).stdout.strip()


def start_server(work, config):
    info_path = work / "server.json"
    with open(info_path, "w") as info:
        server = subprocess.Popen(
            [sys.executable, str(pathlib.Path(__file__).resolve().parents[3] / "tools/testserver.py"),
             "--config", json.dumps(config), "--report-key", REPORT_KEY,
             "--report-log", str(work / "reports.jsonl"), "--cert-dir", str(work / "cert")],
            stdout=info)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        text = info_path.read_text()
        if text.endswith("\n"):
            return server, json.loads(text)
        time.sleep(0.1)
    server.kill()
    sys.exit("run_launcher: the test server did not start")


def probe(probe_exe, *args):
    return subprocess.run(["wine", str(probe_exe), *args], capture_output=True, text=True)


def wait_for_window(probe_exe):
    found = probe(probe_exe, "size", TITLE, str(WINDOW_WAIT_S))
    return found.stdout.strip() if found.returncode == 0 else None


def wait_exit(process, seconds):
    try:
        return process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        return None


def main():
    launcher_exe, probe_exe, work = (pathlib.Path(a).resolve() for a in sys.argv[1:4])
    prefix = pathlib.Path(os.environ["WINEPREFIX"])
    work.mkdir(parents=True, exist_ok=True)

    # The install directory in the prefix's drive C:, its game already there:
    # the window shows the login page at once, nothing is downloaded.
    install = prefix / "drive_c/Games/kestrel52/qor"
    (install / "game").mkdir(parents=True)
    (install / "game/qor.exe").write_bytes(b"MZ stands in for the game; never started here\n")

    config = {"path": "game", "gamePath": "http://127.0.0.1:9/package/qor.7z",
              "packageName": "qor.7z"}
    server, info = start_server(work, config)
    base = f"http://127.0.0.1:{info['http_port']}"
    env = dict(os.environ,
               KRN_INSTALL_DIR=winepath(install),
               KRN_CONFIG_URL=base + "/package/kestrel52/PCDownloadCfg.json",
               KRN_PAGE_URL=base + "/url/rozeriz.php?gn=qor",
               KRN_REPORT_URL=base + "/log/log",
               KRN_REPORT_KEY=REPORT_KEY)
    command = ["wine", str(launcher_exe), "--tokenc", TOKEN]
    first = subprocess.Popen(command, env=env, cwd=work)
    try:
        size = wait_for_window(probe_exe)
        if check(size is not None, f"a top-level window titled \"{TITLE}\" comes up"):
            check(size == WINDOW_SIZE, f"it is {WINDOW_SIZE} (got {size})")

            second = subprocess.Popen(command, env=env, cwd=work)
            code = wait_exit(second, EXIT_WAIT_S)
            if code is None:
                second.kill()
            check(code == 0, f"a second copy ends with 0 (got {code})")
            check(first.poll() is None, "the first copy is still running")
            check(probe(probe_exe, "size", TITLE).returncode == 0, "its window is still there")

            check(probe(probe_exe, "close", TITLE).returncode == 0, "WM_CLOSE posted to it")
            code = wait_exit(first, EXIT_WAIT_S)
            check(code is not None, f"the first copy ends on WM_CLOSE (code {code})")
    finally:
        if first.poll() is None:
            first.kill()
            first.wait()
        server.terminate()
        server.wait()

    logs = sorted((install / "qor/logs").glob("*")) if (install / "qor/logs").is_dir() else []
    text = "".join(p.read_text(encoding="utf-8", errors="replace") for p in logs if p.is_file())
    if not check(bool(text), "the first copy wrote its log under qor\\logs"):
        return 1
    for line in ("work:", "cfg check end", "close launch"):
        check(line in text, f"the log holds \"{line}\"")
    check(REPORT_KEY not in text, "the log does not hold the report key")
    check(TOKEN not in text, "the log does not hold the token")

    reports = work / "reports.jsonl"
    bodies = [json.loads(line) for line in reports.read_text().splitlines()] if reports.exists() else []
    check(any("launch_start" in r["body"] and r["sign_ok"] for r in bodies),
          "the report \"launch_start\" reached the server, signed")

    if failures:
        print("run_launcher: failed; the log was:\n" + text, flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
