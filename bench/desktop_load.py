#!/usr/bin/env python3
"""Times the desktop program's loads: projects opened through the main window and grids created
from image files, with this build's runner and, with --before, with a runner built from an
earlier version, in turns; for the cases of large pictures also `vipsthumbnail --size 256` on
the same files, as the peer. Each run's processor time (user + system, every thread) stands
beside its wall time. Prints one Markdown table (and appends it to --markdown).

    python3 bench/desktop_load.py                       # every case, 3 runs each
    python3 bench/desktop_load.py --quick               # a 4-tile project, once: checks the script
    python3 bench/desktop_load.py --cases open-400-8,create-400-16 --cpus 0
    python3 bench/desktop_load.py --before build-before/build/tests/bench_desktop_load
    python3 bench/desktop_load.py --cases open-24-jpeg,open-30-large --before ...  # with vipsthumbnail
"""

import argparse
import glob
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# name: (what the runner does, its arguments, the files it needs[, the folder whose images the
# peer makes thumbnails of])
CASES = {
    "open-400-8": ("open", ["{work}/p400-8.mosrp"], "400 tiles of 512², 8-bit PNG, 20 x 20 project"),
    "open-400-16": ("open", ["{work}/p400-16.mosrp"], "400 tiles of 512², 16-bit PNG, 20 x 20 project"),
    "create-400-8": ("create", ["{work}/tiles8", "20", "20"], "Create grid, the same 400 8-bit tiles"),
    "create-400-16": ("create", ["{work}/tiles16", "20", "20"], "Create grid, the same 400 16-bit tiles"),
    "open-10k": ("open", ["{work}/p10k.mosrp"], "10,000 grid and 10,000 tray tiles of 8 x 6"),
    "open-10k-128": ("open", ["{work}/p10k-128.mosrp"], "10,000 grid and 10,000 tray tiles of 128²"),
    "open-100k": ("open", ["{work}/p100k.mosrp"], "100,000 grid and 100,000 tray tiles of 8 x 6"),
    "open-24-jpeg": ("open", ["{work}/p24-jpeg.mosrp"], "24 JPEG photographs of 8000 x 6000, 6 x 4 project",
                     "{work}/jpeg24"),
    "open-30-large": ("open", ["{work}/p30-large.mosrp"],
                      "30 pictures of 8000 x 8000 (20 JPEG, 10 PNG), 6 x 5 project", "{work}/large30"),
}
QUICK = {"open-quick": ("open", ["{work}/quick.mosrp"], "4 tiles of 64², 8-bit PNG")}


def run(cmd, **kwargs):
    return subprocess.run(cmd, check=True, **kwargs)


def prepare(runner, work, names):
    """Makes the tiles and projects that the cases need, once."""
    os.makedirs(work, exist_ok=True)
    w = lambda *parts: os.path.join(work, *parts)

    def tiles(folder, count, size, depth):
        if not os.path.isdir(w(folder)) or len(os.listdir(w(folder))) < count:
            run([runner, "tiles", w(folder), str(count), str(size), str(depth)])

    def grid_project(name, folder, columns):
        if not os.path.exists(w(name)):
            run([runner, "grid-project", w(name), w(folder), str(columns)])

    def photos(folder, count, width, height, suffix):
        if len(glob.glob(w(folder, "*." + suffix))) < count:
            run([runner, "photos", w(folder), str(count), str(width), str(height), suffix])

    def large_project(name, folder, size, count):
        tiles(folder, 1, size, 8)
        if not os.path.exists(w(name)):
            run([runner, "project", w(name), w(folder, "tile_000000.png"), str(count)])

    for name in names:
        if name == "open-quick":
            tiles("quick", 4, 64, 8)
            grid_project("quick.mosrp", "quick", 2)
        elif name in ("open-400-8", "create-400-8"):
            tiles("tiles8", 400, 512, 8)
            grid_project("p400-8.mosrp", "tiles8", 20)
        elif name in ("open-400-16", "create-400-16"):
            tiles("tiles16", 400, 512, 16)
            grid_project("p400-16.mosrp", "tiles16", 20)
        elif name == "open-10k":
            large_project("p10k.mosrp", "tiny", 8, 10000)
        elif name == "open-10k-128":
            large_project("p10k-128.mosrp", "t128", 128, 10000)
        elif name == "open-100k":
            large_project("p100k.mosrp", "tiny", 8, 100000)
        elif name == "open-24-jpeg":
            photos("jpeg24", 24, 8000, 6000, "jpg")
            grid_project("p24-jpeg.mosrp", "jpeg24", 6)
        elif name == "open-30-large":
            photos("large30", 20, 8000, 8000, "jpg")
            photos("large30", 10, 8000, 8000, "png")
            grid_project("p30-large.mosrp", "large30", 6)


