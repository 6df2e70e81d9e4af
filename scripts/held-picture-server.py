#!/usr/bin/env python3
"""Serves the sample site's pictures on a free port of 127.0.0.1, but sends
only half of one of them and then holds that answer until it is ended.

Usage: held-picture-server.py PICTURES HELD_PATH READY
Prints the port on its first line; writes a line to READY (a FIFO) once the
held picture's half is sent, so that a caller can stop a download mid-way.
"""
import http.server
import os
import sys
import threading

pictures, held_path, ready = sys.argv[1:4]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        relative = self.path.lstrip("/")
        path = os.path.realpath(os.path.join(pictures, relative))
        if not path.startswith(os.path.realpath(pictures) + os.sep) or not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as file:
            body = file.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if relative != held_path:
            self.wfile.write(body)
            return
        self.wfile.write(body[: len(body) // 2])
        self.wfile.flush()
        with open(ready, "w") as signal:
            signal.write("held\n")
        threading.Event().wait()

    def log_message(self, *arguments):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
