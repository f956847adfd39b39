#!/usr/bin/env python3
"""Test and demo server of the launcher: download configuration, package files,
launcher page (static) over HTTP, and the event-report endpoint over HTTPS.

Binds 127.0.0.1 only. The first line on stdout is one JSON object with the
chosen ports and the certificate path, e.g.
  {"http_port": 18480, "https_port": 18443, "ca_file": "/tmp/x/cert.pem"}
See docs/network.md for the roles and the per-request modes.
"""

import argparse
import hashlib
import json
import mimetypes
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CONFIG_PATH = "/package/kestrel52/PCDownloadCfg.json"
PACKAGE_PREFIX = "/package/"
PAGE_PREFIX = "/url/"
REPORT_PATH = "/log/log"
NOT_FOUND_PAGE = b"<html><body><h1>404 Not Found</h1></body></html>\n"


class Roles:
    """What the server serves; filled from the command line."""

    def __init__(self, args):
        self.config = None
        if args.config_file:
            with open(args.config_file, "rb") as f:
                self.config = f.read()
        elif args.config is not None:
            self.config = args.config.encode("utf-8")
        self.package_dir = os.path.realpath(args.package_dir) if args.package_dir else None
        self.page_dir = os.path.realpath(args.page_dir) if args.page_dir else None
        self.report_key = (args.report_key or os.environ.get("KRN_REPORT_KEY", "")).encode()
        self.report_log = args.report_log
        self.report_lock = threading.Lock()
        self.request_log = args.request_log
        # times=N: how many requests of each target have met their mode.
        self.mode_counts = {}
        # Extra GET routes: prefix -> function(handler, path, query). Another
        # role (a dynamic page, say) registers itself here.
        self.get_routes = {}


def file_under(root, relative):
    """The file `relative` inside `root`, or None when it would leave it."""
    if root is None:
        return None
    full = os.path.realpath(os.path.join(root, relative.lstrip("/")))
    if full != root and not full.startswith(root + os.sep):
        return None
    return full if os.path.isfile(full) else None


