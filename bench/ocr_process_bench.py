#!/usr/bin/env python3
"""Whole-process cost of one `lexiscope ocr` query, next to its decoding peers.

Each command runs as its own process, again and again, in one run of this
script, so the figures share the machine's state:

  ocr pen       lexiscope ocr --image PEN.jpg --point X,Y --json
  ocr pen road  the same with --source pen (the camera pen's road: its mark removed)
  djpeg         djpeg on the same JPEG (libjpeg-turbo's own decoder, output discarded)
  ocr screen    lexiscope ocr --image SCREEN.bmp --point X,Y --source screen --json
  band read     dd reading only the BMP rows of the 400-row band around the point
  start-up      lexiscope ocr --help: the process's floor (loading, linking, the
                command's set-up) with no image read

For each: median and 90th-percentile wall time, median user + system CPU time
and the largest peak resident set size over three more runs (GNU time's %M).
The ratio line gives the ocr median over its peer's median.

With --baseline PATH a second lexiscope build is measured beside the first:
each ocr row gets a "baseline" row under it, the two builds' runs taken in
turn so that the machine's load falls on both alike.

Usage: ocr_process_bench.py [--lexiscope PATH] [--data DIR] [--pen FILE X,Y]
                            [--screen FILE X,Y] [--runs N] [--baseline PATH]
Defaults: build/release/lexiscope, the first 1280x720 pen still and the first
1280x800 screenshot of the point set (build/point_set, tools/make_point_set),
40 runs (after 3 warm-up runs each).
"""
import argparse
import os
import statistics
import struct
import subprocess
import sys
import time

BAND_ROWS = 400


def run_once(argv):
    """Runs argv with its output discarded; returns (wall ms, cpu ms, exit status)."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = (time.perf_counter() - start) * 1000.0
    child.returncode = os.waitstatus_to_exitcode(status)
    cpu = (usage.ru_utime + usage.ru_stime) * 1000.0
    return wall, cpu, child.returncode


def peak_rss_kib(argv, runs=3):
    """Largest peak RSS of the command over a few runs, from GNU time's %M.

    A child started from this interpreter would carry the interpreter's own
    high-water mark in its ru_maxrss; GNU time's child starts from a small process."""
    peak = 0
    for _ in range(runs):
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "--"] + argv, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
        last = done.stderr.strip().splitlines()[-1] if done.stderr.strip() else ""
        if done.returncode != 0 or not last.isdigit():
            sys.exit(f"ocr_process_bench: cannot measure the peak RSS of {' '.join(argv)} (GNU time, package 'time')")
        peak = max(peak, int(last))
    return peak


def measure_interleaved(commands, runs, warmup=3):
    """Measures several (name, argv) commands with their runs taken in turn
    (A, B, A, B, ...), so that a change of the machine's load falls on all."""
    for _ in range(warmup):
        for _, argv in commands:
            run_once(argv)
    walls = [[] for _ in commands]
    cpus = [[] for _ in commands]
    for _ in range(runs):
        for i, (name, argv) in enumerate(commands):
            wall, cpu, code = run_once(argv)
            if code != 0:
                sys.exit(f"ocr_process_bench: {name} exited with {code}: {' '.join(argv)}")
            walls[i].append(wall)
            cpus[i].append(cpu)
    rows = []
    for i, (name, argv) in enumerate(commands):
        w = sorted(walls[i])
        rows.append({
            "name": name,
            "median": statistics.median(w),
            "p90": w[min(len(w) - 1, int(0.9 * len(w)))],
            "cpu": statistics.median(cpus[i]),
            "rss": peak_rss_kib(argv),
        })
    return rows


def measure(name, argv, runs, warmup=3):
    return measure_interleaved([(name, argv)], runs, warmup)[0]


