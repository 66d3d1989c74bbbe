#!/usr/bin/env python3
"""Times the desktop program's loads: projects opened through the main window and grids created
from image files, with this build's runner and, with --before, with a runner built from an
earlier version, in turns. Prints one Markdown table (and appends it to --markdown).

    python3 bench/desktop_load.py                       # every case, 3 runs each
    python3 bench/desktop_load.py --quick               # a 4-tile project, once: checks the script
    python3 bench/desktop_load.py --cases open-400-8,create-400-16 --cpus 0
    python3 bench/desktop_load.py --before build-before/build/tests/bench_desktop_load
"""

import argparse
import os
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# name: (what the runner does, its arguments, the files it needs)
CASES = {
    "open-400-8": ("open", ["{work}/p400-8.mosrp"], "400 tiles of 512², 8-bit PNG, 20 x 20 project"),
    "open-400-16": ("open", ["{work}/p400-16.mosrp"], "400 tiles of 512², 16-bit PNG, 20 x 20 project"),
    "create-400-8": ("create", ["{work}/tiles8", "20", "20"], "Create grid, the same 400 8-bit tiles"),
    "create-400-16": ("create", ["{work}/tiles16", "20", "20"], "Create grid, the same 400 16-bit tiles"),
    "open-10k": ("open", ["{work}/p10k.mosrp"], "10,000 grid and 10,000 tray tiles of 8 x 6"),
    "open-10k-128": ("open", ["{work}/p10k-128.mosrp"], "10,000 grid and 10,000 tray tiles of 128²"),
    "open-100k": ("open", ["{work}/p100k.mosrp"], "100,000 grid and 100,000 tray tiles of 8 x 6"),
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


def measure(runner, case, work, cpus, timeout):
    """One load in a process of its own; the runner's own line, as a dict."""
    command, args, _ = case
    cmd = ([ "taskset", "-c", cpus] if cpus else []) + [runner, command] + [a.format(work=work) for a in args]
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    try:
        out = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    for line in out.stdout.splitlines():
        if line.startswith("ms="):
            return {k: int(v) for k, v in (field.split("=") for field in line.split())}
    sys.stderr.write(out.stderr)
    return None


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
    cores = args.cpus if args.cpus else "all %d" % len(os.sched_getaffinity(0))
    lines = ["| case | version | cores | load s (median of %d) | runs s | cells | peak RSS MB | per cell KB |"
             % repeat, "| --- | --- | --- | ---: | --- | ---: | ---: | ---: |"]
    failed = False
    for name, case in cases.items():
        results = {label: [] for label, _ in versions}
        # The versions take turns, so that a change of the machine's load affects both alike.
        for _ in range(repeat):
            for label, runner in versions:
                results[label].append(measure(runner, case, args.work, args.cpus, args.timeout))
        for label, _ in versions:
            runs = [r for r in results[label] if r]
            if len(runs) < len(results[label]):
                failed = True
            if not runs:
                lines.append("| %s | %s | %s | failed or timed out | | | | |" % (name, label, cores))
                continue
            cells = runs[0]["grid"] + runs[0]["tray"]
            peak = max(r["rss_peak_kb"] for r in runs)
            per_cell = (peak - runs[0]["rss_start_kb"]) / max(cells, 1)
            lines.append("| %s | %s | %s | %.2f | %s | %d | %.0f | %.1f |" % (
                name, label, cores, statistics.median(r["ms"] for r in runs) / 1000,
                ", ".join("%.2f" % (r["ms"] / 1000) for r in runs), cells, peak / 1024, per_cell))
        print("\n".join(lines[-len(versions):]), file=sys.stderr)
    table = "\n".join(lines)
    print(table)
    if args.markdown:
        with open(args.markdown, "a") as f:
            f.write("\n" + table + "\n")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
