#!/usr/bin/env python3
"""Compares mosr with other programs that join a grid of tiles into one image.

Every tool builds the same image from the same tiles: mosr, libvips (vips arrayjoin) and
ImageMagick (montage -mode concatenate, convert +append/-append). The runs of the tools
take turns (mosr, vips, montage, convert, mosr, ...), each under /usr/bin/time -v, which
gives the wall time and the peak resident memory. Afterwards each peer's output is
compared with mosr's, pixel for pixel; a difference beyond the tolerance makes the script
exit with status 1.

Tile sets are generated once (in parallel) and kept in the work folder; every tile
depends only on its position, size and format, so a larger grid reuses the tiles of a
smaller one of the same kind.
"""

import argparse
import concurrent.futures
import datetime
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VIPS = shutil.which("vips") or "/usr/bin/vips"
VIPSHEADER = shutil.which("vipsheader") or "/usr/bin/vipsheader"
# The Debian binaries by their full names; a plain "convert" on the PATH may be anything.
CONVERT = "/usr/bin/convert-im6.q16"
MONTAGE = "/usr/bin/montage-im6.q16"
TIME = "/usr/bin/time"
TASKSET = shutil.which("taskset") or "/usr/bin/taskset"
# The mosr binary of the tool mosr-before (--before).
BEFORE = [None]

ALL_TOOLS = ["mosr", "mosr-rle", "mosr-before", "vips", "montage", "convert"]
# mosr-rle is mosr with PNG's run-length zlib strategy, the setting a user picks for
# photographic tiles; mosr-before is another mosr binary (--before), such as a build of
# an earlier commit. Both run only when named.
DEFAULT_TOOLS = ["mosr", "vips", "montage", "convert"]
MOSR_RLE_SWITCHES = ["-extradata", "png", "compression-strategy", "3"]

# Tile variants: file extension, whether tiles carry alpha, and the largest difference
# allowed between two outputs. JPEG tiles are decoded by each tool's own reader, so a
# small difference is accepted there; PNG tiles must give identical pixels.
FORMATS = {
    "png-rgba": {"ext": "png", "alpha": True, "tolerance": 0},
    "png-rgb": {"ext": "png", "alpha": False, "tolerance": 0},
    "jpeg-rgb": {"ext": "jpg", "alpha": False, "tolerance": 2},
    # A plain plasma fractal, opaque: smooth like a drawn or scanned surface.
    "png-plasma": {"ext": "png", "alpha": False, "tolerance": 0, "plain": True},
}

# Jobs: (label, rows, columns, tile width, tile height).
JOBS = {
    "quick": [("quick", 4, 4, 128, 128)],
    "400": [("400", 20, 20, 512, 512)],
    "20000": [("20000", 40, 40, 500, 500)],
    "scaling": [("scaling-%d" % (n * n), n, n, 512, 512) for n in (4, 8, 16, 32)],
    "plasma": [("plasma", 16, 16, 256, 256)],
    "jpeg": [("jpeg", 12, 12, 256, 256)],
}
# The tile variant of a job when --format is not given.
JOB_FORMATS = {"plasma": "png-plasma", "jpeg": "jpeg-rgb", "convert": "png-rgb", "convert-quick": "png-rgb"}

# -convert jobs: one picture, made of a grid of opaque tiles (rows, columns, tile width,
# tile height), saved as PSD and as PNG and converted by mosr into PNG and, from the PSD,
# into the uncompressed formats that a caller might choose instead. Only mosr and
# mosr-before take part.
CONVERT_JOBS = {
    "convert": (9, 12, 500, 500),
    "convert-quick": (3, 4, 150, 150),
}
CONVERT_SOURCES = ["psd", "png"]
# Targets besides PNG, from the PSD; those that vips reads are compared with the PNG.
CONVERT_OTHER_TARGETS = ["ppm", "bmp", "tif", "pam"]
CONVERT_COMPARED = {"png", "ppm", "tif"}


class Failure(Exception):
    pass


def log(*parts):
    print(*parts, flush=True)


def run_quiet(cmd, **kwargs):
    """Runs a helper command; raises Failure with its error output when it fails."""
    done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kwargs)
    if done.returncode != 0:
        raise Failure("%s failed (%d): %s" % (" ".join(cmd[:3]), done.returncode, done.stderr.strip()[-2000:]))
    return done.stdout


# ---------------------------------------------------------------------------------------
# Tile sets


def tile_name(row, col, ext):
    return "tile_r%02d_c%02d.%s" % (row, col, ext)


def tile_set_dir(work, fmt, width, height):
    return os.path.join(work, "tiles", "%s-%dx%d" % (fmt, width, height))


