#!/usr/bin/env python3
"""Runs KRNLaunch.exe under Wine against servers that misbehave, as a player
meets them, with the waits shortened by the KRN_* settings: a package server
that stalls once mid-download (the download is tried again in the same run and
the game installed), a configuration server that refuses (a box captioned
"提示", then exit code 1), and a second start while the launcher works in its
start folder because the install directory cannot be made (it ends with 0 and
the first window stays).

Called by scripts/test-windows, which has set WINEPREFIX, DISPLAY (its Xvfb)
and WINEDEBUG. Every server listens on 127.0.0.1 only.

usage: run_faults.py LAUNCHER_EXE WINDOW_PROBE_EXE WORK_DIR
"""
import hashlib
import json
import os
import pathlib
import random
import shutil
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from run_launcher import (REPORT_KEY, TITLE, check, failures, launcher_log, probe,  # noqa: E402
                          start_server, stop, wait_exit, wait_for, wait_for_window, winepath)

BOX_TITLE = "提示"
# Bounds of waits for Wine, not the launcher's figures.
RUN_WAIT_S = 120
EXIT_WAIT_S = 60


def make_package(work):
    """qor.exe beside a megabyte that does not compress, packed by 7zz."""
    src = work / "package-src"
    src.mkdir(parents=True)
    (src / "qor.exe").write_bytes(b"MZ stands in for the game\r\n")
    (src / "filler.bin").write_bytes(random.Random(28).randbytes(1024 * 1024))
    served = work / "served"
    served.mkdir()
    subprocess.run(["7zz", "a", "-bd", "-bso0", "-mx0", str(served / "qor.7z"), "."], cwd=src,
                   check=True, stdout=subprocess.DEVNULL)
    return served


def launcher_env(info, install, **extra):
    base = f"http://127.0.0.1:{info['http_port']}"
    env = {k: v for k, v in os.environ.items() if not k.startswith("KRN_")}
    env.update(KRN_INSTALL_DIR=install,
               KRN_CONFIG_URL=base + "/package/kestrel52/PCDownloadCfg.json",
               KRN_PAGE_URL=base + "/url/rozeriz.php?gn=qor",
               KRN_REPORT_URL=f"https://127.0.0.1:{info['https_port']}/log/log",
               KRN_REPORT_KEY=REPORT_KEY,
               KRN_CA_FILE=winepath(info["ca_file"]),
               KRN_RETRY_PAUSE_MS="100")
    env.update(extra)
    return env


def close_and_wait(launcher, what):
    check(probe_close(TITLE), f"{what}: WM_CLOSE posted to the window")
    code = wait_exit(launcher, EXIT_WAIT_S)
    check(code is not None, f"{what}: the launcher ends on WM_CLOSE (code {code})")


def probe_close(title):
    return probe(PROBE, "close", title)[0] == 0


def stalled_download_is_tried_again(launcher_exe, work, install):
    """The package server stalls once, half-way; the launcher tries again,
    continuing with a range request, and installs the game in the same run."""
    served = make_package(work)
    package = served / "qor.7z"
    packages, package_info = start_server(work, "--package-dir", str(served), "--https-port", "-1",
                                          "--request-log", str(work / "requests.txt"),
                                          name="packages")
    config = {"path": "game", "packageName": "qor.7z",
              "gamePath": f"http://127.0.0.1:{package_info['http_port']}"
                          "/package/qor.7z?mode=stall&times=1",
              "size": package.stat().st_size,
              "sha256": hashlib.sha256(package.read_bytes()).hexdigest()}
    server, info = start_server(work, "--config", json.dumps(config), name="stall")
    env = launcher_env(info, winepath(install), KRN_STALL_MS="2000")
    launcher = subprocess.Popen(["wine", str(launcher_exe)], env=env, cwd=work,
                                stdout=open(work / "stall.out", "wb"))
    try:
        installed = wait_for(lambda: "7z decode end2" in launcher_log(install), RUN_WAIT_S)
        text = launcher_log(install)
        check(installed, "stalled once: the game is installed in the same run")
        check(text.count("download start") == 1 and text.count("download end") == 1,
              "one download start and end around the tries")
        check("download retry 1 of 5 in 0.1 s: package server sent nothing for 2 s" in text,
              "the retry is logged with its cause")
        requests = (work / "requests.txt").read_text().splitlines()
        check(len(requests) == 2 and "range=bytes=" in requests[1],
              f"the retry asks for the rest only ({requests})")
        check((install / "game/qor.exe").exists(), "qor.exe is in the game directory")
        if not installed:
            print("run_faults: the log was:\n" + text, flush=True)
        else:
            close_and_wait(launcher, "stalled once")
    finally:
        if launcher.poll() is None:
            launcher.kill()
            launcher.wait()
        for s in (server, packages):
            s.terminate()
            s.wait()


