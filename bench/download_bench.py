#!/usr/bin/env python3
"""Times DownloadToFile and DownloadPackage with the size and SHA-256 check
(bench/DownloadBench) against `curl -s -o`, and against `curl -s -o` then
`sha256sum` (the check by hand), on the same 1 GiB file served by nginx on
127.0.0.1. Runs alternate; prints the medians of wall and CPU time
(user + system, from the child's rusage), their ratios to curl, and what the
check costs over the plain download.

usage: download_bench.py BUILD_DIR [--rounds N] [--size-mib M] [--baseline EXE]

--baseline EXE adds the checked download of another DownloadBench (an older
build, kept aside) to the same alternating series, so two builds compare
under the same load.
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
import time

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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--baseline", help="another DownloadBench to compare against")
    args = parser.parse_args()
    ours_exe = os.path.join(args.build_dir, "bench", "DownloadBench")

    work = tempfile.mkdtemp(prefix="krn-bench-")
    os.chmod(work, 0o755)  # nginx's worker may run as another user
    nginx = None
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
            "curl+sha256sum": ["sh", "-c", 'curl -s -o "$1" "$2" && sha256sum "$1"', "sh", out, url],
        }
        if args.baseline:
            commands["baseline Package"] = commands["DownloadPackage"][:]
            commands["baseline Package"][0] = args.baseline
        # One warm-up each, so the served file is in the page cache for all.
        for command in commands.values():
            timed(command)
        os.sync()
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
        peers = ("curl -s -o", "curl+sha256sum")
        for peer in peers:
            theirs = medians[peer]
            for name in [n for n in commands if n not in peers]:
                ours = medians[name]
                print(f"{name} / {peer}: wall {ours[0] / theirs[0]:.2f}  "
                      f"cpu {ours[1] / theirs[1]:.2f}")
        plain, checked = medians["DownloadToFile"], medians["DownloadPackage"]
        print(f"check costs: wall {checked[0] - plain[0]:+.3f} s  cpu {checked[1] - plain[1]:+.3f} s")
    finally:
        if nginx:
            nginx.send_signal(signal.SIGQUIT)
            nginx.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
