#!/usr/bin/python3
"""The box's stand-in for the internet behind "Box Open": NetworkManager's connectivity check
(Debian's, http://network-test.debian.org/nm) answered inside the access points' namespace.

  connectivity-check.py ADDRESS MODE_FILE

MODE_FILE holds "full" (the answer of Debian's server: NetworkManager is online) or "portal" (a
captive portal's sign-in page instead); it is read at every request, so the mode changes without
a restart. No uplink is this server stopped.
"""
import http.server
import sys

ADDRESS, MODE_FILE = sys.argv[1], sys.argv[2]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        try:
            with open(MODE_FILE) as f:
                mode = f.read().strip()
        except OSError:
            mode = 'full'
        if mode == 'portal':
            body = b'<html><body>Sign in to Box Open</body></html>\n'
            self.send_response(302)
            self.send_header('Location', 'http://portal.box.test/login')
        else:
            body = b'NetworkManager is online\n'
            self.send_response(200)
            self.send_header('X-NetworkManager-Status', 'online')
        self.send_header('Content-Type', 'text/plain' if mode != 'portal' else 'text/html')
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Connection', 'close')
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, fmt, *args):
        sys.stderr.write('connectivity-check: %s %s\n' % (self.address_string(), fmt % args))


http.server.HTTPServer((ADDRESS, 80), Handler).serve_forever()