def refused_configuration_shows_a_box(launcher_exe, work, install):
    """No configuration server: a box, then exit code 1 and no main window."""
    server, info = start_server(work, "--config", "{}", name="refused")
    env = launcher_env(info, winepath(install),
                       KRN_CONFIG_URL="http://127.0.0.1:9/package/kestrel52/PCDownloadCfg.json")
    launcher = subprocess.Popen(["wine", str(launcher_exe)], env=env, cwd=work,
                                stdout=open(work / "refused.out", "wb"))
    try:
        box = probe(PROBE, "size", BOX_TITLE, str(RUN_WAIT_S), wait=RUN_WAIT_S)[0] == 0
        check(box, f"the configuration refused: a box titled \"{BOX_TITLE}\" comes up")
        check(launcher.poll() is None, "the launcher waits while the box is up")
        check(probe(PROBE, "size", TITLE)[0] != 0, "no launcher window")
        check(probe_close(BOX_TITLE), "the box is closed")
        code = wait_exit(launcher, EXIT_WAIT_S)
        check(code == 1, f"then the launcher ends with 1 (got {code})")
        text = launcher_log(install)
        check(text.count("cfg check err:") == 1 and
              "cfg check err:Couldn't connect to server" in text, "one \"cfg check err:\" line")
    finally:
        if launcher.poll() is None:
            launcher.kill()
            launcher.wait()
        server.terminate()
        server.wait()


def second_copy_in_the_start_folder_ends(launcher_exe, work, prefix):
    """The install directory lies below a file, so the launcher works in its
    start folder, with the game there; a second start ends with 0."""
    start = prefix / "drive_c/start-folder"
    (start / "game").mkdir(parents=True, exist_ok=True)
    (start / "game/qor.exe").write_bytes(b"MZ stands in for the game; never started here\r\n")
    (prefix / "drive_c/a-file").write_text("not a folder\n")
    config = {"path": "game", "gamePath": "http://127.0.0.1:9/package/qor.7z",
              "packageName": "qor.7z"}
    server, info = start_server(work, "--config", json.dumps(config), name="start-folder")
    env = launcher_env(info, r"C:\a-file\install")
    command = ["wine", str(launcher_exe)]
    first = subprocess.Popen(command, env=env, cwd=start, stdout=open(work / "sf-1.out", "wb"))
    try:
        if not check(wait_for_window(PROBE) is not None, "start folder: the window comes up"):
            return
        second = subprocess.Popen(command, env=env, cwd=start,
                                  stdout=open(work / "sf-2.out", "wb"))
        code = wait_exit(second, EXIT_WAIT_S)
        if code is None:
            second.kill()
        if not check(code == 0, f"start folder: a second copy ends with 0 (got {code})"):
            print("run_faults: the second copy wrote:\n" +
                  (work / "sf-2.out").read_text(errors="replace") +
                  "\nrun_faults: the start folder's log:\n" + launcher_log(start), flush=True)
        check(first.poll() is None, "start folder: the first copy is still running")
        text = launcher_log(start)
        check("work:" in text, "start folder: the log is in the start folder")
        close_and_wait(first, "start folder")
    finally:
        stop(first, server)


PROBE = None


def main():
    global PROBE
    launcher_exe, PROBE, work = (pathlib.Path(a).resolve() for a in sys.argv[1:4])
    prefix = pathlib.Path(os.environ["WINEPREFIX"])
    install = prefix / "drive_c/Games/kestrel52/faults"
    for name, case in (("stall", lambda w: stalled_download_is_tried_again(launcher_exe, w, install)),
                       ("refused", lambda w: refused_configuration_shows_a_box(launcher_exe, w,
                                                                               install)),
                       ("start-folder",
                        lambda w: second_copy_in_the_start_folder_ends(launcher_exe, w, prefix))):
        shutil.rmtree(install, ignore_errors=True)
        case_dir = work / name
        case_dir.mkdir(parents=True, exist_ok=True)
        case(case_dir)
    if failures:
        print("run_faults: failed", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
