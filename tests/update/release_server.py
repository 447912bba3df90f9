#!/usr/bin/env python3
"""A small HTTPS release server for the update tests and the benchmark.

Serves the routes of a JSON file, read again for every request, so a test can
change what the server does between requests:
  {"/latest.json": {"file": "latest.json"},
   "/gone": {"status": 404},
   "/moved": {"status": 302, "location": "http://127.0.0.1/x"},
   "/pkg.deb": {"file": "pkg.deb", "truncate": 1000, "nolength": true,
                "chunk": 65536, "delay": 0.01}}
"truncate" sends only that many bytes while announcing the whole length;
"nolength" sends no Content-Length; "chunk" and "delay" pace the body.
The port it listens on (on 127.0.0.1) is printed as the first line.
"""
import argparse
import json
import os
import ssl
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(self.server.routes_file) as f:
            routes = json.load(f)
        route = routes.get(self.path.split('?')[0], {'status': 404})
        status = route.get('status', 200)
        body = b''
        if 'file' in route:
            path = os.path.join(os.path.dirname(self.server.routes_file), route['file'])
            size = os.path.getsize(path)
        else:
            body = route.get('body', '').encode()
            size = len(body)
        self.send_response(status)
        self.send_header('Connection', 'close')
        if 'location' in route:
            self.send_header('Location', route['location'])
        if not route.get('nolength'):
            self.send_header('Content-Length', str(size))
        self.end_headers()
        limit = route.get('truncate', size)
        chunk = route.get('chunk', 256 * 1024)
        delay = route.get('delay', 0)
        try:
            if 'file' in route:
                with open(path, 'rb') as f:
                    sent = 0
                    while sent < limit:
                        piece = f.read(min(chunk, limit - sent))
                        if not piece:
                            break
                        self.wfile.write(piece)
                        self.wfile.flush()
                        sent += len(piece)
                        if delay:
                            time.sleep(delay)
            else:
                self.wfile.write(body[:limit])
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass
        self.close_connection = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--cert', required=True)
    parser.add_argument('--key', required=True)
    parser.add_argument('--routes', required=True)
    parser.add_argument('--port', type=int, default=0)
    args = parser.parse_args()
    server = ThreadingHTTPServer(('127.0.0.1', args.port), Handler)
    server.daemon_threads = True
    server.routes_file = os.path.abspath(args.routes)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    sys.stdout.close()
    server.serve_forever()


if __name__ == '__main__':
    main()
