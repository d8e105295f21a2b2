#!/usr/bin/env python3
"""Update feed peer for the updater tests: serves a folder on 127.0.0.1 and a few hostile answers.

Usage: update_feed_server.py ROOT [CERT KEY]. Binds an ephemeral port and prints "PORT <n>".
  /files/NAME       the file with its length      /nolength/NAME   the file, no length
  /truncated/NAME   half the file, no length       /endless         bytes without end
  /status/CODE      that status                    /redirect/REST   302 to http://127.0.0.1:<port>/REST
  /agent            the request's User-Agent
  /trickle/NAME     the file with its length in 16 KiB pieces; while ROOT/hold or ROOT/hold-NAME
                    exists, it waits before each piece after the first (a transfer held mid-way)
Every request is appended to ROOT/requests.log as "PATH<TAB>USER-AGENT".
"""
import http.server
import os
import ssl
import sys
import threading
import time

ROOT = sys.argv[1]
LOG_LOCK = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def body(self, status, data, length=True):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        if length:
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def file(self, rest):
        # Only the first segment names the file: /files/a.zip/%2E%2E serves a.zip.
        path = os.path.join(ROOT, os.path.basename(rest.split("/")[0]))
        with open(path, "rb") as f:
            return f.read()

    def trickle(self, rest):
        data = self.file(rest)
        holds = [os.path.join(ROOT, "hold"), os.path.join(ROOT, "hold-" + os.path.basename(rest.split("/")[0]))]
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        piece = 16384
        for offset in range(0, len(data), piece):
            while offset > 0 and any(os.path.exists(h) for h in holds):
                time.sleep(0.02)
            self.wfile.write(data[offset : offset + piece])
            self.wfile.flush()

    def do_GET(self):
        with LOG_LOCK, open(os.path.join(ROOT, "requests.log"), "a") as log:
            log.write("%s\t%s\n" % (self.path, self.headers.get("User-Agent", "")))
        kind, _, rest = self.path.lstrip("/").partition("/")
        try:
            if kind == "files":
                self.body(200, self.file(rest))
            elif kind == "trickle":
                self.trickle(rest)
            elif kind == "nolength":
                self.body(200, self.file(rest), length=False)
            elif kind == "truncated":
                data = self.file(rest)
                self.body(200, data[: len(data) // 2], length=False)
            elif kind == "endless":
                self.send_response(200)
                self.end_headers()
                chunk = b"x" * 65536
                while True:
                    self.wfile.write(chunk)
            elif kind == "status":
                self.body(int(rest), b"status page\n")
            elif kind == "redirect":
                self.send_response(302)
                self.send_header("Location", "http://127.0.0.1:%d/%s" % (self.server.server_port, rest))
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif kind == "agent":
                self.body(200, self.headers.get("User-Agent", "").encode())
            else:
                self.body(404, b"unknown\n")
        except (BrokenPipeError, ConnectionResetError):
            pass
        except FileNotFoundError:
            self.body(404, b"missing\n")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if len(sys.argv) == 4:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print("PORT %d" % server.server_port, flush=True)
server.serve_forever()
