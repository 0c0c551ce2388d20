"""The runner that plays one scenario of scenarios.py on one backend for CTest, the table of scenarios
it plays, and its command line (run.py).

CTest registers `<backend>_<scenario>` only for the scenarios `run.py --list BACKEND` names
(tests/desktop/CMakeLists.txt); a case in which the backend raises Unable ends with SKIP_CODE and
the reason, which CTest reports as skipped. Adding a backend: its module here (desktop.py says what it implements),
its name in BACKENDS, one rozdily_add_desktop_cases() call in CMakeLists.txt.

The command line: run.py --backend NAME --executable GAME --decoder DECODER --pictures DIR [the
backend's OPTIONS] SCENARIO plays one scenario and prints PASS, FAIL or SKIP with the reason; --list and
--cannot print the tables, --list --needing CAPABILITY the scenarios among them that need it.
"""

import argparse
import dataclasses
import importlib
import os
import signal
import subprocess
import sys
import time

from desktop import Failure, Setup, Unable

SKIP_CODE = 77  # the exit code CTest takes as "skipped" (SKIP_RETURN_CODE)


@dataclasses.dataclass
class Scenario:
    name: str
    body: object
    needs: frozenset
    setup: Setup
    only: frozenset   # the backends it is written for, empty for every one
    why_only: str     # the reason, when only is set

    def reason_against(self, backend):
        """Why backend cannot run this scenario, or None when it can."""
        if self.only and backend.NAME not in self.only:
            return self.why_only
        for need in sorted(self.needs):
            if not backend.has(need):
                return backend.CANNOT.get(need, "%s lacks %s" % (backend.NAME, need))
        return None


SCENARIOS = {}


def scenario(name, needs=(), setup=Setup(), only=(), why_only=None):
    """Registers the decorated function(desk) as a scenario under name."""
    def register(body):
        if name in SCENARIOS:
            raise ValueError("two scenarios named " + name)
        if only and not why_only:
            raise ValueError("scenario %s is limited to %s without a reason" % (name, only))
        SCENARIOS[name] = Scenario(name, body, frozenset(needs), setup, frozenset(only), why_only)
        return body
    return register


BACKENDS = ("x11", "kwin", "gnome", "wine", "browser")


def backend_class(name):
    if name not in BACKENDS:
        raise SystemExit("no backend %s; the backends are %s" % (name, ", ".join(BACKENDS)))
    return importlib.import_module(name).Backend


def run(backend, case, args):
    """Plays one scenario on a fresh desktop of backend and returns the exit code for CTest.
    A case that failed while the game's output shows the backend's KNOWN_ABORT runs once more, and
    says so: any other failure, or that one twice, stays a failure."""
    def stop(number, _frame):
        raise Failure("stopped by signal %d" % number)
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    for attempt in (1, 2):
        started = time.monotonic()
        desk = None
        known_abort = False
        try:
            desk = backend(args, case.setup)
            with desk:
                case.body(desk)
            print("PASS %s_%s (%.1f s)%s" % (backend.NAME, case.name, time.monotonic() - started,
                                             ", on its second run" if attempt == 2 else ""))
            return 0
        except Unable as inability:
            print("SKIP %s_%s: %s" % (backend.NAME, case.name, inability))
            return SKIP_CODE
        except (Failure, subprocess.SubprocessError, OSError) as failure:
            print("FAIL %s_%s: %s" % (backend.NAME, case.name, failure), file=sys.stderr)
            known_abort = bool(backend.KNOWN_ABORT and desk and desk.aborted_by_known_fault())
            if attempt == 1 and known_abort:
                print("NOTE %s_%s: the game met the known fault %s; running the case once more"
                      % (backend.NAME, case.name, backend.KNOWN_ABORT), file=sys.stderr)
                continue
            return 1
    return 1


def main(argv=None):
    """Plays the scenario the command line names, or prints the tables; returns the exit code."""
    chosen = argparse.ArgumentParser(add_help=False)
    chosen.add_argument("--backend", choices=BACKENDS)
    name = chosen.parse_known_args(argv)[0].backend
    backend = backend_class(name) if name else None
    parser = argparse.ArgumentParser(description="Plays one scenario of scenarios.py on one desktop.")
    parser.add_argument("--backend", required=True, choices=BACKENDS)
    parser.add_argument("--list", action="store_true", help="print the scenarios this backend runs, one a line")
    parser.add_argument("--cannot", action="store_true", help="print the scenarios it does not run, and why")
    parser.add_argument("--needing", metavar="CAPABILITY", help="with --list: only the scenarios that need it")
    parser.add_argument("--executable", type=os.path.abspath, help="the game")
    parser.add_argument("--decoder", type=os.path.abspath, help="decode_picture, the game's decoder as a tool")
    parser.add_argument("--pictures", type=os.path.abspath, help="the directory of the embedded drawings")
    for flag, meaning in (backend.OPTIONS if backend else {}).items():
        parser.add_argument(flag, type=os.path.abspath, help="%s: %s" % (name, meaning))
    parser.add_argument("case", nargs="?")
    args = parser.parse_args(argv)
    import scenarios  # noqa: F401  (registers every scenario)
    import page_scenarios  # noqa: F401  (and the browser page's own)
    if args.list or args.cannot:
        for case_name, case in sorted(SCENARIOS.items()):
            reason = case.reason_against(backend)
            if args.list and reason is None and (args.needing is None or args.needing in case.needs):
                print(case_name)
            elif args.cannot and reason is not None:
                print("%s: %s" % (case_name, reason))
        return 0
    if args.case not in SCENARIOS:
        parser.error("no scenario %r; the scenarios are %s" % (args.case, ", ".join(sorted(SCENARIOS))))
    case = SCENARIOS[args.case]
    reason = case.reason_against(backend)
    if reason is not None:
        print("SKIP %s_%s: %s" % (backend.NAME, case.name, reason))
        return SKIP_CODE
    return run(backend, case, args)
