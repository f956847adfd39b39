#!/usr/bin/env python3
"""Start-up figures of the launcher against the demo servers under Xvfb: process
start to the main window mapped, start to the first page load finished (the
report server's receipt of "web_load"), and the resident memory of the launcher
and of WebKit's processes (each, and the whole tree) once the page has loaded.
Each run uses a fresh
HOME and install directory with the game already in place, so no package work
competes. Prints every run and the medians; never pass/fail.

usage: startup_bench.py BUILD_DIR [--runs N] [--settle S]
           [--compare LABEL=LAUNCHER[,NAME=VALUE...]]... [--shots DIR]

--compare adds a variant: another launcher binary (for example one built from
an earlier commit; "-" for this build's) with extra environment settings. The
variants take turns run by run, so a loaded machine weighs on all of them
alike, and each gets its own table. --shots saves a picture of the page view
after the page load of each variant's first run and prints how many pixels
differ from the first variant's.
"""

import argparse
import ctypes
import ctypes.util
import json
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REPORT_KEY = "BenchReportKeyForLoopbackOnly001"
MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
# The page view on the bench's 1920 x 1080 screen: the 1280 x 725 window is
# centred, and the view sits at 524, 140 in it with 589 x 483 pixels.
PAGE_ON_SCREEN = "589x483+844+317"
GOALS = {"window": 0.8, "page": 2.0, "launcher_rss": 100.0, "tree_rss": 300.0}


class MapWatcher:
    """Sees top-level windows mapped on a display (no window manager runs, so
    the launcher's window is a child of the root)."""

    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                      ctypes.POINTER(ctypes.c_char_p)]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            sys.exit(f"cannot open display {display}")
        self.x.XSelectInput(self.dpy, self.x.XDefaultRootWindow(self.dpy),
                            SUBSTRUCTURE_NOTIFY_MASK)
        self.x.XSync(self.dpy, 1)  # drop anything from earlier runs

    def wait_mapped(self, title, deadline):
        """time.time() when a window titled `title` was seen mapped, or None."""
        event = (ctypes.c_long * 24)()
        fd = self.x.XConnectionNumber(self.dpy)
        while time.time() < deadline:
            while self.x.XPending(self.dpy):
                self.x.XNextEvent(self.dpy, event)
                seen = time.time()
                # XMapEvent: type, serial, send_event, display, event, window.
                if event[0] & 0xFFFFFFFF == MAP_NOTIFY and self.title(event[5]) == title:
                    return seen
            select.select([fd], [], [], 0.05)
        return None

    def title(self, window):
        name = ctypes.c_char_p()
        if self.x.XFetchName(self.dpy, window, ctypes.byref(name)) and name.value:
            return name.value.decode(errors="replace")
        return ""


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=[write],
                            stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            sys.exit("Xvfb did not start")
        number += chunk
    os.close(read)
    return xvfb, ":" + number.decode().strip()


def start_servers(work):
    """The demo servers: the page role when it is there, else a static page."""
    page_server = os.path.join(ROOT, "tools", "page", "pageserver.py")
    command = [sys.executable]
    if os.path.exists(page_server):
        command.append(page_server)
        page_path = "/url/rozeriz.php?gn=qor"
    else:
        command.append(os.path.join(ROOT, "tools", "testserver.py"))
        os.makedirs(os.path.join(work, "page"))
        with open(os.path.join(work, "page", "index.html"), "w") as f:
            f.write("<!DOCTYPE html><html><body><h1>Varnholm</h1></body></html>\n")
        command += ["--page-dir", os.path.join(work, "page")]
        page_path = "/url/index.html"
    reports = os.path.join(work, "reports.jsonl")
    config = json.dumps({"path": "./qor", "gamePath": "http://127.0.0.1:1/none.7z",
                         "packageName": "qor.7z"})
    command += ["--config", config, "--report-log", reports, "--report-key", REPORT_KEY,
                "--cert-dir", os.path.join(work, "cert")]
    server = subprocess.Popen(command, stdout=subprocess.PIPE)
    info = json.loads(server.stdout.readline())
    http = f"http://127.0.0.1:{info['http_port']}"
    env = {
        "KRN_PAGE_URL": http + page_path,
        "KRN_CONFIG_URL": http + "/package/kestrel52/PCDownloadCfg.json",
        "KRN_REPORT_URL": f"https://127.0.0.1:{info['https_port']}/log/log",
        "KRN_CA_FILE": info["ca_file"],
        "KRN_REPORT_KEY": REPORT_KEY,
    }
    return server, env, reports