def report_type(body):
    """The event type of a report body ("type=...&..."), or None."""
    for part in body.decode("utf-8", "replace").split("&"):
        if part.startswith("type="):
            return part[len("type="):]
    return None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "krn-testserver"
    roles = None  # set per server

    def log_message(self, *args):
        pass

    # --- dispatch --------------------------------------------------------

    def do_GET(self):
        self.log_request_line()
        url = urllib.parse.urlsplit(self.path)
        query = self.mode_for_this_request(urllib.parse.parse_qs(url.query))
        if self.hold_if_silent(query):
            return
        if url.path == CONFIG_PATH and self.roles.config is not None:
            self.send_body(200, self.roles.config, "application/json", query)
            return
        for prefix, route in self.roles.get_routes.items():
            if url.path.startswith(prefix):
                route(self, url.path, query)
                return
        if url.path.startswith(PACKAGE_PREFIX):
            self.send_file(self.roles.package_dir, url.path[len(PACKAGE_PREFIX):], query)
        elif url.path.startswith(PAGE_PREFIX):
            self.send_file(self.roles.page_dir, url.path[len(PAGE_PREFIX):], query)
        else:
            self.send_body(404, NOT_FOUND_PAGE, "text/html", {})

    def do_POST(self):
        self.log_request_line()
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length > 0 else b""
        if self.hold_if_silent(query, report_type(body)):
            return
        if url.path == REPORT_PATH:
            self.record_report(body)
            # answer=TEXT: the report is answered with TEXT (UTF-8) instead of "ok".
            answer = query.get("answer", ["ok"])[0].encode("utf-8")
            self.send_body(200, answer, "text/plain", query)
        else:
            self.send_body(404, NOT_FOUND_PAGE, "text/html", {})

    # --- behaviours --------------------------------------------------------

    def log_request_line(self):
        """--request-log: one line "METHOD target" per request, as it arrives."""
        if not self.roles.request_log:
            return
        line = "%s %s" % (self.command, self.path)
        if self.headers.get("Range"):
            line += " range=" + self.headers["Range"]
        with self.roles.report_lock, open(self.roles.request_log, "a") as f:
            f.write(line + "\n")

    def mode_for_this_request(self, query):
        """times=N: the mode applies to the first N requests of this exact
        target only; later ones are answered plainly (a fault that heals)."""
        if "times" not in query:
            return query
        with self.roles.report_lock:
            seen = self.roles.mode_counts.get(self.path, 0)
            self.roles.mode_counts[self.path] = seen + 1
        if seen < int(query["times"][0]):
            return query
        return {k: v for k, v in query.items() if k != "mode"}

    def hold_if_silent(self, query, event_type=None):
        """mode=silent: the connection is accepted and never answered; with
        only=TYPE, just the reports of that event type are held so."""
        if query.get("mode", [""])[0] != "silent":
            return False
        only = query.get("only", [None])[0]
        if only is not None and event_type != only:
            return False
        try:
            while self.connection.recv(4096):
                pass
        except OSError:
            pass
        self.close_connection = True
        return True

    def send_file(self, root, relative, query):
        path = file_under(root, urllib.parse.unquote(relative))
        if path is None:
            self.send_body(404, NOT_FOUND_PAGE, "text/html", {})
            return
        with open(path, "rb") as f:
            data = f.read()
        # A page must come as what it is: WebKit hands application/octet-stream
        # to its download machinery and shows nothing.
        content_type = "application/octet-stream"
        if root == self.roles.page_dir:
            content_type = mimetypes.guess_type(path)[0] or content_type
        start = self.range_start(len(data), query)
        if start is None:
            self.send_body(200, data, content_type, query)
        else:
            extra = {"Content-Range": "bytes %d-%d/%d" % (start, len(data) - 1, len(data))}
            self.send_body(206, data[start:], content_type, query, extra)

    def range_start(self, size, query):
        """The start of an honoured "Range: bytes=N-" request, else None.
        range=ignore answers every request whole."""
        header = self.headers.get("Range", "")
        if query.get("range", [""])[0] == "ignore" or not header.startswith("bytes="):
            return None
        first, _, last = header[len("bytes="):].partition("-")
        if last or not first.isdigit() or int(first) >= size:
            return None
        return int(first)

    def send_body(self, status, data, content_type, query, extra_headers=None):
        """Sends `data` as the mode of the request asks:
        (default) with Content-Length; mode=chunked without a length;
        mode=drop announces the full length, sends half and closes;
        mode=stall announces the full length, sends half and then nothing,
        the connection left open until the client goes away;
        mode=endless sends `data` over and over, chunked, until the client
        goes away. piece=N writes N bytes at a time; rate=B limits to B bytes/s;
        attachment=NAME adds "Content-Disposition: attachment" naming NAME."""
        mode = query.get("mode", [""])[0]
        piece = max(1, int(query.get("piece", ["65536"])[0]))
        rate = int(query.get("rate", ["0"])[0])
        if mode == "endless":
            self.send_endless(status, data or b"x", content_type)
            return
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        attachment = query.get("attachment", [None])[0]
        if attachment is not None:
            self.send_header("Content-Disposition", 'attachment; filename="%s"' % attachment)
        for name, value in (extra_headers or {}).items():
            self.send_header(name, value)
        if mode == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(len(data)))
        if mode in ("chunked", "drop"):
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if mode in ("drop", "stall"):
            data = data[: len(data) // 2]
        started = time.monotonic()
        sent = 0
        try:
            for start in range(0, len(data), piece):
                block = data[start:start + piece]
                if mode == "chunked":
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(block), block))
                else:
                    self.wfile.write(block)
                self.wfile.flush()
                sent += len(block)
                if rate > 0:
                    ahead = sent / rate - (time.monotonic() - started)
                    if ahead > 0:
                        time.sleep(ahead)
            if mode == "chunked":
                self.wfile.write(b"0\r\n\r\n")
            if mode == "drop":
                self.wfile.flush()
                self.connection.shutdown(socket.SHUT_RDWR)
            if mode == "stall":
                self.wfile.flush()
                while self.connection.recv(4096):
                    pass
                self.close_connection = True
        except OSError:
            self.close_connection = True

    def send_endless(self, status, data, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Connection", "close")
        self.close_connection = True
        self.end_headers()
        block = data * max(1, 65536 // len(data))
        try:
            while True:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(block), block))
        except OSError:
            pass

    def record_report(self, body):
        text = body.decode("utf-8", "replace")
        # The launcher sends its values unescaped; split on the separators only.
        fields = dict(p.split("=", 1) if "=" in p else (p, "") for p in text.split("&"))
        udid = fields.get("udid", "")
        expected = hashlib.md5(udid.encode("utf-8") + self.roles.report_key).hexdigest()
        entry = {
            "body": text,
            "fields": fields,
            "sign_ok": fields.get("sign") == expected,
            "content_type": self.headers.get("Content-Type", ""),
            "https": isinstance(self.connection, ssl.SSLSocket),
            "time": time.time(),
        }
        if self.roles.report_log:
            with self.roles.report_lock, open(self.roles.report_log, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")


class TlsServer(ThreadingHTTPServer):
    """HTTPS server that does each TLS handshake on the request's own thread,
    so a client that never speaks cannot block the others."""

    daemon_threads = True

    def __init__(self, address, handler, context):
        self.context = context
        super().__init__(address, handler)

    def finish_request(self, request, client_address):
        request.settimeout(30)
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError):
            return
        tls.settimeout(None)
        super().finish_request(tls, client_address)


