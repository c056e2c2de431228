#!/usr/bin/env python3
"""HTTPS server on 127.0.0.1 for the weather client's tests.

Usage: tls_json_server.py CERT KEY [ELSEWHERE]. Prints the chosen port on its first line of
output, then answers every GET with a "j1"-shaped JSON body whose area name is the request's
path, so the test can see what arrived. A path that begins with "/away" is redirected to
ELSEWHERE, and one that begins with "/hop" to "/Paris?format=j1" on this server. Runs until
terminated.
"""
import http.server
import json
import ssl
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):  # noqa: N802 (name fixed by the base class)
        if self.path.startswith("/away") and len(sys.argv) > 3:
            return self.redirect(sys.argv[3])
        if self.path.startswith("/hop"):
            return self.redirect("/Paris?format=j1")
        body = json.dumps({
            "current_condition": [{"temp_C": "5", "weatherCode": "248",
                                   "weatherDesc": [{"value": "Fog"}]}],
            "nearest_area": [{"areaName": [{"value": self.path}]}],
            "user_agent": self.headers.get("User-Agent", ""),
        }).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


def main():
    cert, key = sys.argv[1], sys.argv[2]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
