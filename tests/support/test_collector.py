"""A small HTTPS collector on 127.0.0.1 for the browser tests: it takes the
analytics form POST (datas=<a JSON array of records>) at /eventv5 and keeps
every record, and answers with the CORS headers a page on another origin
needs to read its answer (or without them, to see the browser refuse it).

    cert = Certificate(folder)          # made with openssl for the run
    with TestCollector(cert) as c:       # c.url is https://127.0.0.1:PORT
        c.cors = False                   # the browser then refuses every answer
        c.records                        # what arrived, in order, as parsed objects

Chromium trusts the certificate when started with cert.chromium_flag()
(the key's SPKI hash): only this key is trusted, certificate checks stay on.
"""

import base64
import hashlib
import http.server
import json
import os
import ssl
import subprocess
import threading
import urllib.parse


class Certificate:
    """A self-signed certificate for 127.0.0.1 and localhost."""

    def __init__(self, folder, name="collector"):
        self.cert = os.path.join(folder, f"{name}-cert.pem")
        self.key = os.path.join(folder, f"{name}-key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", self.key,
                        "-out", self.cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                        "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
                       check=True, capture_output=True)
        der = subprocess.run(["openssl", "x509", "-in", self.cert, "-pubkey", "-noout"],
                             check=True, capture_output=True).stdout
        spki = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=der,
                              check=True, capture_output=True).stdout
        self.spki_hash = base64.b64encode(hashlib.sha256(spki).digest()).decode()

    def chromium_flag(self):
        return f"--ignore-certificate-errors-spki-list={self.spki_hash}"


class TestCollector:
    def __init__(self, certificate):
        self.cors = True      # answer with Access-Control-Allow-Origin
        self.status = 200     # the answer's status
        self.records = []     # every record received, parsed, in order of arrival
        self.requests = 0
        self._lock = threading.Lock()
        collector = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def _cors(self):
                if collector.cors:
                    self.send_header("Access-Control-Allow-Origin", self.headers.get("Origin") or "*")
                    self.send_header("Access-Control-Allow-Methods", "POST")
                    self.send_header("Access-Control-Allow-Headers", "Content-Type")

            def do_OPTIONS(self):  # a preflight, should a browser send one
                self.send_response(204)
                self._cors()
                self.send_header("Content-Length", "0")
                self.end_headers()

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", 0))).decode()
                with collector._lock:
                    collector.requests += 1
                    status = collector.status
                    if self.path == "/eventv5" and body.startswith("datas=") and 200 <= status < 300:
                        collector.records.extend(json.loads(urllib.parse.unquote(body[len("datas="):])))
                self.send_response(status)
                self._cors()
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length", "2")
                self.end_headers()
                self.wfile.write(b"ok")

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate.cert, certificate.key)
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.url = f"https://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def received(self):
        with self._lock:
            return list(self.records)

    def close(self):
        self.server.shutdown()
        self.server.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