class PlainServer(ThreadingHTTPServer):
    daemon_threads = True


DEFAULT_CERT_NAMES = "IP:127.0.0.1,DNS:localhost"


def der_items(data):
    """The (tag, content) pairs of consecutive DER items in `data`."""
    items = []
    at = 0
    while at < len(data):
        tag, length = data[at], data[at + 1]
        at += 2
        if length & 0x80:
            count = length & 0x7F
            length = int.from_bytes(data[at:at + count], "big")
            at += count
        items.append((tag, data[at:at + length]))
        at += length
    return items


def signature_numbers_are_full_length(cert):
    """Whether both numbers of the certificate's ECDSA P-256 signature take
    their 32 bytes. About one signature in 128 has a shorter one, and Wine's
    certificate check then calls the signature invalid (trust error 0x8), so
    nothing at all reaches a server with that certificate."""
    with open(cert, encoding="ascii") as f:
        der = ssl.PEM_cert_to_DER_cert(f.read())
    _, body = der_items(der)[0]
    _, signature = der_items(body)[2]  # the BIT STRING after tbsCertificate and the algorithm
    _, numbers = der_items(signature[1:])[0]  # after the count of unused bits
    return all(len(n.lstrip(b"\0")) == 32 for _, n in der_items(numbers))


def make_certificate(directory, names=DEFAULT_CERT_NAMES):
    """A self-signed certificate, made fresh at start, naming `names` (its
    subjectAltName). By default 127.0.0.1 and localhost, so a client may reach
    the server by either; tests of the host check name one or the other, or
    an address the server is not at. Made again until its signature is one
    that every client the tests use reads alike (Wine included)."""
    cert = os.path.join(directory, "cert.pem")
    key = os.path.join(directory, "key.pem")
    while True:
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
             "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
             "-subj", "/CN=krn-testserver", "-addext", "subjectAltName=" + names, "-addext",
             "basicConstraints=critical,CA:TRUE"],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if signature_numbers_are_full_length(cert):
            return cert, key


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--http-port", type=int, default=0, help="0: any free port")
    parser.add_argument("--https-port", type=int, default=0, help="0: any free port; -1: no HTTPS")
    parser.add_argument("--config", help="text of PCDownloadCfg.json")
    parser.add_argument("--config-file", help="file served as PCDownloadCfg.json")
    parser.add_argument("--package-dir", help="files served under /package/")
    parser.add_argument("--page-dir", help="files served under /url/ (query ignored)")
    parser.add_argument("--report-key", help="signing constant (default: $KRN_REPORT_KEY)")
    parser.add_argument("--report-log", help="append one JSON line per report here")
    parser.add_argument("--request-log", help="append one line per request here")
    parser.add_argument("--cert-dir", help="where to write cert.pem/key.pem (default: temporary)")
    parser.add_argument("--cert-names", default=DEFAULT_CERT_NAMES,
                        help="the certificate's subjectAltName (default: %(default)s)")
    args = parser.parse_args()

    roles = Roles(args)
    handler = type("BoundHandler", (Handler,), {"roles": roles})
    servers = [PlainServer(("127.0.0.1", args.http_port), handler)]
    info = {"http_port": servers[0].server_address[1]}

    cert_dir = None
    if args.https_port >= 0:
        cert_dir = args.cert_dir or tempfile.mkdtemp(prefix="krn-cert-")
        os.makedirs(cert_dir, exist_ok=True)
        cert, key = make_certificate(cert_dir, args.cert_names)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        servers.append(TlsServer(("127.0.0.1", args.https_port), handler, context))
        info["https_port"] = servers[1].server_address[1]
        info["ca_file"] = cert

    # The stop signals are blocked before any thread starts and taken with
    # sigwait: a handler that sets an Event can deadlock when the signal lands
    # while the main thread holds the Event's lock inside wait().
    stop = {signal.SIGTERM, signal.SIGINT}
    signal.pthread_sigmask(signal.SIG_BLOCK, stop)
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()

    sys.stdout.write(json.dumps(info) + "\n")
    sys.stdout.flush()
    signal.sigwait(stop)
    for server in servers:
        server.shutdown()
    if cert_dir and not args.cert_dir:
        shutil.rmtree(cert_dir, ignore_errors=True)


if __name__ == "__main__":
    main()