def web_load_time(reports, after):
    try:
        with open(reports, encoding="utf-8") as f:
            for line in f:
                entry = json.loads(line)
                if entry["fields"].get("type") == "web_load" and entry["time"] >= after:
                    return entry["time"]
    except (OSError, ValueError):
        pass
    return None


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def memory_mb(pid, field):
    """A field of /proc/PID/smaps_rollup in MB: "Rss" (every page mapped in,
    shared library pages included) or "Pss" (shared pages divided among the
    processes that map them)."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return None


def rss_mb(pid):
    return memory_mb(pid, "Rss")


def command_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def one_run(launcher, display, server_env, reports, watcher, settle, extra_env=None, shot=None):
    work = tempfile.mkdtemp(prefix="krn-startup-")
    try:
        home = os.path.join(work, "home")
        install = os.path.join(work, "install")
        os.makedirs(os.path.join(install, "qor"))
        os.makedirs(home)
        with open(os.path.join(install, "qor", "qor.exe"), "w") as f:
            f.write("#!/bin/sh\n")
        env = dict(os.environ, DISPLAY=display, HOME=home, KRN_INSTALL_DIR=install,
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"), **server_env)
        env.update(extra_env or {})
        started = time.time()
        child = subprocess.Popen([launcher], env=env, cwd=work, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
        mapped = watcher.wait_mapped("Varnholm", started + 60)
        loaded = None
        while loaded is None and time.time() < started + 60:
            loaded = web_load_time(reports, started)
            time.sleep(0.02)
        time.sleep(settle)
        if shot:
            subprocess.run(["import", "-display", display, "-window", "root", "-crop",
                            PAGE_ON_SCREEN, shot],
                           stderr=subprocess.DEVNULL, check=False)
        launcher_rss = rss_mb(child.pid)
        launcher_pss = memory_mb(child.pid, "Pss")
        web_rss = network_rss = None
        tree_rss = launcher_rss
        for pid in descendants(child.pid):
            name = command_name(pid)
            rss = rss_mb(pid)
            if name.startswith("WebKitWebProces"):
                web_rss = rss
            elif name.startswith("WebKitNetworkPr"):
                network_rss = rss
            if tree_rss is not None and rss is not None:
                tree_rss += rss
        os.killpg(child.pid, signal.SIGKILL)
        child.wait()
        return {
            "window": mapped - started if mapped else None,
            "page": loaded - started if loaded else None,
            "launcher_rss": launcher_rss,
            "launcher_pss": launcher_pss,
            "web_rss": web_rss,
            "network_rss": network_rss,
            "tree_rss": tree_rss,
        }
    finally:
        shutil.rmtree(work, ignore_errors=True)


def fmt(value, unit):
    return "-" if value is None else f"{value:.2f} {unit}" if unit == "s" else f"{value:.0f} {unit}"


def parse_variant(text, default_launcher):
    """LABEL=LAUNCHER[,NAME=VALUE...] into (label, launcher, env)."""
    label, _, rest = text.partition("=")
    parts = rest.split(",")
    launcher = default_launcher if parts[0] in ("", "-") else os.path.abspath(parts[0])
    env = dict(p.split("=", 1) for p in parts[1:] if "=" in p)
    return label, launcher, env


def pixels_differing(a, b):
    """ImageMagick's count of differing pixels, or None."""
    out = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True,
                         text=True, check=False)
    try:
        return int(float(out.stderr.split()[0]))
    except (ValueError, IndexError):
        return None


def print_table(runs, prefix):
    rows = [("start to window mapped", "window", "s"), ("start to page loaded", "page", "s"),
            ("launcher RSS after load", "launcher_rss", "MB"),
            ("launcher PSS after load", "launcher_pss", "MB"),
            ("web process RSS after load", "web_rss", "MB"),
            ("network process RSS after load", "network_rss", "MB"),
            ("process tree RSS after load", "tree_rss", "MB")]
    for label, key, unit in rows:
        values = [r[key] for r in runs if r[key] is not None]
        median = statistics.median(values) if values else None
        goal = GOALS.get(key)
        goal_text = f"<= {goal:g} {unit}" if goal else ""
        print(f"{prefix} | {label:31s} | {fmt(median, unit):>8s} | "
              f"{len(values)}/{len(runs)} runs | {goal_text}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--settle", type=float, default=1.0,
                        help="seconds after the page load before memory is read")
    parser.add_argument("--compare", action="append", default=[],
                        help="LABEL=LAUNCHER[,NAME=VALUE...]: another variant to run")
    parser.add_argument("--shots", help="directory for one screen picture per variant")
    args = parser.parse_args()
    launcher = os.path.join(os.path.abspath(args.build_dir), "app", "KRNLaunch")
    variants = [("launcher", launcher, {})]
    if args.compare:
        variants = [parse_variant(v, launcher) for v in args.compare]
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)

    work = tempfile.mkdtemp(prefix="krn-startup-bench-")
    xvfb, display = start_xvfb()
    server = None
    try:
        server, server_env, reports = start_servers(work)
        watcher = MapWatcher(display)
        runs = {label: [] for label, _, _ in variants}
        shots = {}
        for i in range(args.runs):
            for label, binary, extra in variants:
                shot = None
                if args.shots and i == 0:
                    shot = shots[label] = os.path.join(args.shots, f"{label}.png")
                r = one_run(binary, display, server_env, reports, watcher, args.settle,
                            extra, shot)
                runs[label].append(r)
                print(f"  run {i + 1} {label}: window {fmt(r['window'], 's')}, "
                      f"page {fmt(r['page'], 's')}, launcher {fmt(r['launcher_rss'], 'MB')} "
                      f"(PSS {fmt(r['launcher_pss'], 'MB')}), web process "
                      f"{fmt(r['web_rss'], 'MB')}, network process "
                      f"{fmt(r['network_rss'], 'MB')}", flush=True)
        for label, binary, extra in variants:
            if len(variants) > 1:
                settings = " ".join(f"{k}={v}" for k, v in extra.items()) or "no extra settings"
                print(f"{label}: {binary}, {settings}")
            print_table(runs[label], "startup" if len(variants) == 1 else f"startup {label}")
        if len(shots) > 1:
            first = variants[0][0]
            for label in list(shots)[1:]:
                print(f"screen of {label} against {first}: "
                      f"{pixels_differing(shots[first], shots[label])} pixels differ")
    finally:
        if server:
            server.terminate()
            server.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
