"""The page's folder served on localhost by the server of scripts/serve-web (the WebAssembly type for
.wasm, the precompressed .br or .gz copy where the browser accepts one), from a thread of this process;
on request with a file damaged or missing, for the page's messages about its own files."""

import functools
import http.server
import importlib.machinery
import importlib.util
import os
import threading

SERVE_WEB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "serve-web")


def serve_web():
    """scripts/serve-web as a module."""
    loader = importlib.machinery.SourceFileLoader("serve_web", SERVE_WEB)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("serve_web", loader))
    loader.exec_module(module)
    return module


def damaged_copy(data):
    """The file with a stretch in its middle overwritten: its size and its start as they were, so
    that it loads and fails only where it is read."""
    middle = len(data) // 2
    stretch = min(4096, len(data) - middle)
    return data[:middle] + bytes(0xA5 ^ b for b in data[middle:middle + stretch]) + data[middle + stretch:]


class PageServer:
    """Serves folder on 127.0.0.1 at a free port; names in damaged are served as damaged_copy() of the
    file (uncompressed), names in missing as not found. requests holds every path asked for."""

    def __init__(self, folder, damaged=(), missing=()):
        self.requests = []
        server = self
        page_handler = serve_web().PageHandler

        class Handler(page_handler):
            def send_head(self):
                name = self.path.split("?")[0].lstrip("/") or "index.html"
                server.requests.append(self.path)
                if name in missing:
                    self.send_error(404)
                    return None
                if name not in damaged:
                    return super().send_head()
                with open(self.translate_path(self.path), "rb") as original:
                    data = damaged_copy(original.read())
                self.send_response(200)
                self.send_header("Content-Type", self.guess_type(name))
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                return _Body(data)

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
