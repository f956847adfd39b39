#!/usr/bin/env python3
"""The demo and test server (tools/testserver.py) with the launcher page role:
/url/rozeriz.php is the login page (tools/page/rozeriz.html, any query), and
/url/go answers "go", or "wait" while the file named by --page-gate is absent.
Every option of tools/testserver.py applies as well."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import testserver  # noqa: E402

PAGE_FILE = os.path.join(HERE, "rozeriz.html")


def take_gate_option(argv):
    """Removes --page-gate FILE from argv; returns FILE or None."""
    if "--page-gate" not in argv:
        return None
    at = argv.index("--page-gate")
    gate = argv[at + 1] if at + 1 < len(argv) else None
    del argv[at:at + 2]
    return gate


GATE = take_gate_option(sys.argv)


def serve_page(handler, path, query):
    if path == "/url/go":
        ready = GATE is None or os.path.exists(GATE)
        handler.send_body(200, b"go" if ready else b"wait", "text/plain", {})
    elif path == "/url/rozeriz.php":
        with open(PAGE_FILE, "rb") as f:
            handler.send_body(200, f.read(), "text/html; charset=utf-8", {})
    else:
        handler.send_body(404, testserver.NOT_FOUND_PAGE, "text/html", {})


class PageRoles(testserver.Roles):
    def __init__(self, args):
        super().__init__(args)
        self.get_routes[testserver.PAGE_PREFIX] = serve_page


testserver.Roles = PageRoles

if __name__ == "__main__":
    testserver.main()
