#!/usr/bin/env python3
"""A web server that misbehaves as the channel tests need, on 127.0.0.1 only.

    channel_fault_server.py MODE ROOT PORT_FILE

Serves the files of ROOT like a static server, except:
  500       every request is answered 500
  huge      channel.json is a body of 2 GiB of spaces (sent until the client hangs up)
  hugepack  the pack (a .qor) is sent, then more bytes without end, up to 2 GiB
  stall     the pack's headers are sent, then nothing, for up to 120 s
  drip      channel.json is sent a byte every half second
  loop      channel.json redirects to itself
Writes the port it listens on to PORT_FILE once it listens. Every response is bounded in
bytes and in time, so the server cannot outlive its test by much.
"""
import http.server
import os
import socketserver
import sys
import time

MODE, ROOT, PORT_FILE = sys.argv[1], sys.argv[2], sys.argv[3]
LIMIT = 2 << 30
CHUNK = b" " * 65536


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def stream(self, first=b""):
        sent = 0
        try:
            if first:
                self.wfile.write(first)
                sent += len(first)
            while sent < LIMIT:
                self.wfile.write(CHUNK)
                sent += len(CHUNK)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def do_GET(self):
        name = os.path.basename(self.path.split("?")[0])
        if MODE == "500":
            body = b"internal error\n"
            self.send_response(500)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        path = os.path.join(ROOT, name)
        if MODE == "huge" and name == "channel.json":
            self.send_response(200)
            self.send_header("Content-Length", str(LIMIT))
            self.end_headers()
            self.stream()
            return
        if not name or not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(path, "rb") as f:
            data = f.read()
        if name == "channel.json" and MODE == "loop":
            self.send_response(302)
            self.send_header("Location", self.path)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if name == "channel.json" and MODE == "drip":
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            try:
                for i in range(min(len(data), 240)):
                    self.wfile.write(data[i:i + 1])
                    self.wfile.flush()
                    time.sleep(0.5)
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        if name.endswith(".qor") and MODE == "hugepack":
            self.send_response(200)
            self.send_header("Content-Length", str(LIMIT))
            self.end_headers()
            self.stream(data)
            return
        if name.endswith(".qor") and MODE == "stall":
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.flush()
            time.sleep(120)
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
with open(PORT_FILE + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(PORT_FILE + ".tmp", PORT_FILE)
server.timeout = 1
deadline = time.monotonic() + 600
while time.monotonic() < deadline:
    server.handle_request()
