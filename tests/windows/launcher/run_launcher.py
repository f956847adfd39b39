#!/usr/bin/env python3
"""Runs KRNLaunch.exe under Wine as a user starts it, with the game already
installed: the first copy's window comes up at its size, a second copy ends
with 0 and leaves the first one up, the first one ends on the system's close,
its log holds the start-up lines and no secret, and the desktop holds its
shortcut.

Called by scripts/test-windows, which has set WINEPREFIX, DISPLAY (its Xvfb)
and WINEDEBUG. Every server listens on 127.0.0.1 only.

usage: run_launcher.py LAUNCHER_EXE WINDOW_PROBE_EXE WORK_DIR
"""
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time

TITLE = "Varnholm"
REPORT_KEY = "Wq3r8TzKp2Lm9VxC4nBd7HsJ5fGt1YeA"
TOKEN = "tok-7f3a9c2e5b8d1046"
# Wine's first start of a program in a fresh prefix is slow; these bound
# the waits, they are not the launcher's figures.
WINDOW_WAIT_S = 90
EXIT_WAIT_S = 60
# Any other call of a Wine program.
WINE_CALL_WAIT_S = 60

# A shell link starts with its header's size and the class id of links.
SHELL_LINK_HEADER = bytes.fromhex("4c000000" "0114020000000000c000000000000046")

failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def run_in_wine(command, timeout, env=None):
    """Runs a program of the Wine prefix; gives its exit code (None when it
    did not end within `timeout` seconds) and its standard output. Nothing of
    it is read through a pipe: the first program of a Wine session starts the
    session's own processes (services, explorer), which inherit its standard
    error and live as long as the session, so a pipe would not reach its end
    while the launcher runs. Standard output goes to a file, standard error
    stays this script's."""
    with tempfile.TemporaryFile() as out:
        try:
            code = subprocess.run(command, stdout=out, env=env, timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            code = None
        out.seek(0)
        return code, out.read().decode("utf-8", "replace")


def winepath(path):
    code, out = run_in_wine(["winepath", "-w", str(path)], WINE_CALL_WAIT_S)
    if code != 0:
        sys.exit(f"winepath failed for {path} (code {code})")
    return out.strip()


def start_server(work, *options, name="server"):
    """tools/testserver.py on 127.0.0.1 with the report key, its reports in
    WORK/NAME-reports.jsonl and its certificate in WORK/NAME-cert/; gives the
    process and the server's first line (ports, CA file)."""
    info_path = work / (name + ".json")
    with open(info_path, "w") as info:
        server = subprocess.Popen(
            [sys.executable, str(pathlib.Path(__file__).resolve().parents[3] / "tools/testserver.py"),
             "--report-key", REPORT_KEY, "--report-log", str(work / (name + "-reports.jsonl")),
             "--cert-dir", str(work / (name + "-cert")), *options],
            stdout=info)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        text = info_path.read_text()
        if text.endswith("\n"):
            return server, json.loads(text)
        time.sleep(0.1)
    server.kill()
    sys.exit("the test server did not start")


def received_reports(work, name="server"):
    path = work / (name + "-reports.jsonl")
    return [json.loads(line) for line in path.read_text().splitlines()] if path.exists() else []


def probe(probe_exe, *args, wait=0):
    """window_probe.exe's exit code and output."""
    return run_in_wine(["wine", str(probe_exe), *args], wait + WINE_CALL_WAIT_S)


def layout_size(probe_exe):
    """The main window's "WIDTHxHEIGHT" as the launcher lays it out."""
    code, out = probe(probe_exe, "layout")
    if code != 0:
        sys.exit(f"window_probe layout failed (code {code})")
    return out.strip()


def wait_for_window(probe_exe):
    code, out = probe(probe_exe, "size", TITLE, str(WINDOW_WAIT_S), wait=WINDOW_WAIT_S)
    return out.strip() if code == 0 else None


def wait_for(predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.5)
    return predicate()


def stop(launcher, server):
    """Ends a launcher still running and the test server."""
    if launcher.poll() is None:
        launcher.kill()
        launcher.wait()
    server.terminate()
    server.wait()


def launcher_log(install):
    logs = install / "qor/logs"
    files = sorted(logs.glob("*")) if logs.is_dir() else []
    return "".join(p.read_text(encoding="utf-8", errors="replace") for p in files if p.is_file())


def describe_stuck_run(install, probe_exe):
    """What a failed wait leaves to look at: the launcher's log so far, the
    windows that exist, and the Wine processes still running."""
    print("run_launcher: the launcher's log so far:\n" + launcher_log(install), flush=True)
    print("run_launcher: top-level windows (pid, state, class, title):\n" +
          probe(probe_exe, "list")[1], flush=True)
    processes = subprocess.run(["ps", "-eo", "pid,etime,stat,args"], capture_output=True,
                               text=True).stdout.splitlines()
    print("run_launcher: processes of Wine:\n" + "\n".join(
        line for line in processes[1:] if ".exe" in line or "wineserver" in line), flush=True)


def wait_exit(process, seconds):
    try:
        return process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        return None


def main():
    launcher_exe, probe_exe, work = (pathlib.Path(a).resolve() for a in sys.argv[1:4])
    prefix = pathlib.Path(os.environ["WINEPREFIX"])
    work.mkdir(parents=True, exist_ok=True)
    window_size = layout_size(probe_exe)

    # The install directory in the prefix's drive C:, its game already there:
    # the window shows the login page at once, nothing is downloaded.
    install = prefix / "drive_c/Games/kestrel52/qor"
    (install / "game").mkdir(parents=True)
    (install / "game/qor.exe").write_bytes(b"MZ stands in for the game; never started here\n")

    config = {"path": "game", "gamePath": "http://127.0.0.1:9/package/qor.7z",
              "packageName": "qor.7z"}
    server, info = start_server(work, "--config", json.dumps(config))
    base = f"http://127.0.0.1:{info['http_port']}"
    # The reports go over https, as the build's own address has them, trusting
    # the server's certificate through the CA file setting.
    env = dict(os.environ,
               KRN_INSTALL_DIR=winepath(install),
               KRN_CONFIG_URL=base + "/package/kestrel52/PCDownloadCfg.json",
               KRN_PAGE_URL=base + "/url/rozeriz.php?gn=qor",
               KRN_REPORT_URL=f"https://127.0.0.1:{info['https_port']}/log/log",
               KRN_REPORT_KEY=REPORT_KEY,
               KRN_CA_FILE=winepath(info["ca_file"]))
    command = ["wine", str(launcher_exe), "--tokenc", TOKEN]
    # The launcher's standard output (its console echo and the report
    # server's answers) goes to a file beside the server's log.
    first = subprocess.Popen(command, env=env, cwd=work, stdout=open(work / "first.out", "wb"))
    try:
        size = wait_for_window(probe_exe)
        if not check(size is not None, f"a top-level window titled \"{TITLE}\" comes up"):
            describe_stuck_run(install, probe_exe)
        else:
            check(size == window_size, f"it is {window_size} (got {size})")

            second = subprocess.Popen(command, env=env, cwd=work,
                                      stdout=open(work / "second.out", "wb"))
            code = wait_exit(second, EXIT_WAIT_S)
            if code is None:
                second.kill()
            check(code == 0, f"a second copy ends with 0 (got {code})")
            check(first.poll() is None, "the first copy is still running")
            check(probe(probe_exe, "size", TITLE)[0] == 0, "its window is still there")

            check(probe(probe_exe, "close", TITLE)[0] == 0, "WM_CLOSE posted to it")
            code = wait_exit(first, EXIT_WAIT_S)
            check(code is not None, f"the first copy ends on WM_CLOSE (code {code})")
    finally:
        stop(first, server)

    text = launcher_log(install)
    if not check(bool(text), "the first copy wrote its log under qor\\logs"):
        return 1
    for line in ("work:", "cfg check end", "close launch"):
        check(line in text, f"the log holds \"{line}\"")
    check(REPORT_KEY not in text, "the log does not hold the report key")
    check(TOKEN not in text, "the log does not hold the token")

    # The desktop shortcut is a shell link to the installed copy: the header
    # of the link format, and the copy's name in it.
    links = list(prefix.glob("drive_c/users/*/Desktop/Varnholm.lnk"))
    if check(len(links) == 1, "the desktop holds the shortcut Varnholm.lnk"):
        data = links[0].read_bytes()
        check(data[:20] == SHELL_LINK_HEADER, "it is a shell link")
        name = "KRNLaunch.exe"
        check(name.encode() in data or name.encode("utf-16-le") in data,
              f"it points at {name}")
    check(not list(prefix.glob("drive_c/users/*/Desktop/*.desktop")),
          "no Linux desktop entry on the Windows desktop")

    reports = received_reports(work)
    for event in ("launch_start", "close launch"):
        got = [r for r in reports if r["fields"].get("type") == event]
        check(len(got) == 1 and got[0]["sign_ok"] and got[0]["https"],
              f"the report \"{event}\" reached the server once, over https, signed")

    if failures:
        print("run_launcher: failed; the log was:\n" + text, flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
