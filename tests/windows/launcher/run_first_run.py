#!/usr/bin/env python3
"""A player's first run under Wine, end to end: a fresh prefix, no
KRN_INSTALL_DIR, the game absent, the launcher started from the user's
downloads folder. The launcher makes "C:\\Games\\kestrel52\\qor", copies
itself there, writes qor\\7za.dll and uninst.exe, sets the browser-emulation
value, puts Varnholm.lnk on the desktop pointing at the installed copy,
downloads the package and unpacks it through 7za.dll, and sends its signed
reports over https with the test CA; the downloads folder keeps only what
the player put there. With --game and --standin the page then logs in: the
launcher hosts the stand-in browser control (standin_browser.dll, registered
in the prefix for the control's class), which completes the launcher page
and calls window.external.AppLogin, and the game (a PE built with MinGW that
records its command line) starts with the exact command line. Then the release build (windows-release) started with
KRN_* settings must ignore every one of them.

With --name, --folder and --locale the player is another one: a launcher
saved under another file name (such as "启动器.exe") into another folder of
the profile (such as "下载"), on a system of another language (zh_CN.UTF-8,
made by localedef into a folder of this run and named by LOCPATH, gives
Wine the ANSI code page 936).

What the first run must leave and send (the payloads, the reports each once
and in their orders, the log's lines in order, the game's command line) is
the table CONTRACT_JSON (tests/contract/first-run.json), which the Linux
end-to-end test checks against too; this script adds what only Windows has
(the browser-emulation value, the shell link's target, the downloads folder
left as it was, the release build).

Called by scripts/test-windows, which has set DISPLAY (its Xvfb) and
WINEDEBUG; this script makes its own prefix and home. Every server listens
on 127.0.0.1 only.

usage: run_first_run.py LAUNCHER_EXE WINDOW_PROBE_EXE ENGINE_DLL UNINST_EXE WORK_DIR
                        --contract CONTRACT_JSON
                        [--game GAME_EXE --standin STANDIN_DLL]
                        [--release RELEASE_LAUNCHER_EXE] [--screenshot PNG]
                        [--name FILE_NAME] [--folder FOLDER_NAME] [--locale LOCALE]
"""
import argparse
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import run_launcher as common  # noqa: E402
from cjk_fonts import link_cjk_fonts  # noqa: E402
from run_launcher import (REPORT_KEY, SHELL_LINK_HEADER, TITLE, TOKEN, WINE_CALL_WAIT_S,  # noqa: E402
                          check, failures, probe, run_in_wine, start_server, wait_exit,
                          wait_for_window)

INSTALL_WINDOWS = r"C:\Games\kestrel52\qor"
EMULATION_KEY = (r"HKLM\SOFTWARE\Microsoft\Internet Explorer\MAIN\FeatureControl"
                 r"\FEATURE_BROWSER_EMULATION")
GAME_BYTES = b"MZ stands in for the game\r\n"
WEB_BROWSER_CLASS = r"HKLM\Software\Classes\CLSID\{8856F961-340A-11D0-A96B-00C04FD705A2}"
# Bounds of waits for Wine, not the launcher's figures.
PREFIX_WAIT_S = 300
UNPACK_WAIT_S = 120
# The caption of the box of a start that cannot go on.
START_FAILURE_CAPTION = "提示"


def make_package(work, game_bytes):
    """The game's package, made by 7zz: qor.exe and a data file."""
    src = work / "package-src"
    (src / "data").mkdir(parents=True)
    (src / "qor.exe").write_bytes(game_bytes)
    (src / "data/north.map").write_text("line of a map\n" * 2000)
    served = work / "served"
    served.mkdir()
    subprocess.run(["7zz", "a", "-bd", "-bso0", str(served / "qor.7z"), "."], cwd=src, check=True,
                   stdout=subprocess.DEVNULL)
    return src, served


