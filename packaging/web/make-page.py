#!/usr/bin/env python3
"""Makes the page's folder, or brings it up to date: the page, the program, the manifest and its icons, the
licences, the brotli and gzip copies, and the service worker with the build's list of files.

Only what changed is written, each file under a temporary name and renamed into place, so a server
serving the folder meanwhile sends every file whole; the service worker, which names the build, is
written last, and what the build no longer has is removed after it. Run by the build:

  make-page.py --output DIR --epoch SECONDS --brotli PROGRAM --gzip PROGRAM --worker TEMPLATE
               NAME=SOURCE...   (NAME relative to DIR)
"""
import argparse
import base64
import hashlib
import json
import os
import subprocess
import sys

# What a browser may get precompressed (the server picks the copy by Accept-Encoding).
COMPRESSED = ('.html', '.js', '.css', '.wasm', '.webmanifest')
COPIES = ('.br', '.gz')
WORKER = 'rozdily-service-worker.js'
UNKEPT = ('LICENSES/', 'icons/', 'favicon.ico')
# Every file is dated within this many seconds after the source date, by its content: servers whose
# validators are a file's date and size (nginx's, Apache's) then tell a changed file from the one
# before, and the same build still dates its files alike on every machine.
DATE_SPREAD = 365 * 24 * 3600


def digest(data):
    return hashlib.sha256(data).digest()


def place(output, name, data, epoch):
    """Writes data as output/name unless it is there already; returns whether it was written."""
    path = os.path.join(output, name)
    try:
        with open(path, 'rb') as current:
            if current.read() == data:
                return False
    except OSError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    temporary = os.path.join(os.path.dirname(path), '.%s.new' % os.path.basename(path))
    with open(temporary, 'wb') as file:
        file.write(data)
    date = epoch + int.from_bytes(digest(data)[:4], 'big') % DATE_SPREAD
    os.utime(temporary, (date, date))
    os.replace(temporary, path)
    return True


def compress(program, arguments, data):
    return subprocess.run([program] + arguments, input=data, capture_output=True, check=True).stdout


def place_with_copies(args, name, data):
    """The file and, for what is served compressed, its brotli and gzip copies, remade when it changed."""
    changed = place(args.output, name, data, args.epoch)
    if name.endswith(COMPRESSED):
        for suffix, program, arguments in (('.br', args.brotli, ['--best', '--stdout']),
                                           ('.gz', args.gzip, ['-9', '-n', '--stdout'])):
            if changed or not os.path.isfile(os.path.join(args.output, name + suffix)):
                place(args.output, name + suffix, compress(program, arguments, data), args.epoch)
    return changed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ('--output', '--brotli', '--gzip', '--worker'):
        parser.add_argument(option, required=True)
    parser.add_argument('--epoch', type=int, required=True)
    parser.add_argument('files', nargs='+', metavar='NAME=SOURCE')
    args = parser.parse_args()
    os.makedirs(args.output, exist_ok=True)

    files = {}
    for pair in args.files:
        name, _, source = pair.partition('=')
        with open(source, 'rb') as file:
            files[name] = file.read()
    # The loader tells the share of the program received by the program's own size.
    if 'rozdily.wasm' in files:
        size = str(len(files['rozdily.wasm'])).encode()
        for name in files:
            if name.endswith('.js'):
                files[name] = files[name].replace(b'@PROGRAM_BYTES@', size)
    changed = [name for name, data in files.items() if place_with_copies(args, name, data)]

    # The worker keeps every file the page loads: not the copies, which the server sends in a file's
    # stead, the licences, or the icons (the manifest's and the tab's), which a browser fetches for
    # itself when it installs or shows the page, and whose fetch the worker's would only double. Each is checked against its hash; the build is named by all of them.
    integrity = {name: 'sha256-' + base64.b64encode(digest(data)).decode() for name, data in sorted(files.items())
                 if not name.startswith(UNKEPT)}
    build = hashlib.sha256(json.dumps(integrity, sort_keys=True).encode()).hexdigest()[:16]
    with open(args.worker, encoding='utf-8') as file:
        worker = file.read()
    worker = worker.replace('@BUILD@', build).replace('@FILES@', json.dumps(integrity, indent=2, ensure_ascii=False))
    if place_with_copies(args, WORKER, worker.encode()):
        changed.append(WORKER)

    wanted = set(files) | {WORKER}
    wanted |= {name + suffix for name in wanted if name.endswith(COMPRESSED) for suffix in COPIES}
    removed = []
    for folder, subfolders, names in os.walk(args.output, topdown=False):
        for name in names:
            relative = os.path.relpath(os.path.join(folder, name), args.output)
            if relative not in wanted:
                os.remove(os.path.join(folder, name))
                removed.append(relative)
        if folder != args.output and not os.listdir(folder):
            os.rmdir(folder)
    print('make-page: build %s; %s; %s' % (build, 'written: ' + ', '.join(changed) if changed else 'nothing changed',
                                           'removed: ' + ', '.join(removed) if removed else 'nothing removed'))


if __name__ == '__main__':
    sys.exit(main())
