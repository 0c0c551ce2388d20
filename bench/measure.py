#!/usr/bin/env python3
# Runs every benchmark side by side on this machine and prints the table of ratios against the goals.
"""Usage: measure.py BUILD_DIR [--runs N] [--windows BUILD_WINDOWS] [--repaints] [--docs [FILE]]

With --docs the tables also replace the ones between their markers in that file
(docs/benchmarks.md in the current folder by default). With --repaints only the repaint table
is measured.

First frame and peak memory: rozdily-first-frame against plain-qt (the same start-up in plain Qt)
and the bare windows on a private Xvfb, runs interleaved, and timed by hyperfine (medians); peak
memory from the kernel's accounting and /usr/bin/time -v (medians of the maximum RSS).
Moving on: rozdily-first-frame --move-on against plain-qt --move-on and bare-switch, each timing
itself from the button's release to the second window's first frame.
Instructions: callgrind, collecting only inside the function under test (its inclusive cost), or
the whole process to its first frame.
Repaints: the click on "Hodnocení" to its repaint, and a whole repaint of the first window, against
plain-qt doing the same, in instructions (callgrind), at each scale factor, on the offscreen platform.
The Windows build at rest (with --windows): bench/wine-idle, its CPU time under Wine with Windows' animations
on against off.
The programs share the session bus they are given (bench/run gives them a private one), so that
none tries to start a bus of its own or talks to the desktop's.
"""
import atexit
import json
import os
import platform
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

DRAWINGS = ["form2-upper", "form2-lower", "form1-upper", "form1-lower"]
WINDOWS = [("Form2", "Obrázek č. 1"), ("Form1", "Obrázek č. 2")]


def start_display():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        server.terminate()
        sys.exit("Xvfb reported no display")
    return server, ":" + number


def environment(**extra):
    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("QT_", "DISPLAY", "WAYLAND"))}
    env["XDG_RUNTIME_DIR"] = tempfile.mkdtemp(prefix="rozdily-bench-")
    atexit.register(shutil.rmtree, env["XDG_RUNTIME_DIR"], True)
    env.update(extra)
    return env


def hyperfine(commands, env, runs):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run(["hyperfine", "-N", "--style", "none", "--warmup", "5", "--runs", str(runs),
                        "--export-json", out.name] + commands, env=env, check=True, stdout=subprocess.DEVNULL)
        results = json.load(open(out.name))["results"]
    return [result["median"] for result in results]