def timed(cmd, env, timeout):
    """Runs cmd; (standard output, wall s, processor s, peak RSS KB), or None when it fails or times
    out. The processor time is that of the process and all its threads, from wait4."""
    with tempfile.TemporaryFile(mode="w+") as out:
        start = time.monotonic()
        process = subprocess.Popen(cmd, env=env, stdout=out, stderr=subprocess.PIPE, text=True)

        def kill():
            try:
                os.kill(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

        timer = threading.Timer(timeout, kill)
        timer.start()
        # Standard error is drained on a thread, so that wait4 (which reaps the process and
        # gives its resource use) can run on this one.
        errors = []
        reader = threading.Thread(target=lambda: errors.append(process.stderr.read()))
        reader.start()
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.monotonic() - start
        timer.cancel()
        reader.join()
        process.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        if process.returncode != 0:
            sys.stderr.write(errors[0] if errors else "")
            return None
        return out.read(), wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def measure(runner, case, work, cpus, timeout):
    """One load in a process of its own; the runner's own line as a dict, with the process's
    processor time ("cpu_ms") added."""
    command, args = case[0], case[1]
    cmd = (["taskset", "-c", cpus] if cpus else []) + [runner, command] + [a.format(work=work) for a in args]
    result = timed(cmd, dict(os.environ, QT_QPA_PLATFORM="offscreen"), timeout)
    if not result:
        return None
    for line in result[0].splitlines():
        if line.startswith("ms="):
            fields = {k: int(v) for k, v in (field.split("=") for field in line.split())}
            fields["cpu_ms"] = int(result[2] * 1000)
            return fields
    return None


def measure_peer(case, work, cpus, timeout):
    """vipsthumbnail --size 256 on the case's files, into a scratch folder; a dict like the runner's,
    with the process's wall time as the load's."""
    files = sorted(glob.glob(os.path.join(case[3].format(work=work), "*")))
    with tempfile.TemporaryDirectory() as scratch:
        cmd = (["taskset", "-c", cpus] if cpus else []) + [
            "vipsthumbnail", "--size", "256", "-o", os.path.join(scratch, "%s.jpg")] + files
        result = timed(cmd, dict(os.environ), timeout)
    if not result:
        return None
    return {"ms": int(result[1] * 1000), "cpu_ms": int(result[2] * 1000), "grid": len(files), "tray": 0,
            "rss_start_kb": 0, "rss_peak_kb": result[3]}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runner", default=os.path.join(ROOT, "build", "tests", "bench_desktop_load"))
    parser.add_argument("--before", help="the runner of an earlier version, run in turns with this one")
    parser.add_argument("--cases", default=",".join(CASES), help="comma-separated from " + ", ".join(CASES))
    parser.add_argument("--quick", action="store_true", help="one run of a 4-tile project")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--cpus", help="run on these cores only (taskset -c)")
    parser.add_argument("--work", default=os.path.join(ROOT, "bench", "work", "desktop"))
    parser.add_argument("--timeout", type=float, default=1800)
    parser.add_argument("--markdown", help="append the table to this file")
    args = parser.parse_args()

    cases = QUICK if args.quick else {name: CASES[name] for name in args.cases.split(",")}
    repeat = 1 if args.quick else args.repeat
    if not os.access(args.runner, os.X_OK):
        sys.exit("no runner at %s: build the target bench_desktop_load first" % args.runner)
    prepare(args.runner, args.work, cases)

    versions = [("this", args.runner)] + ([("before", args.before)] if args.before else [])
    peer = shutil.which("vipsthumbnail")
    cores = args.cpus if args.cpus else "all %d" % len(os.sched_getaffinity(0))
    lines = ["| case | version | cores | load s (median of %d) | runs s | CPU s (median) | runs CPU s | cells "
             "| peak RSS MB | per cell KB |" % repeat,
             "| --- | --- | --- | ---: | --- | ---: | --- | ---: | ---: | ---: |"]
    failed = False
    for name, case in cases.items():
        tools = [(label, lambda runner=runner: measure(runner, case, args.work, args.cpus, args.timeout))
                 for label, runner in versions]
        if len(case) > 3 and peer:
            tools.append(("vipsthumbnail", lambda: measure_peer(case, args.work, args.cpus, args.timeout)))
        results = {label: [] for label, _ in tools}
        # The tools take turns, so that a change of the machine's load affects all alike.
        for _ in range(repeat):
            for label, tool in tools:
                results[label].append(tool())
        for label, _ in tools:
            runs = [r for r in results[label] if r]
            if len(runs) < len(results[label]):
                failed = True
            if not runs:
                lines.append("| %s | %s | %s | failed or timed out | | | | | | |" % (name, label, cores))
                continue
            cells = runs[0]["grid"] + runs[0]["tray"]
            peak = max(r["rss_peak_kb"] for r in runs)
            # The peer's whole process is the load: memory per cell means nothing there.
            per_cell = "%.1f" % ((peak - runs[0]["rss_start_kb"]) / max(cells, 1)) if runs[0]["rss_start_kb"] else ""
            lines.append("| %s | %s | %s | %.2f | %s | %.2f | %s | %d | %.0f | %s |" % (
                name, label, cores, statistics.median(r["ms"] for r in runs) / 1000,
                ", ".join("%.2f" % (r["ms"] / 1000) for r in runs),
                statistics.median(r["cpu_ms"] for r in runs) / 1000,
                ", ".join("%.2f" % (r["cpu_ms"] / 1000) for r in runs), cells, peak / 1024, per_cell))
        print("\n".join(lines[-len(tools):]), file=sys.stderr)
    table = "\n".join(lines)
    print(table)
    if args.markdown:
        with open(args.markdown, "a") as f:
            f.write("\n" + table + "\n")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
