#!/usr/bin/env python3
"""Serves the web pages of build/web on 127.0.0.1: web/serve.py [FOLDER] [PORT]"""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    # Browsers compile WebAssembly while it downloads only when it comes with its own type.
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".js": "text/javascript", ".data": "application/octet-stream"}

    def log_message(self, *args):
        pass


def server(folder, port=0):
    """An HTTP server of FOLDER on 127.0.0.1 (port 0: any free one); call serve_forever() on it."""
    return http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=folder))


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "build/web"
    httpd = server(folder, int(sys.argv[2]) if len(sys.argv) > 2 else 8080)
    print(f"Serving {folder} at http://127.0.0.1:{httpd.server_address[1]}/ "
          f"(the game: index.html, the player: player.html); Ctrl-C stops.", flush=True)
    try:
        httpd.serve_forever()
    except KeyboardInterrupt:
        pass