def interleaved(commands, env, runs):
    """Runs the commands in turn, runs times each, so that a change of load on the machine
    falls on all of them alike. Returns per command the median wall time (s) and median peak
    resident memory (KiB), both from the kernel's accounting of each child (wait4)."""
    times = [[] for _ in commands]
    peaks = [[] for _ in commands]
    for _ in range(3):   # warm the page cache and fontconfig's caches
        for command in commands:
            subprocess.run(command, env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(runs):
        for index, command in enumerate(commands):
            start = time.perf_counter()
            child = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            _, status, usage = os.wait4(child.pid, 0)
            elapsed = time.perf_counter() - start
            child.returncode = os.waitstatus_to_exitcode(status)
            if child.returncode != 0:
                sys.exit("%s failed with %d" % (command, child.returncode))
            times[index].append(elapsed)
            peaks[index].append(usage.ru_maxrss)
    return [(statistics.median(t), statistics.median(p), t) for t, p in zip(times, peaks)]


def paired_ratio(ours, reference):
    """The median of the per-round ratios of two interleaved series, and its 95 % interval by
    bootstrap (fixed seed): where the interval holds 1, the two cannot be told apart."""
    ratios = [a / b for a, b in zip(ours, reference)]
    draw = random.Random(1)
    medians = sorted(statistics.median(draw.choices(ratios, k=len(ratios))) for _ in range(2000))
    return statistics.median(ratios), medians[50], medians[1949]


def peak_rss_kib(command, env, runs):
    values = []
    for _ in range(runs):
        finished = subprocess.run(["/usr/bin/time", "-v"] + command, env=env, capture_output=True, text=True)
        match = re.search(r"Maximum resident set size \(kbytes\): (\d+)", finished.stderr)
        if finished.returncode != 0 or not match:
            sys.exit("could not measure %s: %s" % (command, finished.stderr[-500:]))
        values.append(int(match.group(1)))
    return statistics.median(values)


def instructions(command, function, env, allow_zero=False):
    """The inclusive cost of function: callgrind collects only while it runs."""
    with tempfile.NamedTemporaryFile(prefix="callgrind.") as out:
        subprocess.run(["valgrind", "--tool=callgrind", "--toggle-collect=" + function,
                        "--callgrind-out-file=" + out.name] + command,
                       env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        text = open(out.name).read()
    match = re.search(r"^summary: (\d+)", text, re.MULTILINE)
    if not match or (int(match.group(1)) == 0 and not allow_zero):
        sys.exit("callgrind found no cost in %s for %s" % (function, command))
    return int(match.group(1))


def whole_process_instructions(command, env, keep=None):
    """Every instruction of the process, from its first to the first frame, where it ends. The
    profile is named after the process, so that a child it forks cannot write over it; keep
    names a file to copy the profile to, for callgrind_annotate."""
    with tempfile.TemporaryDirectory(prefix="callgrind.") as folder:
        child = subprocess.Popen(["valgrind", "--tool=callgrind", "--callgrind-out-file=%s/out.%%p" % folder] + command,
                                 env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if child.wait() != 0:
            sys.exit("%s failed under callgrind" % command)
        profile = open(os.path.join(folder, "out.%d" % child.pid)).read()
    match = re.search(r"^summary: (\d+)", profile, re.MULTILINE)
    if not match:
        sys.exit("callgrind found no cost for %s" % command)
    if keep:
        with open(keep, "w") as f:
            f.write(profile)
    return int(match.group(1))


def printed_medians(commands, env, runs):
    """Runs the commands in turn, runs times each; each prints one number (microseconds) it
    measured itself. Returns the median per command."""
    values = [[] for _ in commands]
    for round in range(runs + 3):   # the first three warm the caches
        for index, command in enumerate(commands):
            done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=60)
            if done.returncode != 0 or not done.stdout.strip().isdigit():
                sys.exit("%s failed: %s" % (command, done.stderr[-500:]))
            if round >= 3:
                values[index].append(int(done.stdout))
    return [statistics.median(v) for v in values], values


TABLE_BEGIN = "<!-- bench table: made by bench/run --docs -->\n"
TABLE_END = "<!-- end of bench table -->\n"


REPAINT_BEGIN = "<!-- repaint table: made by bench/run --docs -->\n"
REPAINT_END = "<!-- end of repaint table -->\n"


def update_docs(path, table, markers=(TABLE_BEGIN, TABLE_END)):
    """Replaces the table between the markers, so that the page shows the latest run."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    begin, end = text.find(markers[0]), text.find(markers[1])
    if begin < 0 or end < begin:
        sys.exit("%s has no markers %s" % (path, markers[0].strip()))
    with open(path, "w", encoding="utf-8") as f:
        f.write(text[:begin + len(markers[0])] + table + text[end:])
    print("%s: the table is updated" % path)


def docs_path():
    following = sys.argv[sys.argv.index("--docs") + 1:]
    return following[0] if following and not following[0].startswith("--") else "docs/benchmarks.md"


def cpu_name():
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return "unknown CPU"


# The scale factors the repaints are measured at: whole and fractional device pixel ratios.
SCALES = ["1", "1.25", "1.5", "2", "3"]
REPAINT_GOAL = 1.05


def repaint_table(program):
    """The evaluation click and a whole repaint of "Obrázek č. 1", the game against plain Qt, in
    instructions at each scale. Offscreen, on a screen large enough for the window at a scale of 3,
    so that no window is made smaller for its screen; callgrind collects only inside the costed
    function, in a process without threads of a window system."""
    folder = tempfile.mkdtemp(prefix="rozdily-bench-screen-")
    atexit.register(shutil.rmtree, folder, True)
    screen = os.path.join(folder, "screen.json")
    with open(screen, "w") as f:
        json.dump({"windowFrameMargins": False, "screens": [{"name": "bench", "x": 0, "y": 0, "width": 3840,
                                                             "height": 2400, "logicalDpi": 96,
                                                             "logicalBaseDpi": 96}]}, f)
    measures = [("--evaluate", "BenchEvaluationClick(*", "the click on \"Hodnocení\" to its repaint"),
                ("--repaint", "BenchWholeRepaint(*", "a whole repaint of \"Obrázek č. 1\"")]
    lines = ["Measured %s on %s, Linux %s." % (time.strftime("%Y-%m-%d"), cpu_name(), platform.release()), "",
             "| measure (instructions, callgrind) | QT_SCALE_FACTOR | Rozdíly | plain Qt | ratio | goal | met |",
             "| --- | --- | --- | --- | --- | --- | --- |"]
    for mode, function, measure in measures:
        for scale in SCALES:
            env = environment(QT_QPA_PLATFORM="offscreen:configfile=" + screen, QT_SCALE_FACTOR=scale)
            ours = instructions([program("rozdily-first-frame"), mode], function, env)
            plain = instructions([program("plain-qt"), mode], function, env)
            lines.append("| %s | %s | %s | %s | %.3f x | ≤ %.2f x | %s |" % (
                measure, scale, "{:,}".format(ours), "{:,}".format(plain), ours / plain, REPAINT_GOAL,
                "yes" if ours / plain <= REPAINT_GOAL else "NO"))
    return "\n".join(lines) + "\n"


def print_repaint_table(program):
    table = repaint_table(program)
    print(table, end="")
    if "--docs" in sys.argv:
        update_docs(docs_path(), table, (REPAINT_BEGIN, REPAINT_END))


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    bench = os.path.join(sys.argv[1], "bench")
    runs = int(sys.argv[sys.argv.index("--runs") + 1]) if "--runs" in sys.argv else 40
    program = lambda name: os.path.join(bench, name)
    if "--repaints" in sys.argv:
        print_repaint_table(program)
        return 0
    rows = []

    def row(measure, ours, reference, value, goal, met):
        rows.append((measure, ours, reference, value, goal, "" if goal.startswith("(") else "yes" if met else "NO"))

    load = os.getloadavg()[0]
    server, display = start_display()
    try:
        xenv = environment(DISPLAY=display, QT_QPA_PLATFORM="xcb")
        first_frame = [[program("rozdily-first-frame")], [program("bare-first-frame")]]
        (ours_s, ours_kib, ours_times), (bare_s, bare_kib, _), (text_s, text_kib, _), \
            (plain_s, plain_kib, plain_times) = interleaved(
                first_frame + [[program("bare-text-first-frame")], [program("plain-qt")]], xenv, runs)
        ratio, low, high = paired_ratio(ours_times, plain_times)
        row("first frame of \"Obrázek č. 1\" against the same start-up in plain Qt Widgets (median wall time, "
            "runs interleaved; median of the paired ratios, 95 %% interval %.3f to %.3f)" % (low, high),
            "%.1f ms" % (ours_s * 1e3), "%.1f ms" % (plain_s * 1e3), "%.3f x" % ratio, "within noise", low <= 1.0)
        row("first frame of \"Obrázek č. 1\" (median wall time, runs interleaved)", "%.1f ms" % (ours_s * 1e3),
            "%.1f ms" % (bare_s * 1e3), "%.3f x" % (ours_s / bare_s), "≤ 1.25 x", ours_s / bare_s <= 1.25)
        row("the same against a bare window with the embedded fonts and one line of text", "%.1f ms" % (ours_s * 1e3),
            "%.1f ms" % (text_s * 1e3), "%.3f x" % (ours_s / text_s), "≤ 1.05 x", ours_s / text_s <= 1.05)
        hyper_ours, hyper_bare = hyperfine([command[0] for command in first_frame], xenv, runs)
        row("the same timed by hyperfine (medians, one program after the other)", "%.1f ms" % (hyper_ours * 1e3),
            "%.1f ms" % (hyper_bare * 1e3), "%.3f x" % (hyper_ours / hyper_bare), "≤ 1.25 x",
            hyper_ours / hyper_bare <= 1.25)

        time_ours = peak_rss_kib(first_frame[0], xenv, 5)
        time_bare = peak_rss_kib(first_frame[1], xenv, 5)
        delta = (ours_kib - bare_kib) / 1024
        row("peak memory to that frame (median max RSS; /usr/bin/time -v: %.1f and %.1f MiB)" %
            (time_ours / 1024, time_bare / 1024), "%.1f MiB" % (ours_kib / 1024), "%.1f MiB" % (bare_kib / 1024),
            "%+.1f MiB" % delta, "≤ +6 MiB", delta <= 6)
        row("the same against the bare window with text", "%.1f MiB" % (ours_kib / 1024), "%.1f MiB" % (text_kib / 1024),
            "%+.1f MiB" % ((ours_kib - text_kib) / 1024), "(for reference)", True)
        row("the same against the start-up in plain Qt Widgets", "%.1f MiB" % (ours_kib / 1024),
            "%.1f MiB" % (plain_kib / 1024), "%+.1f MiB" % ((ours_kib - plain_kib) / 1024), "(for reference)", True)

        profiles = os.environ.get("ROZDILY_BENCH_PROFILES")
        keep = lambda name: os.path.join(profiles, "callgrind." + name) if profiles else None
        whole = [whole_process_instructions(command, xenv, keep(name)) for command, name in
                 zip(first_frame + [[program("bare-text-first-frame")], [program("plain-qt")]],
                     ["rozdily-first-frame", "bare-first-frame", "bare-text-first-frame", "plain-qt"])]
        row("instructions to that frame, whole process (callgrind), against the start-up in plain Qt Widgets",
            "{:,}".format(whole[0]), "{:,}".format(whole[3]), "%.3f x" % (whole[0] / whole[3]), "≤ 1.02 x",
            whole[0] / whole[3] <= 1.02)
        no_icon = whole_process_instructions([program("plain-qt"), "--no-icon"], xenv, keep("plain-qt-no-icon"))
        row("the same against the start-up in plain Qt Widgets without its window icon (Qt's image reader "
            "reads the PNG; the game sets plain pixels made at build time)", "{:,}".format(whole[0]),
            "{:,}".format(no_icon), "%.3f x" % (whole[0] / no_icon), "(for reference)", True)
        row("the same against the bare window", "{:,}".format(whole[0]), "{:,}".format(whole[1]),
            "%.2f x" % (whole[0] / whole[1]), "(for reference)", True)
        row("the same against the bare window with text", "{:,}".format(whole[0]), "{:,}".format(whole[2]),
            "%.2f x" % (whole[0] / whole[2]), "(for reference)", True)

        (move_us, drawings_us, empty_us, plain_move_us), move_samples = printed_medians(
            [[program("rozdily-first-frame"), "--move-on"], [program("bare-switch"), "drawings"],
             [program("bare-switch"), "empty"], [program("plain-qt"), "--move-on"]], xenv, runs)
        ratio, low, high = paired_ratio(move_samples[0], move_samples[3])
        row("moving on: release of \"Další obrázek\" to the first frame of \"Obrázek č. 2\" (median, runs interleaved), "
            "against the same in plain Qt Widgets (median of the paired ratios, 95 %% interval %.3f to %.3f)"
            % (low, high), "%.1f ms" % (move_us / 1e3), "%.1f ms" % (plain_move_us / 1e3), "%.3f x" % ratio,
            "within noise", low <= 1.0)
        row("the same against a bare switch whose second window decodes and draws the same two drawings",
            "%.1f ms" % (move_us / 1e3), "%.1f ms" % (drawings_us / 1e3), "%.3f x" % (move_us / drawings_us), "≤ 1.2 x",
            move_us / drawings_us <= 1.2)
        row("the same against a bare switch between two empty windows", "%.1f ms" % (move_us / 1e3),
            "%.1f ms" % (empty_us / 1e3), "%.2f x" % (move_us / empty_us), "(for reference)", True)

        move_instructions = [whole_process_instructions(command, xenv, keep(name)) - first for command, name, first in
                             [([program("rozdily-first-frame"), "--move-on"], "rozdily-move-on", whole[0]),
                              ([program("plain-qt"), "--move-on"], "plain-qt-move-on", whole[3])]]
        row("instructions of moving on (callgrind, whole process with moving on less the same to the first frame), "
            "against the same in plain Qt Widgets", "{:,}".format(move_instructions[0]),
            "{:,}".format(move_instructions[1]), "%.3f x" % (move_instructions[0] / move_instructions[1]), "≤ 1.02 x",
            move_instructions[0] / move_instructions[1] <= 1.02)

        counts = subprocess.run([program("rozdily-first-frame"), "--decodes"], env=xenv, capture_output=True,
                                text=True, timeout=60).stdout.splitlines()
    finally:
        server.terminate()
        server.wait()

    denv = environment(QT_QPA_PLATFORM="offscreen")
    for drawing in DRAWINGS:
        resource = ":/pictures/%s.jpg" % drawing
        subprocess.run([program("rozdily-bench-decode"), "compare", resource], env=denv, check=True,
                       stdout=subprocess.DEVNULL)
        ours = instructions([program("rozdily-bench-decode"), "ours", resource], "JpegDecoder::Decode(*", denv)
        reference = instructions([program("rozdily-bench-decode"), "reference", resource], "ReferenceDecode(*", denv)
        row("decode %s (instructions)" % drawing, "{:,}".format(ours), "{:,}".format(reference),
            "%.3f x" % (ours / reference), "≤ 1.05 x", ours / reference <= 1.05)

    for form, caption in WINDOWS:
        repaint = [program("rozdily-bench-repaint")]
        # Only the paint handlers are costed: the picture areas' against the bare window's. The
        # first paints (ours decoding there) and the warm-up are taken off by a run without
        # the extra paint.
        def paint_cost(side, handler):
            more = instructions(repaint + [side, form, "areas"], handler, denv)
            return more - instructions(repaint + [side, form, "none"], handler, denv, allow_zero=True)
        areas = paint_cost("ours", "TImage::paintEvent(*")
        drawing = paint_cost("bare", "*BareWindow::paintEvent(*")
        row("repaint of \"%s\": the paint handlers of its two picture areas (instructions)" % caption, "{:,}".format(areas),
            "{:,}".format(drawing), "%.3f x" % (areas / drawing), "≤ 1.1 x", areas / drawing <= 1.1)

    def decodes(line):
        found = dict(re.findall(r"(form\d-\w+) (-?\d+)", line))
        return [int(found.get(drawing, -1)) for drawing in DRAWINGS]

    if len(counts) == 3:
        first, repainted, end = (decodes(line) for line in counts)
        row("decodes of the second window until shown", "%d, %d" % tuple(first[2:]), "", "", "0", first[2:] == [0, 0])
        row("decodes per drawing in a run (4 drawings, repaints included)", " ".join(map(str, end)), "", "",
            "1 each", end == [1, 1, 1, 1] and repainted[:2] == [1, 1])
    else:
        row("decodes", "no report from rozdily-first-frame --decodes", "", "", "", False)

    if "--windows" in sys.argv:
        windows_build = sys.argv[sys.argv.index("--windows") + 1]
        idle = subprocess.run([os.path.join(os.path.dirname(os.path.abspath(__file__)), "wine-idle"), windows_build,
                               "--json"], capture_output=True, text=True, timeout=900)
        if idle.returncode == 0:
            rows += [tuple(fields) for fields in json.loads(idle.stdout)]
        else:
            reason = (idle.stderr.strip().splitlines() or ["no output"])[-1]
            row("the idle game under Wine", "bench/wine-idle failed: " + reason, "", "", "", False)
    else:
        row("the idle game under Wine", "not measured: no Windows build (./make-windows)", "", "", "", False)

    cpu = cpu_name()
    lines = ["Measured %s on %s, %d CPUs, Linux %s, %d timed runs per first-frame program, load average %.1f "
             "at the start." % (time.strftime("%Y-%m-%d"), cpu, os.cpu_count(), platform.release(), runs, load),
             "",
             "| measure | Rozdíly | reference | ratio | goal | met |",
             "| --- | --- | --- | --- | --- | --- |"]
    lines += ["| %s | %s | %s | %s | %s | %s |" % fields for fields in rows]
    table = "\n".join(lines) + "\n"
    print(table, end="")
    if "--docs" in sys.argv:
        update_docs(docs_path(), table)
    print()
    print_repaint_table(program)
    return 0


if __name__ == "__main__":
    sys.exit(main())
