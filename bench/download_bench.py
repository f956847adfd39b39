#!/usr/bin/env python3
"""Times DownloadToFile and DownloadPackage with the size and SHA-256 check
(bench/DownloadBench) against `curl -s -o`, and against `curl -s -o` then
`openssl dgst -sha256` (the check by hand, with the fastest hash tool a player
has), on the same 1 GiB file served by nginx on 127.0.0.1. Runs alternate;
prints the medians of wall and CPU time (user + system, from the child's
rusage), their ratios to curl, and what the check costs over the plain
download.

usage: download_bench.py BUILD_DIR [--rounds N] [--size-mib M] [--baseline EXE]
           [--cpus LIST] [--page]

--baseline EXE adds the checked download of another DownloadBench (an older
build, kept aside) to the same alternating series, so two builds compare
under the same load.
--cpus LIST runs the whole benchmark (server, every command, the page) on
those processors only ("0,1": a player's two cores).
--page keeps the launcher loading its page beside the downloads the whole
time (Xvfb and the demo servers of bench/startup_bench.py, game in place): a
fresh launcher each time, killed once its page has loaded.
"""

import argparse
import hashlib
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import startup_bench

NGINX_CONF = """
daemon off;
worker_processes 1;
pid {dir}/nginx.pid;
error_log {dir}/error.log;
events {{ worker_connections 64; }}
http {{
    access_log off;
    sendfile on;
    client_body_temp_path {dir}/tmp;
    proxy_temp_path {dir}/tmp;
    fastcgi_temp_path {dir}/tmp;
    uwsgi_temp_path {dir}/tmp;
    scgi_temp_path {dir}/tmp;
    server {{
        listen 127.0.0.1:{port};
        root {dir}/www;
    }}
}}
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def timed(command):
    """Wall seconds and CPU seconds (user + system) of one child process."""
    started = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - started
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(command)}")
    return wall, usage.ru_utime + usage.ru_stime


class PageLoads:
    """The launcher loading its page over and over on a thread of its own,
    until stopped; counts the loads."""

    def __init__(self, launcher):
        self.launcher = launcher
        self.loads = 0
        self.stopping = threading.Event()
        self.work = tempfile.mkdtemp(prefix="krn-bench-page-")
        self.xvfb, self.display = startup_bench.start_xvfb()
        self.server, self.server_env, self.reports = startup_bench.start_servers(self.work)
        self.thread = threading.Thread(target=self.run)
        self.thread.start()

    def run(self):
        home = os.path.join(self.work, "home")
        install = os.path.join(self.work, "install")
        os.makedirs(os.path.join(install, "qor"))
        with open(os.path.join(install, "qor", "qor.exe"), "w") as f:
            f.write("#!/bin/sh\n")
        while not self.stopping.is_set():
            shutil.rmtree(home, ignore_errors=True)
            os.makedirs(home)
            env = dict(os.environ, DISPLAY=self.display, HOME=home, KRN_INSTALL_DIR=install,
                       XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       XDG_CACHE_HOME=os.path.join(home, ".cache"),
                       XDG_DATA_HOME=os.path.join(home, ".local", "share"), **self.server_env)
            started = time.time()
            child = subprocess.Popen([self.launcher], env=env, cwd=self.work,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
            while not self.stopping.is_set() and time.time() < started + 60:
                if startup_bench.web_load_time(self.reports, started) is not None:
                    self.loads += 1
                    break
                time.sleep(0.02)
            os.killpg(child.pid, signal.SIGKILL)
            child.wait()

    def stop(self):
        self.stopping.set()
        self.thread.join()
        self.server.terminate()
        self.server.wait()
        self.xvfb.terminate()
        self.xvfb.wait()
        shutil.rmtree(self.work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--baseline", help="another DownloadBench to compare against")
    parser.add_argument("--cpus", help="processors for everything, as taskset -c takes them")
    parser.add_argument("--page", action="store_true", help="the launcher's page loading beside")
    args = parser.parse_args()
    ours_exe = os.path.join(args.build_dir, "bench", "DownloadBench")
    if args.cpus:
        # Before any thread or child: all of them inherit these processors.
        cpus = subprocess.run(["taskset", "-c", args.cpus, "sh", "-c", "nproc"],
                              capture_output=True, text=True, check=True).stdout.strip()
        os.sched_setaffinity(0, {int(c) for c in args.cpus.split(",")})
        print(f"on processors {args.cpus} ({cpus})")

    work = tempfile.mkdtemp(prefix="krn-bench-")
    os.chmod(work, 0o755)  # nginx's worker may run as another user
    nginx = None
    page = None
    try:
        os.makedirs(os.path.join(work, "www"))
        os.makedirs(os.path.join(work, "tmp"))
        digest = hashlib.sha256()
        with open(os.path.join(work, "www", "pkg.bin"), "wb") as f:
            block = os.urandom(1 << 20)
            for _ in range(args.size_mib):
                f.write(block)
                digest.update(block)
        port = free_port()
        with open(os.path.join(work, "nginx.conf"), "w") as f:
            f.write(NGINX_CONF.format(dir=work, port=port))
        nginx = subprocess.Popen(["nginx", "-c", os.path.join(work, "nginx.conf"), "-p", work])
        time.sleep(0.5)
        url = f"http://127.0.0.1:{port}/pkg.bin"
        out = os.path.join(work, "out.bin")
        commands = {
            "DownloadToFile": [ours_exe, url, out],
            "DownloadPackage": [ours_exe, url, out, str(args.size_mib << 20), digest.hexdigest()],
            "curl -s -o": ["curl", "-s", "-o", out, url],
            # What a player does to check a package by hand.
            "curl+openssl": ["sh", "-c", 'curl -s -o "$1" "$2" && openssl dgst -sha256 "$1"',
                             "sh", out, url],
        }
        if args.baseline:
            commands["baseline Package"] = commands["DownloadPackage"][:]
            commands["baseline Package"][0] = args.baseline
        # One warm-up each, so the served file is in the page cache for all.
        for command in commands.values():
            timed(command)
        os.sync()
        if args.page:
            page = PageLoads(os.path.join(os.path.abspath(args.build_dir), "app", "KRNLaunch"))
            time.sleep(2)  # its first load under way before the first run
        results = {name: [] for name in commands}
        names = list(commands)
        for round_index in range(args.rounds):
            # The order turns every round, so no command always runs first.
            shift = round_index % len(names)
            for name in names[shift:] + names[:shift]:
                command = commands[name]
                os.remove(out)
                # Each run starts with no dirty pages of the previous one.
                os.sync()
                results[name].append(timed(command))
                print(f"  {name:15s} wall {results[name][-1][0]:6.3f} s  "
                      f"cpu {results[name][-1][1]:6.3f} s", flush=True)
                if os.path.getsize(out) != args.size_mib << 20:
                    sys.exit(f"{name}: wrong size {os.path.getsize(out)}")
        medians = {}
        for name, runs in results.items():
            wall = statistics.median(r[0] for r in runs)
            cpu = statistics.median(r[1] for r in runs)
            medians[name] = (wall, cpu)
            print(f"{name:15s} wall {wall:6.3f} s  cpu {cpu:6.3f} s  "
                  f"({args.size_mib} MiB, {len(runs)} runs)")
        if page:
            if not page.thread.is_alive():
                sys.exit("the page loads stopped (see above)")
            print(f"page loads beside: {page.loads}")
        peers = ("curl -s -o", "curl+openssl")
        for peer in peers:
            theirs = medians[peer]
            for name in [n for n in commands if n not in peers]:
                ours = medians[name]
                print(f"{name} / {peer}: wall {ours[0] / theirs[0]:.2f}  "
                      f"cpu {ours[1] / theirs[1]:.2f}")
        plain, checked = medians["DownloadToFile"], medians["DownloadPackage"]
        print(f"check costs: wall {checked[0] - plain[0]:+.3f} s  cpu {checked[1] - plain[1]:+.3f} s")
    finally:
        if page:
            page.stop()
        if nginx:
            nginx.send_signal(signal.SIGQUIT)
            nginx.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