def register_standin(standin, env):
    """The stand-in browser control serves the control's class in the prefix."""
    code, path = run_in_wine(["winepath", "-w", str(standin)], WINE_CALL_WAIT_S, env)
    key = WEB_BROWSER_CLASS + r"\InprocServer32"
    results = [code,
               run_in_wine(["wine", "reg", "add", key, "/ve", "/d", path.strip(), "/f"],
                           WINE_CALL_WAIT_S, env)[0],
               run_in_wine(["wine", "reg", "add", key, "/v", "ThreadingModel", "/d", "Apartment",
                            "/f"], WINE_CALL_WAIT_S, env)[0]]
    return check(results == [0, 0, 0], "the stand-in browser control is registered in the prefix")


def locale_env(work, locale):
    """The environment that gives Wine `locale`, made into a folder of this run
    (no system locale is changed); nothing when localedef cannot make it."""
    folder = work / "locales"
    folder.mkdir(parents=True, exist_ok=True)
    language, _, charset = locale.partition(".")
    made = subprocess.run(["localedef", "-i", language, "-f", charset or "UTF-8",
                           str(folder / locale)], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode
    # localedef warns (exit code 1) about some of the locales' own sources.
    if made > 1 or not (folder / locale).is_dir():
        return None
    return {"LOCPATH": str(folder), "LANG": locale, "LC_ALL": locale}


def check_page_has_the_keyboard(probe_exe):
    """Once the page has loaded (the stand-in completes it while the dialog is
    still being made), the window is no longer kept above other programs'
    windows and the keyboard is in the page, not on a button, where Space
    would minimise the launcher."""
    state = ""

    def settled():
        nonlocal state
        state = probe(probe_exe, "state", TITLE)[1].strip()
        focus = state.partition(" focus:")[2]
        return state.startswith("topmost:0 ") and focus.split(":")[0] not in ("Button", "none")

    check(common.wait_for(settled, 20),
          f"after the page loaded the window is not topmost and the page has the keyboard "
          f"(window_probe state: {state!r})")


class Contract:
    """The first run's table as this system's run reads it."""

    def __init__(self, path):
        self.table = json.loads(pathlib.Path(path).read_text(encoding="utf-8"))
        self.windows = self.table["platforms"]["windows"]
        self.login = self.table["login"]["base64"]

    def fill(self, text, window):
        """`text` with {logged}, {login} and {window} filled in."""
        text = text.replace("{logged}", self.table["game"]["logged"])
        return text.replace("{login}", self.login).replace("{window}", window)

    def run(self, name, logs_in):
        """The run `name` without the login's reports and lines when the page
        does not log in: its reports, their orders and its log lines."""
        check(name in self.windows["runs"], f"the run \"{name}\" is one Windows runs")
        run = self.table["runs"][name]
        keep = (lambda item: True) if logs_in else (lambda item: item not in run["login only"])
        orders = [[r for r in order if keep(r)] for order in run["order"]]
        return ([r for r in run["reports"] if keep(r)], [o for o in orders if len(o) > 1],
                [line for line in run["log"] if keep(line)])

    def command_line(self, line):
        """The launcher's window in the game's command line `line`, or None
        when the line is not the table's."""
        words = [r"([1-9]\d*)" if w == "{window}" else re.escape(self.fill(w, ""))
                 for w in self.table["game"]["argv"]]
        match = re.fullmatch(" ".join(words), line)
        return match.group(1) if match else None


def log_in_and_start_game(contract, launcher, login_file, install):
    """The page logs in through the stand-in browser control; the launcher
    starts the game with its exact command line and ends. The game records
    its command line in seen.txt in the directory it was started in. The
    launcher's window in that line, or None."""
    login_file.write_text(contract.login)
    code = wait_exit(launcher, 60)
    check(code == 0, f"after AppLogin the launcher ends with 0 (got {code})")
    seen = install / "seen.txt"
    if not check(common.wait_for(seen.exists, 30), "the game started in the install directory"):
        return None
    lines = seen.read_text(errors="replace").splitlines()
    line = next((l[len("line:"):] for l in lines if l.startswith("line:")), "")
    window = contract.command_line(line)
    wanted = " ".join(contract.table["game"]["argv"]).replace("{login}", contract.login)
    check(window is not None, f"with the command line \"{wanted}\" (got {line!r})")
    return window


def check_reports(reports, orders, received):
    """Each report once, signed, over https, and no other; in each order."""
    types = [r["fields"].get("type") for r in received]
    for event in reports:
        got = [r for r in received if r["fields"].get("type") == event]
        check(len(got) == 1 and got[0]["sign_ok"] and got[0]["https"],
              f"the report \"{event}\" reached the server once, over https, signed")
    check(sorted(types) == sorted(reports), f"and no other report (got {types})")
    for order in orders:
        at = [types.index(t) if t in types else -1 for t in order]
        check(all(0 <= a < b for a, b in zip(at, at[1:])),
              f"the reports arrived in the order {order} (got {types})")


def check_log_lines(lines, log):
    """The lines in the log, in their order."""
    at = 0
    for line in lines:
        found = log.find(line, at)
        if not check(found >= 0, f"the log says \"{line}\" after the lines before it"):
            return
        at = found


def screenshot(target):
    """The whole Xvfb screen, cut to the launcher's window at the top left."""
    shot = target.with_suffix(".full.png")
    code = subprocess.run(["import", "-window", "root", str(shot)],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          timeout=60).returncode
    if code == 0:
        subprocess.run(["convert", str(shot), "-trim", "+repage", str(target)], timeout=60)
        shot.unlink()
    return target.exists()


def check_release_ignores_settings(release_exe, probe_exe, prefix_env, work, install):
    """The release build started with KRN_* settings that point elsewhere: it
    uses the build's own install directory and configuration address, and
    none of the settings. Its configuration cannot be had, so it tells the
    player in a box ("提示") and ends once the player has closed it."""
    other = pathlib.Path(prefix_env["WINEPREFIX"]) / "drive_c/elsewhere"
    server, info = start_server(work, "--request-log", str(work / "release-requests.log"),
                                name="release")
    base = f"http://127.0.0.1:{info['http_port']}"
    env = dict(prefix_env,
               KRN_INSTALL_DIR=r"C:\elsewhere",
               KRN_CONFIG_URL=base + "/package/kestrel52/PCDownloadCfg.json",
               KRN_PAGE_URL=base + "/url/rozeriz.php?gn=qor",
               KRN_REPORT_URL=base + "/log/log",
               KRN_REPORT_KEY=REPORT_KEY)
    logs_before = common.launcher_log(install)
    try:
        release = subprocess.Popen(["wine", str(release_exe)], env=env, cwd=work,
                                   stdout=open(work / "release.out", "wb"))
        boxed = probe(probe_exe, "close", START_FAILURE_CAPTION, "90", wait=90)[0] == 0
        code = wait_exit(release, 60)
        if code is None:
            release.kill()
    finally:
        server.terminate()
        server.wait()
    requests = (work / "release-requests.log")
    check(not requests.exists() or not requests.read_text().strip(),
          "the release build sent nothing to the servers the KRN_* settings name")
    check(not other.exists(), "nor used the install directory KRN_INSTALL_DIR names")
    added = common.launcher_log(install)[len(logs_before):]
    check("cfg check err" in added,
          "it fetched the build's own configuration address (unreachable here) and logged "
          "its failure in the build's install directory")
    check(boxed, f"it told the player in the box \"{START_FAILURE_CAPTION}\", closed here")
    check(code == 1, f"and ended with 1 once the box was closed (got {code})")


def main():
    parser = argparse.ArgumentParser()
    for name in ("launcher", "probe", "engine", "uninst", "work"):
        parser.add_argument(name, type=lambda a: pathlib.Path(a).resolve())
    parser.add_argument("--contract", required=True, type=Contract)
    parser.add_argument("--game", type=lambda a: pathlib.Path(a).resolve())
    parser.add_argument("--standin", type=lambda a: pathlib.Path(a).resolve())
    parser.add_argument("--release", type=lambda a: pathlib.Path(a).resolve())
    parser.add_argument("--screenshot", type=lambda a: pathlib.Path(a).resolve())
    parser.add_argument("--name", default="KRNLaunch.exe")
    parser.add_argument("--folder", default="Downloads")
    parser.add_argument("--locale")
    args = parser.parse_args()
    work = args.work
    work.mkdir(parents=True, exist_ok=True)
    name = args.name
    contract = args.contract

    # A prefix and a home of its own: nothing of the other steps' runs.
    home = work / "home"
    # Wine links the profile's folders to these (to the home itself when
    # missing, which would make the desktop and the downloads one folder).
    for folder in ("Desktop", "Downloads"):
        (home / folder).mkdir(parents=True)
    env = {k: v for k, v in os.environ.items() if not k.startswith("KRN_")}
    env.update(HOME=str(home), WINEPREFIX=str(work / "prefix"))
    if args.locale:
        language = locale_env(work, args.locale)
        if not check(language is not None, f"the locale {args.locale} is made for this run"):
            return 1
        env.update(language)
    os.environ.update(HOME=env["HOME"], WINEPREFIX=env["WINEPREFIX"])
    code, _ = run_in_wine(["wineboot", "-i"], PREFIX_WAIT_S, env)
    if not check(code == 0, "a fresh Wine prefix is made"):
        return 1
    run_in_wine(["wineserver", "-w"], PREFIX_WAIT_S, env)
    # The status texts in Chinese, not boxes, as on Windows.
    check(link_cjk_fonts(env), "the prefix's dialog fonts are linked to a CJK font")
    run_in_wine(["wineserver", "-w"], PREFIX_WAIT_S, env)
    prefix = pathlib.Path(env["WINEPREFIX"])
    install = prefix / "drive_c/Games/kestrel52/qor"
    check(not install.exists(), "the install directory is not there yet")
    if args.locale:
        code, out = run_in_wine(["wine", "reg", "query", r"HKLM\System\CurrentControlSet\Control"
                                 r"\Nls\CodePage", "/v", "ACP"], WINE_CALL_WAIT_S, env)
        check(code == 0 and re.search(r"ACP\s+REG_SZ\s+936", out) is not None,
              f"under {args.locale} the ANSI code page is 936 (reg query: {out.strip()!r})")

    users = [p for p in (prefix / "drive_c/users").iterdir()
             if p.name not in ("Public", "Default") and p.is_dir()]
    if not check(len(users) == 1, "the prefix has its user's profile folder"):
        return 1
    downloads = users[0] / args.folder
    downloads.mkdir(exist_ok=True)
    started_exe = downloads / name
    shutil.copyfile(args.launcher, started_exe)

    # The package from one server, the configuration that names it and the
    # report endpoint from another.
    game_bytes = args.game.read_bytes() if args.game else GAME_BYTES
    src, served = make_package(work, game_bytes)
    login_file = work / "login.txt"
    logs_in = bool(args.game and args.standin) and register_standin(args.standin, env)
    packages, package_info = start_server(work, "--package-dir", str(served), "--https-port", "-1",
                                          name="packages")
    config = {"path": "./qor", "packageName": "qor.7z",
              "gamePath": f"http://127.0.0.1:{package_info['http_port']}/package/qor.7z"}
    server, info = start_server(work, "--config", json.dumps(config))
    base = f"http://127.0.0.1:{info['http_port']}"
    code, ca_file = run_in_wine(["winepath", "-w", info["ca_file"]], WINE_CALL_WAIT_S, env)
    run_env = dict(env,
                   KRN_CONFIG_URL=base + "/package/kestrel52/PCDownloadCfg.json",
                   KRN_PAGE_URL=base + "/url/rozeriz.php?gn=qor",
                   KRN_REPORT_URL=f"https://127.0.0.1:{info['https_port']}/log/log",
                   KRN_REPORT_KEY=REPORT_KEY,
                   KRN_CA_FILE=ca_file.strip())
    if logs_in:
        run_env["KRN_STANDIN_LOGIN_FILE"] = run_in_wine(["winepath", "-w", str(login_file)],
                                                        WINE_CALL_WAIT_S, env)[1].strip()
    window = None
    launcher = subprocess.Popen(["wine", str(started_exe), "--tokenc", TOKEN], env=run_env,
                                cwd=downloads, stdout=open(work / "first.out", "wb"))
    try:
        size = wait_for_window(args.probe)
        if not check(size is not None, f"the window \"{TITLE}\" comes up"):
            common.describe_stuck_run(install, args.probe)
        ready = contract.table["ready"]["log"]
        unpacked = common.wait_for(lambda: ready in common.launcher_log(install), UNPACK_WAIT_S)
        check(unpacked, f"the package is downloaded and unpacked (\"{ready}\")")
        if args.screenshot and size is not None:
            check(screenshot(args.screenshot), f"a screenshot is saved as {args.screenshot}")

        if logs_in:
            check_page_has_the_keyboard(args.probe)
            window = log_in_and_start_game(contract, launcher, login_file, install)
        else:
            check(probe(args.probe, "close", TITLE)[0] == 0, "WM_CLOSE posted to the launcher")
            code = wait_exit(launcher, 60)
            check(code == 0, f"the launcher ends with 0 (got {code})")
    finally:
        if launcher.poll() is None:
            launcher.kill()
            launcher.wait()
        for process in (server, packages):
            process.terminate()
            process.wait()

    # The install directory, as the player's first run leaves it.
    check(install.is_dir(), f"{INSTALL_WINDOWS} was made")
    sources = {"engine": args.engine, "uninstaller": args.uninst, "launcher": args.launcher}
    for payload in contract.table["payloads"]["files"]:
        path = payload["path"].replace("{launcher}", name)
        if payload["from"] == "package":
            pairs = [(install / path / f.relative_to(src), f) for f in sorted(src.rglob("*"))
                     if f.is_file()]
        else:
            pairs = [(install / path, sources[payload["from"]])]
        for written, source in pairs:
            check(written.is_file() and written.read_bytes() == source.read_bytes(),
                  f"{written.relative_to(install)} is the {payload['from']}'s {source.name}")
    check(sorted(p.name for p in downloads.iterdir()) == [name],
          "the downloads folder holds only the launcher the player saved there "
          f"(holds {sorted(p.name for p in downloads.iterdir())})")

    code, out = run_in_wine(["wine", "reg", "query", EMULATION_KEY, "/v", name],
                            WINE_CALL_WAIT_S, env)
    check(code == 0 and "0x2af9" in out.lower(),
          f"the browser-emulation value of {name} is 11001 (reg query: {out.strip()!r})")

    shortcut, = contract.windows["shortcuts"]
    links = list(users[0].glob(shortcut)) + list(home.glob(shortcut))
    if check(len(links) >= 1, f"the profile holds {shortcut}"):
        data = links[0].read_bytes()
        check(data[:20] == SHELL_LINK_HEADER, "it is a shell link")
        target = INSTALL_WINDOWS + "\\" + name
        check(any(target.encode(code, "ignore") in data for code in ("utf-16-le", "gbk")),
              f"it points at the installed copy {target}")
        # A "/" would make the shell keep "qor/<name>" as one step of the link.
        step = "qor/" + name
        check(not any(step.encode(code, "ignore") in data for code in ("utf-16-le", "gbk")),
              f"and holds no step \"{step}\"")

    reports, orders, lines = contract.run("first", logs_in)
    check_reports(reports, orders, common.received_reports(work))
    log = common.launcher_log(install)
    check_log_lines([contract.fill(line, window or "<window>") for line in lines], log)
    check(contract.login not in log, "the login is not in the log")

    if args.release:
        check_release_ignores_settings(args.release, args.probe, env, work, install)

    if failures:
        print("run_first_run: failed; the log was:\n" + common.launcher_log(install), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
