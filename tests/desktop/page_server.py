"""The page's folder served on localhost as a static web host serves it: the WebAssembly type for .wasm,
the precompressed .br or .gz copy where the browser accepts one, and on request a file damaged or
missing, for the page's messages about its own files."""

import functools
import http.server
import os
import threading

TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
         ".css": "text/css; charset=utf-8", ".wasm": "application/wasm", ".ico": "image/vnd.microsoft.icon"}
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))   # best first


def damaged_copy(data):
    """The file with a stretch in its middle overwritten: its size and its start as they were, so
    that it loads and fails only where it is read."""
    middle = len(data) // 2
    stretch = min(4096, len(data) - middle)
    return data[:middle] + bytes(0xA5 ^ b for b in data[middle:middle + stretch]) + data[middle + stretch:]


class PageServer:
    """Serves folder on 127.0.0.1 at a free port from a thread of its own; names in damaged are served
    as damaged_copy() of the file, names in missing as not found. requests holds every path asked for."""

    def __init__(self, folder, damaged=(), missing=()):
        self.folder = folder
        self.requests = []
        server = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def send_head(self):
                name = self.path.split("?")[0].lstrip("/") or "index.html"
                server.requests.append(self.path)
                if name in missing:
                    self.send_error(404)
                    return None
                path = self.translate_path(self.path)
                if os.path.isdir(path):
                    path = os.path.join(path, "index.html")
                kind = TYPES.get(os.path.splitext(path)[1])
                if name in damaged:
                    with open(path, "rb") as original:
                        return self._answer(kind, damaged_copy(original.read()), None)
                accepted = {part.split(";")[0].strip() for part in self.headers.get("Accept-Encoding", "").split(",")}
                for encoding, suffix in ENCODINGS:
                    if kind and encoding in accepted and os.path.isfile(path + suffix):
                        with open(path + suffix, "rb") as compressed:
                            return self._answer(kind, compressed.read(), encoding)
                return super().send_head()

            def _answer(self, kind, data, encoding):
                self.send_response(200)
                self.send_header("Content-Type", kind)
                if encoding:
                    self.send_header("Content-Encoding", encoding)
                    self.send_header("Vary", "Accept-Encoding")
                self.send_header("Content-Length", str(len(data)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                return _Body(data)

            def guess_type(self, path):
                return TYPES.get(os.path.splitext(path)[1]) or super().guess_type(path)

            def log_message(self, *_args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
        self.origin = "http://127.0.0.1:%d" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()
        self.thread.join()


class _Body:
    """Bytes in memory as the file object SimpleHTTPRequestHandler copies to the client and closes."""

    def __init__(self, data):
        self.data = data

    def read(self, size=-1):
        data, self.data = (self.data, b"") if size < 0 else (self.data[:size], self.data[size:])
        return data

    def close(self):
        self.data = b""
