#!/usr/bin/env python3
"""`lexiscope lookup` against Debian's sdcv on the same dictionary, in one run.

The dictionary is Debian's GCIDE (dict-gcide) made into StarDict files by
tools/build_stardict_from_dictd; lexiscope imports it (`lexiscope import`,
as a .tar.bz2 with the text dictzipped) into a scratch XDG data folder, and
sdcv reads the same .ifo/.idx/.dict.dz. Both answer exact lookups of the same
headwords, drawn with a fixed seed.

  per process   one word per process, again and again:
                  lexiscope lookup WORD --dict gcide --json
                  sdcv -n -e -x --data-dir DIR -u gcide WORD
                median and 90th-percentile wall time, median CPU time
                (user + system)
  one process   every word read from the standard input by one process:
                  lexiscope lookup --stdin --dict gcide --json
                  sdcv -e -x --data-dir DIR -u gcide   (it reads words from a
                  standard input that is not a terminal; -n would make it skip them)
                lookups per second, the start-up (a run with no words) subtracted

The ratio lines give sdcv's time over lexiscope's (above 1: lexiscope faster).
sdcv's first run writes its offset cache beside the .idx; it runs once before
timing so neither side pays a first-run cost.

Usage: lookup_command_bench.py [--build DIR] [--runs N] [--words N]
Defaults: build/release (lexiscope and build_stardict_from_dictd), 40 runs,
20,000 words.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tarfile
import tempfile
import time

DICTD_INDEX = "/usr/share/dictd/gcide.index"
DICTD_TEXT = "/usr/share/dictd/gcide.dict.dz"
SDCV = "/usr/bin/sdcv"
SEED = 22


def timed_run(argv, env, stdin=None):
    """Runs argv with its output discarded; returns (wall ms, CPU ms, exit status).
    The CPU time is the process's user and system time: on a busy machine the
    wall time also holds the waits for a processor."""
    start = time.perf_counter()
    process = subprocess.Popen(argv, env=env, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = (time.perf_counter() - start) * 1000.0
    process.returncode = os.waitstatus_to_exitcode(status)
    return wall, (usage.ru_utime + usage.ru_stime) * 1000.0, process.returncode


def wall_ms(argv, env, stdin=None):
    """Runs argv with its output discarded; returns (wall ms, exit status)."""
    wall, _, status = timed_run(argv, env, stdin)
    return wall, status


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--runs", type=int, default=40)
    parser.add_argument("--words", type=int, default=20000)
    args = parser.parse_args()
    lexiscope = os.path.abspath(os.path.join(args.build, "lexiscope"))
    builder = os.path.abspath(os.path.join(args.build, "build_stardict_from_dictd"))
    for path in (lexiscope, builder, SDCV, DICTD_INDEX, shutil.which("dictzip") or "/usr/bin/dictzip"):
        if not os.path.exists(path):
            sys.exit(f"lookup_command_bench: {path} is missing (build the targets; install sdcv, dict-gcide, dictzip)")

    scratch = tempfile.mkdtemp(prefix="lexiscope_lookup_bench_")
    try:
        env = dict(os.environ, HOME=scratch, XDG_DATA_HOME=os.path.join(scratch, "data"),
                   XDG_CONFIG_HOME=os.path.join(scratch, "config"))
        folder = os.path.join(scratch, "gcide")
        os.makedirs(folder)
        subprocess.run([builder, DICTD_INDEX, DICTD_TEXT, folder, "gcide"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["dictzip", os.path.join(folder, "gcide.dict")], check=True)
        archive = os.path.join(scratch, "gcide.tar.bz2")
        with tarfile.open(archive, "w:bz2") as tar:
            tar.add(folder, arcname="gcide")
        subprocess.run([lexiscope, "import", archive], env=env, check=True, stdout=subprocess.DEVNULL)

        with open(DICTD_INDEX, encoding="utf-8", errors="replace") as index:
            headwords = sorted({line.split("\t", 1)[0] for line in index if "\t" in line})
        headwords = [w for w in headwords if w and not w.startswith("00-") and "\n" not in w]
        rng = random.Random(SEED)
        words = [rng.choice(headwords) for _ in range(args.words)]
        words_file = os.path.join(scratch, "words.txt")
        with open(words_file, "w", encoding="utf-8") as out:
            out.write("\n".join(words) + "\n")
        empty_file = os.path.join(scratch, "empty.txt")
        open(empty_file, "w").close()

        lex_one = lambda w: [lexiscope, "lookup", w, "--dict", "gcide", "--json"]
        sdcv_one = lambda w: [SDCV, "-n", "-e", "-x", "--data-dir", folder, "-u", "gcide", w]
        wall_ms(sdcv_one(words[0]), env)  # sdcv writes its offset cache on its first run

        # Both must find (nearly) every word, or the figures compare different work.
        with open(words_file) as stdin:
            hits = subprocess.run([lexiscope, "lookup", "--stdin", "--dict", "gcide", "--json"], env=env,
                                  stdin=stdin, capture_output=True, text=True).stdout.count('"found": true')
        with open(words_file) as stdin:
            sdcv_hits = subprocess.run([SDCV, "-e", "-x", "--data-dir", folder, "-u", "gcide"], env=env, stdin=stdin,
                                       capture_output=True, text=True, errors="replace").stdout.count("-->gcide")
        print(f"dictionary: GCIDE, {len(headwords)} headwords; {args.words} lookups, found by lexiscope {hits}, "
              f"entries printed by sdcv {sdcv_hits}")

        per, cpu = {}, {}
        for name, make in (("lexiscope", lex_one), ("sdcv", sdcv_one)):
            times, cpu_times = [], []
            for i in range(args.runs + 3):
                ms, cpu_ms, status = timed_run(make(words[i % len(words)]), env)
                if i >= 3:
                    times.append(ms)
                    cpu_times.append(cpu_ms)
            per[name], cpu[name] = times, cpu_times
            print(f"per process  {name:9s} median {statistics.median(times):7.2f} ms   "
                  f"p90 {percentile(times, 0.9):7.2f} ms   CPU median {statistics.median(cpu_times):6.2f} ms")
        print(f"per process  ratio sdcv/lexiscope {statistics.median(per['sdcv']) / statistics.median(per['lexiscope']):.2f}"
              f"   (CPU {statistics.median(cpu['sdcv']) / max(statistics.median(cpu['lexiscope']), 1e-3):.2f})")

        rates = {}
        for name, argv in (("lexiscope", [lexiscope, "lookup", "--stdin", "--dict", "gcide", "--json"]),
                           ("sdcv", [SDCV, "-e", "-x", "--data-dir", folder, "-u", "gcide"])):
            with open(empty_file) as stdin:
                startup, _ = wall_ms(argv, env, stdin)
            with open(words_file) as stdin:
                total, _ = wall_ms(argv, env, stdin)
            rates[name] = args.words / max(total - startup, 1e-3) * 1000.0
            print(f"one process  {name:9s} {rates[name]:10.0f} lookups/s   (start-up {startup:.1f} ms, "
                  f"all {total:.1f} ms)")
        print(f"one process  ratio lexiscope/sdcv {rates['lexiscope'] / rates['sdcv']:.2f}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