def bmp_band(path, y):
    """Byte offset and length of the rows of the 400-row band around row y (top-down)."""
    with open(path, "rb") as f:
        header = f.read(54)
    if len(header) < 54 or header[:2] != b"BM":
        sys.exit(f"ocr_process_bench: {path} is not a BMP file")
    offset = struct.unpack("<I", header[10:14])[0]
    width, height = struct.unpack("<ii", header[18:26])
    bpp = struct.unpack("<H", header[28:30])[0]
    stride = (width * bpp + 31) // 32 * 4
    rows = abs(height)
    top = max(0, min(rows - BAND_ROWS, y - BAND_ROWS // 2))
    count = min(BAND_ROWS, rows)
    # Bottom-up files store the last image row first.
    first_stored = top if height < 0 else rows - (top + count)
    return offset + first_stored * stride, count * stride


def image_size(path):
    if path.lower().endswith((".jpg", ".jpeg")):
        out = subprocess.run(["djpeg", "-pnm", path], capture_output=True, check=True).stdout
        width, height = out.split(b"\n", 2)[1].split()
        return int(width), int(height)
    with open(path, "rb") as f:
        header = f.read(26)
    width, height = struct.unpack("<ii", header[18:26])
    return width, abs(height)


def pick_from_point_set(manifest, source, width, height):
    """First image of the source and size in a point-set manifest, with its point."""
    folder = os.path.dirname(manifest)
    with open(manifest) as f:
        for line in f:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 5 or fields[1] != source:
                continue
            path = os.path.join(folder, fields[0])
            if image_size(path) == (width, height):
                return path, f"{fields[2]},{fields[3]}"
    return None, None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--lexiscope", default="build/release/lexiscope")
    parser.add_argument("--data", default=None)
    parser.add_argument("--pen", nargs=2, metavar=("FILE", "X,Y"))
    parser.add_argument("--screen", nargs=2, metavar=("FILE", "X,Y"))
    parser.add_argument("--point-set", default="build/point_set/manifest.txt")
    parser.add_argument("--runs", type=int, default=40)
    parser.add_argument("--baseline", default=None,
                        help="another lexiscope build whose ocr rows are measured beside these, runs interleaved")
    args = parser.parse_args()

    pen, pen_point = args.pen if args.pen else pick_from_point_set(args.point_set, "pen", 1280, 720)
    screen, screen_point = args.screen if args.screen else pick_from_point_set(args.point_set, "screen", 1280, 800)
    if pen is None or screen is None:
        sys.exit("ocr_process_bench: no 1280x720 pen still or 1280x800 screenshot (make the point set, or pass --pen/--screen)")
    data = ["--data", args.data] if args.data else []
    ocr = [args.lexiscope, "ocr"]
    offset, length = bmp_band(screen, int(screen_point.split(",")[1]))

    print(f"pen still  {pen} at {pen_point}, {image_size(pen)[0]}x{image_size(pen)[1]}")
    print(f"screenshot {screen} at {screen_point}, {image_size(screen)[0]}x{image_size(screen)[1]}, "
          f"band {length} bytes from byte {offset}")
    print(f"{args.runs} runs each after 3 warm-up runs; load average {os.getloadavg()[0]:.1f} "
          f"on {os.cpu_count()} CPUs\n")
    def ocr_rows(name, tail):
        """The ocr command of this build, and of the baseline build beside it when given."""
        commands = [(name, ocr + tail + data)]
        if args.baseline:
            commands.append(("  baseline", [args.baseline, "ocr"] + tail + data))
        return measure_interleaved(commands, args.runs)

    pen_rows = ocr_rows("ocr pen (JPEG)", ["--image", pen, "--point", pen_point, "--json"])
    pen_road_rows = ocr_rows("ocr pen road", ["--image", pen, "--point", pen_point, "--source", "pen", "--json"])
    djpeg = measure("djpeg (same JPEG)", ["djpeg", "-outfile", os.devnull, pen], args.runs)
    screen_rows = ocr_rows("ocr screen (BMP)", ["--image", screen, "--point", screen_point, "--source", "screen",
                                                "--json"])
    band = measure("band read (dd)", ["dd", f"if={screen}", "of=/dev/null", "iflag=skip_bytes,count_bytes",
                                      f"skip={offset}", f"count={length}", "bs=65536", "status=none"], args.runs)
    startup_rows = ocr_rows("start-up (--help)", ["--help"])
    rows = [pen_rows[0], pen_road_rows[0], djpeg, screen_rows[0], band]
    print(f"{'command':<20} {'median ms':>10} {'p90 ms':>8} {'cpu ms':>8} {'peak RSS MiB':>13}")
    for r in pen_rows + pen_road_rows + [djpeg] + screen_rows + [band] + startup_rows:
        print(f"{r['name']:<20} {r['median']:>10.2f} {r['p90']:>8.2f} {r['cpu']:>8.2f} {r['rss'] / 1024:>13.1f}")
    print(f"\nocr pen / djpeg:        {rows[0]['median'] / rows[2]['median']:.2f}x wall median")
    print(f"ocr pen road / djpeg:   {rows[1]['median'] / rows[2]['median']:.2f}x wall median")
    print(f"ocr screen / band read: {rows[3]['median'] / rows[4]['median']:.2f}x wall median")


if __name__ == "__main__":
    main()