def tile_command(path, row, col, width, height, fmt):
    """An ImageMagick command that draws one photo-like tile: a plasma fractal blended
    with a coloured gradient, plus noise; with alpha, a soft plasma mask that leaves some
    areas fully transparent and some partly."""
    rnd = random.Random("%s/%d/%d/%dx%d" % (fmt, row, col, width, height))
    size = "%dx%d" % (width, height)
    colour = lambda: "#%02x%02x%02x" % (rnd.randrange(256), rnd.randrange(256), rnd.randrange(256))
    if FORMATS[fmt].get("plain"):
        return [CONVERT, "-size", size, "-seed", str(rnd.randrange(1, 1 << 30)), "plasma:fractal",
                "-alpha", "off", "-depth", "8", "PNG24:" + path]
    cmd = [CONVERT, "-size", size, "-seed", str(rnd.randrange(1, 1 << 30)), "plasma:fractal",
           "(", "-size", size, "-define", "gradient:angle=%d" % rnd.randrange(360),
           "gradient:%s-%s" % (colour(), colour()), ")",
           "-compose", "blend", "-define", "compose:args=%d" % rnd.randrange(40, 75), "-composite",
           "-attenuate", "%.2f" % rnd.uniform(0.2, 0.6), "+noise", "Gaussian"]
    if FORMATS[fmt]["alpha"]:
        low = rnd.randrange(15, 40)
        # The mask is drawn at a quarter of the size and enlarged: it is smooth anyway.
        small = "%dx%d" % (max(1, width // 4), max(1, height // 4))
        cmd += ["(", "-size", small, "-seed", str(rnd.randrange(1, 1 << 30)), "plasma:black-white",
                "-colorspace", "gray", "-resize", size + "!", "-level", "%d%%,%d%%" % (low, low + 40), ")",
                "-compose", "CopyOpacity", "-composite", "-depth", "8", "PNG32:" + path]
    elif FORMATS[fmt]["ext"] == "png":
        cmd += ["-alpha", "off", "-depth", "8", "PNG24:" + path]
    else:
        cmd += ["-alpha", "off", "-quality", "90", "-sampling-factor", "2x2", "JPEG:" + path]
    return cmd


def make_tile(args):
    path, row, col, width, height, fmt = args
    # Written under a temporary name (the format is given explicitly), so that an
    # interrupted run never leaves a half-written tile behind.
    part = path + ".part"
    # One thread per process: the pool keeps the cores busy already.
    env = dict(os.environ, MAGICK_THREAD_LIMIT="1", OMP_NUM_THREADS="1")
    run_quiet(tile_command(part, row, col, width, height, fmt), env=env)
    os.replace(part, path)
    return path


def prepare_tiles(work, fmt, rows, cols, width, height, jobs):
    """Makes sure the tile set exists; returns its folder and the grid of tile names."""
    folder = tile_set_dir(work, fmt, width, height)
    os.makedirs(folder, exist_ok=True)
    ext = FORMATS[fmt]["ext"]
    grid = [[tile_name(r, c, ext) for c in range(cols)] for r in range(rows)]
    missing = [(os.path.join(folder, grid[r][c]), r, c, width, height, fmt)
               for r in range(rows) for c in range(cols)
               if not os.path.exists(os.path.join(folder, grid[r][c]))]
    if missing:
        log("Generating %d %s tiles of %dx%d in %s ..." % (len(missing), fmt, width, height, folder))
        started = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            for _ in pool.map(make_tile, missing):
                pass
        log("    done in %.1f s" % (time.monotonic() - started))
    return folder, grid


# ---------------------------------------------------------------------------------------
# Tools


def tool_command(tool, grid, out, mosr, rows=None, cols=None):
    """The command that joins the grid into out; run from the tile folder, names relative."""
    rows, cols = rows or len(grid), cols or len(grid[0])
    flat = [name for row in grid for name in row]
    if tool in ("mosr", "mosr-rle", "mosr-before"):
        cmd = [mosr if tool != "mosr-before" else BEFORE[0]]
        for row in grid:
            cmd += ["-row"] + row
        if tool == "mosr-rle":
            cmd += MOSR_RLE_SWITCHES
        return cmd + ["-out", out]
    if tool == "vips":
        return [VIPS, "arrayjoin", " ".join(flat), out, "--across", str(cols)]
    if tool == "montage":
        return [MONTAGE] + flat + ["-mode", "concatenate", "-tile", "%dx%d" % (cols, rows),
                                   "-background", "none", "-depth", "8", out]
    if tool == "convert":
        cmd = [CONVERT]
        for row in grid:
            cmd += ["("] + row + ["+append", ")"]
        return cmd + ["-background", "none", "-append", "-depth", "8", out]
    raise ValueError(tool)


def tool_binary(tool, mosr):
    return {"mosr": mosr, "mosr-rle": mosr, "mosr-before": BEFORE[0], "vips": VIPS, "montage": MONTAGE,
            "convert": CONVERT}[tool]


def tool_available(tool, mosr):
    path = tool_binary(tool, mosr)
    return bool(path) and os.path.isfile(path) and os.access(path, os.X_OK)


def tool_version(tool, mosr):
    try:
        if tool in ("mosr", "mosr-rle", "mosr-before"):
            text = subprocess.run([tool_binary(tool, mosr), "-help"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  text=True, timeout=30).stdout
            match = re.search(r"Version:\s*(.+)", text)
            return "mosr " + (match.group(1).strip() if match else "?")
        if tool == "vips":
            return subprocess.run([VIPS, "--version"], stdout=subprocess.PIPE, text=True,
                                  timeout=30).stdout.strip()
        binary = tool_binary(tool, mosr)
        first = subprocess.run([binary, "-version"], stdout=subprocess.PIPE, text=True,
                               timeout=30).stdout.splitlines()[0]
        return "%s: %s" % (os.path.basename(binary), first.replace("Version: ", ""))
    except (OSError, subprocess.SubprocessError, IndexError):
        return tool + " ?"


def display_command(tool, grid, out, mosr):
    """The command as text for the reports: the first and last row of the grid, each cut
    to its first and last tile."""
    cut = lambda row: row if len(row) <= 3 else [row[0], "...", row[-1]]
    shown = [cut(row) for row in grid] if len(grid) <= 3 else [cut(grid[0]), ["..."], cut(grid[-1])]
    cmd = tool_command(tool, shown, out, mosr, rows=len(grid), cols=len(grid[0]))
    return " ".join("'%s'" % w if (" " in w or w in ("(", ")")) else w for w in cmd)


def parse_time_report(path):
    text = ""
    if os.path.exists(path):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    wall = rss = cpu = None
    match = re.search(r"Elapsed \(wall clock\) time.*?:\s*([\d:.]+)\s*$", text, re.M)
    if match:
        seconds = 0.0
        for part in match.group(1).split(":"):
            seconds = seconds * 60 + float(part)
        wall = seconds
    match = re.search(r"Maximum resident set size \(kbytes\):\s*(\d+)", text)
    if match:
        rss = int(match.group(1)) * 1024
    user = re.search(r"User time \(seconds\):\s*([\d.]+)", text)
    system = re.search(r"System time \(seconds\):\s*([\d.]+)", text)
    if user and system:
        cpu = float(user.group(1)) + float(system.group(1))
    signal = re.search(r"Command terminated by signal (\d+)", text)
    return wall, rss, cpu, (int(signal.group(1)) if signal else None)


def timed_run(tool, cmd, cwd, env, log_path, timeout, cpus=None, own_session=True):
    """Runs one command under /usr/bin/time -v, on the cores `cpus` (taskset) when given,
    in a session of its own or else in the benchmark's (always in a process group of its
    own); returns (wall s, peak RSS bytes, processor s (user + system), error)."""
    time_path = log_path + ".time"
    if os.path.exists(time_path):
        os.remove(time_path)
    with open(log_path, "w") as out:
        pinned = [TASKSET, "-c", cpus] if cpus else []
        proc = subprocess.Popen(pinned + [TIME, "-v", "-o", time_path] + cmd, cwd=cwd, env=env,
                                stdout=out, stderr=subprocess.STDOUT, start_new_session=own_session,
                                process_group=None if own_session else 0)
        try:
            code = proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, 9)
            proc.wait()
            return None, None, None, "timed out after %d s" % timeout
    wall, rss, cpu, signal = parse_time_report(time_path)
    if signal is not None:
        reason = "killed by signal %d%s" % (signal, " (out of memory?)" if signal == 9 else "")
        return wall, rss, cpu, reason
    if code != 0:
        with open(log_path, errors="replace") as f:
            lines = f.read().strip().splitlines()
        last = lines[-1] if lines else ""
        return wall, rss, cpu, "exit status %d: %s" % (code, last if len(last) < 160 else last[:157] + "...")
    return wall, rss, cpu, None


class BackgroundLoad:
    """N busy processes (one busy loop each) for as long as the runs take, so that every
    tool is measured on cores that other work wants too.

    Each loop and each tool's run has a session of its own, as other users' programs do.
    Where the kernel groups processes by session (Debian's default, sched_autogroup_enabled),
    every session then gets the same share of the processor and a tool gets about one
    core's worth, however many threads it runs. With `shared`, the loops and the runs stay
    in the benchmark's session, so that every thread gets the same share, as on a kernel
    without that grouping."""

    def __init__(self, count, shared=False):
        self.count = count
        self.shared = shared
        self.procs = []

    def __enter__(self):
        for _ in range(self.count):
            self.procs.append(subprocess.Popen([sys.executable, "-c", "while True: pass"],
                                               stdin=subprocess.DEVNULL, start_new_session=not self.shared))
        return self

    def __exit__(self, *exc):
        for proc in self.procs:
            proc.kill()
        for proc in self.procs:
            proc.wait()
        self.procs = []
        return False


# ---------------------------------------------------------------------------------------
# Comparing outputs


def image_info(path):
    """(width, height, bands, band format) as vipsheader tells them."""
    fields = dict(re.findall(r"^(width|height|bands|format): (.*)$", run_quiet([VIPSHEADER, "-a", path]), re.M))
    try:
        return int(fields["width"]), int(fields["height"]), int(fields["bands"]), fields["format"].strip()
    except (KeyError, ValueError):
        raise Failure("cannot read the header of %s" % path)


def read_stats(path):
    """vips stats matrix: one row for all bands, then one per band: min, max, ..."""
    with open(path) as f:
        lines = f.read().split("\n")[1:]
    return [[float(v) for v in line.split()] for line in lines if line.strip()]


def as_rgba(path, info, scratch, tag):
    """The image with 4 bands: an opaque alpha band is added to RGB."""
    bands = info[2]
    if bands == 4:
        return path
    if bands == 3:
        out = os.path.join(scratch, tag + "-rgba.v")
        run_quiet([VIPS, "bandjoin_const", path, out, "255"])
        return out
    raise Failure("%s has %d bands" % (path, bands))


def decode_reference(path, scratch):
    """mosr's output decoded once into an uncompressed 4-band file in scratch, so that
    comparing it with several peers does not decompress it again for each."""
    info = image_info(path)
    if info[3] != "uchar" or info[2] not in (3, 4):
        return path
    os.makedirs(scratch, exist_ok=True)
    out = os.path.join(scratch, "reference.v")
    if info[2] == 3:
        run_quiet([VIPS, "bandjoin_const", path, out, "255"])
    else:
        run_quiet([VIPS, "copy", path, out])
    return out


def compare(reference, other, scratch):
    """Largest difference between two outputs, taken over premultiplied RGBA values on
    the 0..255 scale: colour under fully transparent pixels is invisible and is not
    compared (montage clears it), every other difference counts. Returns (diff, note)."""
    ref_info, other_info = image_info(reference), image_info(other)
    if ref_info[:2] != other_info[:2]:
        return None, "size %dx%d, mosr %dx%d" % (other_info[0], other_info[1], ref_info[0], ref_info[1])
    for path, info in ((reference, ref_info), (other, other_info)):
        if info[3] != "uchar":
            return None, "%s is %s, not 8-bit" % (os.path.basename(path), info[3])
    os.makedirs(scratch, exist_ok=True)
    try:
        a = as_rgba(reference, ref_info, scratch, "a")
        b = as_rgba(other, other_info, scratch, "b")
        diff = os.path.join(scratch, "diff.v")
        stats = os.path.join(scratch, "diff.mat")
        run_quiet([VIPS, "subtract", a, b, diff])
        run_quiet([VIPS, "stats", diff, stats])
        bands = read_stats(stats)[1:]
        colour = max(max(abs(band[0]), abs(band[1])) for band in bands[:3])
        alpha = max(abs(bands[3][0]), abs(bands[3][1]))
        if colour == 0 or alpha != 0:
            return max(colour, alpha), ""
        # Same alpha everywhere, different colour somewhere: weigh the colour difference
        # by alpha, which is the difference of the premultiplied values.
        alpha_band = os.path.join(scratch, "alpha.v")
        weighted = os.path.join(scratch, "weighted.v")
        run_quiet([VIPS, "extract_band", a, alpha_band, "3"])
        run_quiet([VIPS, "multiply", diff, alpha_band, weighted])
        run_quiet([VIPS, "stats", weighted, stats])
        bands = read_stats(stats)[1:4]
        premultiplied = max(max(abs(band[0]), abs(band[1])) for band in bands) / 255.0
        note = "raw colour differs by up to %d under transparent pixels only" % colour \
            if premultiplied == 0 else ""
        return premultiplied, note
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


# ---------------------------------------------------------------------------------------
# Reports


def fmt_seconds(v):
    return "-" if v is None else ("%.2f" % v if v < 100 else "%.0f" % v)


def fmt_gb(v):
    return "-" if v is None else "%.3f" % (v / 1e9)


def fmt_ratio(a, b):
    return "-" if not a or not b else "%.2f" % (a / b)


def result_rows(result):
    """Table rows of one job: one per tool."""
    mosr = result["tools"].get("mosr", {})
    rows = []
    for tool, entry in result["tools"].items():
        wall = statistics.median(entry["walls"]) if entry["walls"] else None
        rss = statistics.median(entry["rss"]) if entry["rss"] else None
        cpu = statistics.median(entry["cpus"]) if entry.get("cpus") else None
        entry["median_wall"], entry["median_rss"], entry["median_cpu"] = wall, rss, cpu
    for tool, entry in result["tools"].items():
        if entry.get("error"):
            status = "FAILED: " + entry["error"]
        elif tool == "mosr":
            status = "reference"
        elif entry.get("diff") is None:
            status = "not compared" + (": " + entry["note"] if entry.get("note") else "")
        else:
            status = "%s (max diff %s, tolerance %d)%s" % (
                "ok" if entry["diff"] <= result["tolerance"] else "MISMATCH",
                ("%.3f" % entry["diff"]).rstrip("0").rstrip("."), result["tolerance"],
                "; " + entry["note"] if entry.get("note") else "")
        is_peer = tool != "mosr"
        rows.append([
            tool, "%d" % len(entry["walls"]),
            fmt_seconds(entry["median_wall"]), fmt_seconds(entry["median_cpu"]), fmt_gb(entry["median_rss"]),
            fmt_ratio(mosr.get("median_wall"), entry["median_wall"]) if is_peer else "",
            fmt_ratio(mosr.get("median_cpu"), entry["median_cpu"]) if is_peer else "",
            fmt_ratio(mosr.get("median_rss"), entry["median_rss"]) if is_peer else "",
            "-" if entry.get("out_size") is None else "%.1f" % (entry["out_size"] / 1e6),
            status])
    return rows


HEADERS = ["tool", "runs", "median wall s", "median CPU s", "median peak RSS GB", "time mosr/peer",
           "CPU mosr/peer", "RSS mosr/peer", "output MB", "result"]


def print_table(rows, headers=HEADERS):
    widths = [max(len(str(r[i])) for r in rows + [headers]) for i in range(len(headers))]
    line = lambda r: "  ".join(str(v).ljust(w) for v, w in zip(r, widths)).rstrip()
    log(line(headers))
    log(line(["-" * w for w in widths]))
    for r in rows:
        log(line(r))


def markdown_table(rows, headers=HEADERS):
    out = ["| " + " | ".join(headers) + " |", "|" + "---|" * len(headers)]
    out += ["| " + " | ".join(str(v).replace("|", "\\|") for v in r) + " |" for r in rows]
    return "\n".join(out)


def canvas_text(result):
    w, h = result["width"], result["height"]
    return ("canvas %d x %d = %.1f MP; 8-bit RGBA %.3f GB; mosr's float canvas (16 B/pixel) %.3f GB"
            % (w, h, w * h / 1e6, w * h * 4 / 1e9, w * h * 16 / 1e9))


def machine_text():
    cpu = "?"
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    ram = "?"
    try:
        for line in open("/proc/meminfo"):
            if line.startswith("MemTotal"):
                ram = "%.1f GiB" % (int(line.split()[1]) / 1024 / 1024)
                break
    except OSError:
        pass
    return "nproc %d, CPU %s, RAM %s" % (os.cpu_count() or 0, cpu, ram)


def write_markdown(path, args, results, tools, mosr, im_config):
    now = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
    lines = ["", "## Job %s, %s tiles (%s)" % (args.job, args.format, now), "",
             "- Machine: " + machine_text(),
             "- Tools: " + "; ".join(tool_version(t, mosr) for t in tools),
             "- ImageMagick peers run with MAGICK_CONFIGURE_PATH=%s" % im_config,
             "- Runs per tool: %d, taken in turns; times and peak RSS are medians (/usr/bin/time -v)" % args.repeat,
             "- Background load: " + ("%d busy loops (--load %d%s)" % (args.load, args.load, " --load-shared" if args.load_shared else "") if args.load
                                      else "none of the benchmark's own") + "; load average at the end %.1f" % os.getloadavg()[0],
             "- CPU: user + system time of the run (/usr/bin/time -v)",
             "- Cores: " + ("%s only (taskset -c %s)" % (args.cpus, args.cpus) if args.cpus else "all"),
             "- Command: `python3 bench/bench.py %s`" % " ".join(sys.argv[1:]), ""]
    for result in results:
        title = result.get("title") or "%s: %d x %d tiles of %d x %d" % (
            result["label"], result["rows"], result["cols"], result["tile_w"], result["tile_h"])
        lines += ["### " + title, "",
                  canvas_text(result) + ".", "", markdown_table(result_rows(result)), "",
                  "Commands, run in %s (tile lists shortened):" % result["tile_dir"], ""]
        lines += ["    " + c for c in result["commands"]]
        lines.append("")
    if len(results) > 1 and args.job not in CONVERT_JOBS:
        lines += ["### Growth", "", markdown_table(*scaling_rows(results)), ""]
    with open(path, "a") as f:
        f.write("\n".join(lines))
    log("Appended the results to %s" % path)


def scaling_rows(results):
    tools = []
    for result in results:
        for tool in result["tools"]:
            if tool not in tools:
                tools.append(tool)
    headers = ["tiles", "megapixels"] + ["%s s" % t for t in tools] + ["%s GB" % t for t in tools]
    rows = []
    for result in results:
        row = [str(result["rows"] * result["cols"]), "%.0f" % (result["width"] * result["height"] / 1e6)]
        entries = [result["tools"].get(t, {}) for t in tools]
        row += ["FAILED" if e.get("error") else fmt_seconds(e.get("median_wall")) for e in entries]
        row += ["FAILED" if e.get("error") else fmt_gb(e.get("median_rss")) for e in entries]
        rows.append(row)
    return rows, headers


# ---------------------------------------------------------------------------------------
# Running a job


def run_rounds(result, runs, cwd, args, name_width):
    """Runs every command of `runs` (name: (command, output, environment, log path)) once
    per round, args.repeat rounds in turns, under the background load, and records each
    run in result["tools"][name]: its wall time, peak memory and processor time, or the
    error that ends that name's runs (a run that writes no output among them)."""
    # The load runs only while the tools do, not while the outputs are compared.
    with BackgroundLoad(args.load, args.load_shared):
        for round_no in range(args.repeat):
            for name, (cmd, out, env, log_path) in runs.items():
                entry = result["tools"][name]
                if entry["error"]:
                    continue
                if os.path.exists(out):
                    os.remove(out)
                wall, rss, cpu, error = timed_run(name, cmd, cwd, env, log_path, args.timeout, args.cpus,
                                                   own_session=not args.load_shared)
                if error is None and not os.path.exists(out):
                    error = "wrote no output"
                if error:
                    entry["error"] = error
                    log("    run %d  %-*s FAILED: %s" % (round_no + 1, name_width, name, error))
                    continue
                entry["walls"].append(wall)
                entry["rss"].append(rss)
                if cpu is not None:
                    entry["cpus"].append(cpu)
                log("    run %d  %-*s %8s s  %8s s CPU  %6s GB  load %.1f" % (
                    round_no + 1, name_width, name, fmt_seconds(wall), fmt_seconds(cpu), fmt_gb(rss),
                    os.getloadavg()[0]))


def run_job(label, rows, cols, tile_w, tile_h, args, tools, env_for):
    folder, grid = prepare_tiles(args.work, args.format, rows, cols, tile_w, tile_h, args.jobs)
    out_dir = os.path.join(args.work, "out", label + "-" + args.format)
    os.makedirs(out_dir, exist_ok=True)
    ext = "png"
    result = {"label": label, "rows": rows, "cols": cols, "tile_w": tile_w, "tile_h": tile_h,
              "width": cols * tile_w, "height": rows * tile_h, "tile_dir": folder,
              "tolerance": FORMATS[args.format]["tolerance"], "tools": {}, "commands": []}
    log("")
    log("=== Job %s: %d x %d %s tiles of %d x %d" % (label, rows, cols, args.format, tile_w, tile_h))
    log("    " + canvas_text(result))
    commands = {}
    for tool in tools:
        out = os.path.join(out_dir, "%s.%s" % (tool, ext))
        commands[tool] = (tool_command(tool, grid, out, args.mosr), out)
        result["tools"][tool] = {"walls": [], "rss": [], "cpus": [], "error": None, "out": out}
        result["commands"].append(display_command(tool, grid, os.path.relpath(out, folder), args.mosr))
    run_rounds(result, {tool: (cmd, out, env_for(tool), os.path.join(out_dir, tool + ".log"))
                        for tool, (cmd, out) in commands.items()}, folder, args, 8)
    for tool in tools:
        entry = result["tools"][tool]
        if not entry["error"]:
            entry["out_size"] = os.path.getsize(entry["out"])
    mismatch = False
    reference = result["tools"].get("mosr")
    scratch = os.path.join(out_dir, "compare")
    reference_image = None
    if reference and not reference["error"] and any(
            not result["tools"][t]["error"] for t in tools if t != "mosr"):
        log("    comparing the outputs with mosr's ...")
        try:
            reference_image = decode_reference(reference["out"], scratch)
        except Failure as error:
            reference["error"] = "cannot read its output: %s" % error
    for tool in tools:
        entry = result["tools"][tool]
        if tool == "mosr" or entry["error"]:
            continue
        if not reference or reference["error"]:
            entry["note"] = "mosr gave no output"
            continue
        try:
            diff, note = compare(reference_image, entry["out"], os.path.join(scratch, tool))
        except Failure as error:
            diff, note = None, str(error)
        entry["diff"], entry["note"] = diff, note
        if diff is None or diff > result["tolerance"]:
            mismatch = True
    shutil.rmtree(scratch, ignore_errors=True)
    if reference and reference["error"]:
        mismatch = True
    log("")
    print_table(result_rows(result))
    if not args.keep_outputs:
        for tool in tools:
            out = result["tools"][tool]["out"]
            if os.path.exists(out):
                os.remove(out)
    return result, mismatch


def prepare_picture(work, rows, cols, tile_w, tile_h, jobs):
    """The picture of a -convert job, joined from opaque tiles by vips and saved as PNG
    (RGB) and PSD (by ImageMagick) once; returns its folder."""
    folder, grid = prepare_tiles(work, "png-rgb", rows, cols, tile_w, tile_h, jobs)
    out = os.path.join(work, "pictures", "picture-%dx%d" % (cols * tile_w, rows * tile_h))
    os.makedirs(out, exist_ok=True)
    png = os.path.join(out, "picture.png")
    if not os.path.exists(png):
        log("Joining the picture %s ..." % png)
        flat = [os.path.join(folder, name) for row in grid for name in row]
        run_quiet([VIPS, "arrayjoin", " ".join(flat), png + ".part.png", "--across", str(cols)])
        os.replace(png + ".part.png", png)
    psd = os.path.join(out, "picture.psd")
    if not os.path.exists(psd):
        log("Saving it as %s ..." % psd)
        run_quiet([CONVERT, png, "PSD:" + psd + ".part"])
        os.replace(psd + ".part", psd)
    return out


def run_convert_job(label, rows, cols, tile_w, tile_h, args, tools):
    """mosr -convert of one picture: from each source format to PNG (mosr and mosr-before
    in turns), and from the PSD to the other targets. One result per source format; the
    PNG that mosr writes is the reference of the others."""
    folder = prepare_picture(args.work, rows, cols, tile_w, tile_h, args.jobs)
    out_dir = os.path.join(args.work, "out", label)
    os.makedirs(out_dir, exist_ok=True)
    width, height = cols * tile_w, rows * tile_h
    results, mismatch = [], False
    for source in CONVERT_SOURCES:
        result = {"label": "%s-%s" % (label, source), "rows": 1, "cols": 1, "tile_w": width, "tile_h": height,
                  "width": width, "height": height, "tile_dir": folder, "tolerance": 0, "tools": {},
                  "commands": [], "title": "%s: -convert of a %d x %d %s" % (label, width, height, source.upper())}
        runs = {}
        for tool in tools:
            runs[tool] = (tool, "png")
        if source == "psd" and "mosr" in tools:
            for target in CONVERT_OTHER_TARGETS:
                runs["mosr to " + target] = ("mosr", target)
        log("")
        log("=== Job %s: -convert picture.%s (%d x %d)" % (label, source, width, height))
        commands = {}
        for name, (tool, target) in runs.items():
            out = os.path.join(out_dir, "%s-%s.%s" % (source, name.replace(" ", "-"), target))
            binary = args.mosr if tool == "mosr" else BEFORE[0]
            commands[name] = ([binary, "-convert", "picture." + source, out], out, target)
            result["tools"][name] = {"walls": [], "rss": [], "cpus": [], "error": None, "out": out}
            result["commands"].append("%s -convert picture.%s %s" % (
                os.path.relpath(binary, REPO), source, os.path.relpath(out, folder)))
        run_rounds(result, {name: (cmd, out, dict(os.environ), out + ".log")
                            for name, (cmd, out, _) in commands.items()}, folder, args, 12)
        reference = result["tools"].get("mosr")
        scratch = os.path.join(out_dir, "compare")
        for name, entry in result["tools"].items():
            if not entry["error"]:
                entry["out_size"] = os.path.getsize(entry["out"])
            if name == "mosr" or entry["error"]:
                continue
            if commands[name][2] not in CONVERT_COMPARED:
                entry["note"] = "vips does not read it"
                continue
            if not reference or reference["error"]:
                entry["note"] = "mosr gave no output"
                continue
            try:
                diff, note = compare(reference["out"], entry["out"], os.path.join(scratch, name.replace(" ", "-")))
            except Failure as error:
                diff, note = None, str(error)
            entry["diff"], entry["note"] = diff, note
            mismatch = mismatch or diff is None or diff > 0
        shutil.rmtree(scratch, ignore_errors=True)
        if reference and reference["error"]:
            mismatch = True
        log("")
        print_table(result_rows(result))
        if not args.keep_outputs:
            for entry in result["tools"].values():
                for path in (entry["out"], entry["out"] + ".log", entry["out"] + ".log.time"):
                    if os.path.exists(path):
                        os.remove(path)
        results.append(result)
    return results, mismatch


def im_config_limits(im_config):
    env = dict(os.environ, MAGICK_CONFIGURE_PATH=im_config)
    try:
        text = run_quiet([CONVERT, "-list", "resource"], env=env)
    except (Failure, OSError):
        return "?"
    found = dict(re.findall(r"^\s*(Width|Height|Area|Memory|Map|Disk):\s*(\S+)", text, re.M))
    return ", ".join("%s %s" % (k.lower(), v) for k, v in found.items())


def main():
    parser = argparse.ArgumentParser(
        description="Benchmarks mosr against vips arrayjoin and ImageMagick montage/convert "
                    "on the same tile grids, and checks that their outputs agree.")
    parser.add_argument("--job", choices=list(JOBS) + list(CONVERT_JOBS), default="quick",
                        help="quick: 4x4 tiles of 128x128; 400: 20x20 tiles of 512x512 "
                             "(10240x10240); 20000: 40x40 tiles of 500x500 (20000x20000); "
                             "scaling: 16, 64, 256 and 1024 tiles of 512x512; plasma: 16x16 "
                             "opaque plasma tiles of 256x256 (4096x4096); convert: mosr -convert "
                             "of a 6000x4500 PSD and PNG; convert-quick: the same at 600x450 "
                             "(default: quick)")
    parser.add_argument("--format", choices=list(FORMATS), default=None,
                        help="tile variant (default: png-plasma for the plasma job, else png-rgba)")
    parser.add_argument("--tools", default="default",
                        help="comma-separated from %s, or 'all'; default: %s" % (
                            ",".join(ALL_TOOLS), ",".join(DEFAULT_TOOLS)))
    parser.add_argument("--repeat", type=int, default=None,
                        help="runs per tool, taken in turns (default 3; 1 for the 20000 job)")
    parser.add_argument("--work", default=os.path.join(REPO, "bench", "work"),
                        help="folder for tile sets and outputs (default: bench/work)")
    parser.add_argument("--mosr", default=os.path.join(REPO, "build", "bin", "mosr"),
                        help="the mosr binary (default: build/bin/mosr)")
    parser.add_argument("--im-config", default=None,
                        help="folder with the policy.xml for the ImageMagick peers "
                             "(default: ImConfig next to the mosr binary)")
    parser.add_argument("--prepare", action="store_true", help="only generate the tile sets")
    parser.add_argument("--markdown", metavar="FILE", help="append the results to this Markdown file")
    parser.add_argument("--timeout", type=int, default=None, metavar="SECONDS",
                        help="stop a run that takes longer, and report it as failed")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2,
                        help="parallel processes for generating tiles (default: nproc)")
    parser.add_argument("--keep-outputs", action="store_true",
                        help="keep the output images in WORK/out after comparing")
    parser.add_argument("--cpus", metavar="LIST",
                        help="run every tool on these cores only (taskset -c LIST, e.g. 0,1)")
    parser.add_argument("--load", type=int, default=0, metavar="N",
                        help="keep N busy processes running beside the runs (e.g. one per core)")
    parser.add_argument("--load-shared", action="store_true",
                        help="the busy processes and the runs share the benchmark's session (see BackgroundLoad)")
    parser.add_argument("--before", metavar="PATH",
                        help="the mosr binary of the tool mosr-before, e.g. a build of an earlier commit")
    args = parser.parse_args()
    if args.format is None:
        args.format = JOB_FORMATS.get(args.job, "png-rgba")
    if args.before:
        BEFORE[0] = os.path.abspath(args.before)
    if args.cpus and not os.path.exists(TASKSET):
        log("taskset is missing (apt-get install util-linux)")
        return 2

    args.work = os.path.abspath(args.work)
    args.mosr = os.path.abspath(args.mosr)
    if args.repeat is None:
        args.repeat = 1 if args.job == "20000" else 3
    if args.repeat < 1:
        parser.error("--repeat must be at least 1")
    if args.load < 0:
        parser.error("--load must not be negative")
    wanted = DEFAULT_TOOLS if args.tools == "default" else ALL_TOOLS if args.tools == "all" else [t.strip() for t in args.tools.split(",") if t.strip()]
    for tool in wanted:
        if tool not in ALL_TOOLS:
            parser.error("unknown tool %r (known: %s)" % (tool, ", ".join(ALL_TOOLS)))
    if not os.path.exists(CONVERT):
        log("%s is missing: it draws the tiles (apt-get install imagemagick)" % CONVERT)
        return 2
    if not os.path.exists(VIPS) and not args.prepare:
        log("vips is missing: it compares the outputs (apt-get install libvips-tools)")
        return 2
    if not os.path.exists(TIME) and not args.prepare:
        log("%s is missing (apt-get install time)" % TIME)
        return 2

    if args.job in CONVERT_JOBS:
        prepare_picture(args.work, *CONVERT_JOBS[args.job], args.jobs)
        # Only mosr converts.
        wanted = [t for t in wanted if t in ("mosr", "mosr-before")]
        if "mosr" not in wanted:
            wanted.insert(0, "mosr")
    else:
        # The largest grid first: the smaller ones of the same tile size are part of it.
        for label, rows, cols, tw, th in sorted(JOBS[args.job], key=lambda job: -job[1] * job[2]):
            prepare_tiles(args.work, args.format, rows, cols, tw, th, args.jobs)
    if args.prepare:
        return 0

    tools = []
    for tool in wanted:
        if tool_available(tool, args.mosr):
            tools.append(tool)
        else:
            log("Skipping %s: %s is not there" % (tool, tool_binary(tool, args.mosr)))
    if "mosr" not in tools:
        log("Without mosr there is nothing to compare with.")
        return 2

    im_config = args.im_config or os.path.join(os.path.dirname(args.mosr), "ImConfig")
    if not os.path.isfile(os.path.join(im_config, "policy.xml")):
        im_config = os.path.join(REPO, "compositor", "ImConfig")
    im_config = os.path.abspath(im_config)

    def env_for(tool):
        env = dict(os.environ)
        env.pop("MAGICK_CONFIGURE_PATH", None)
        if tool in ("montage", "convert"):
            env["MAGICK_CONFIGURE_PATH"] = im_config
        return env

    log("Machine: " + machine_text())
    for tool in tools:
        log("    " + tool_version(tool, args.mosr))
    if {"montage", "convert"} & set(tools):
        log("ImageMagick peers use %s: %s" % (os.path.join(im_config, "policy.xml"), im_config_limits(im_config)))

    results, failed = [], False
    if args.load:
        log("Background load: %d busy loops" % args.load)
    if args.job in CONVERT_JOBS:
        results, failed = run_convert_job(args.job, *CONVERT_JOBS[args.job], args, tools)
    for label, rows, cols, tw, th in JOBS.get(args.job, []):
        result, mismatch = run_job(label, rows, cols, tw, th, args, tools, env_for)
        results.append(result)
        failed = failed or mismatch
    if len(results) > 1 and args.job not in CONVERT_JOBS:
        log("")
        log("=== Growth with the number of tiles")
        print_table(*scaling_rows(results))
    if args.markdown:
        write_markdown(args.markdown, args, results, tools, args.mosr, im_config)
    if failed:
        log("")
        log("FAILED: an output differs from mosr's, or mosr failed.")
        return 1
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as error:
        print("bench: %s" % error, file=sys.stderr)
        sys.exit(2)
