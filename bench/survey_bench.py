#!/usr/bin/env python3
"""Times veskar against the floor, find and a Python survey on file areas of several sizes.

Each area is made in a temporary directory and removed afterwards. The programs run one after
the other (A B C D A B C D ...) after one warm-up run each; every run is started by
veskar-launch, which reports the child's wall time and peak RSS. Prints a Markdown table.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

AREA_START = 788918400  # 1995-01-01 UTC
AREA_SPAN = 18 * 365 * 86400


def make_area(path, count):
    """FILE_ID.DIZ, one info file and ordinary files up to `count`, with dates spread over years."""
    os.mkdir(path)
    names = ["FILE_ID.DIZ", "README.NFO"] + ["F%07d.ZIP" % i for i in range(count - 2)]
    for i, name in enumerate(names[:count]):
        fd = os.open(os.path.join(path, name), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        if name == "FILE_ID.DIZ":
            os.write(fd, b"A file area for the benchmark\r\n")
        seconds = AREA_START + (i * 7919 * 86413) % AREA_SPAN
        os.utime(fd, ns=(seconds * 10**9, seconds * 10**9 + i % 10**9))
        os.close(fd)


def launch(launcher, argv):
    out = subprocess.run([launcher] + argv, check=True, capture_output=True, text=True).stdout
    wall, cpu, rss_kib, code = out.split()
    if code != "0":
        sys.exit("benchmark: %s ended with %s" % (" ".join(argv), code))
    return float(wall), float(cpu), int(rss_kib)


def measure(launcher, programs, reps):
    """Runs each program once to warm up, then `reps` rounds in turn.

    Gives each program's median wall time, median CPU time and highest peak RSS."""
    for argv in programs.values():
        launch(launcher, argv)
    walls = {name: [] for name in programs}
    cpus = {name: [] for name in programs}
    rss = {name: 0 for name in programs}
    for _ in range(reps):
        for name, argv in programs.items():
            wall, cpu, kib = launch(launcher, argv)
            walls[name].append(wall)
            cpus[name].append(cpu)
            rss[name] = max(rss[name], kib)
    return {name: (statistics.median(walls[name]), statistics.median(cpus[name]), rss[name])
            for name in programs}


def check_veskar_line(area, python_survey):
    """The lines veskar appended last must be the ones the Python survey works out."""
    expected = subprocess.run([sys.executable, python_survey, area], check=True,
                              capture_output=True, text=True).stdout.splitlines()
    with open(os.path.join(area, "FILE_ID.DIZ"), "rb") as f:
        lines = f.read().split(b"\r\n")  # the last is the empty one after the final CR LF
    last = [line.decode() for line in lines[-1 - len(expected):-1]]
    if last != expected:
        sys.exit("benchmark: veskar wrote %r, the Python survey says %r" % (last, expected))


def reps_for(count, reps):
    if reps:
        return reps
    return 31 if count <= 1000 else 21 if count <= 100000 else 7


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", help="the build directory with veskar and the bench programs")
    parser.add_argument("--sizes", default="10,1000,100000,1000000")
    parser.add_argument("--reps", type=int, default=0, help="rounds per size (default by size)")
    parser.add_argument("--startup-reps", type=int, default=301)
    args = parser.parse_args()

    here = os.path.dirname(os.path.abspath(__file__))
    python_survey = os.path.join(here, "scandir_survey.py")
    tool = lambda name: os.path.join(args.build, name)
    launcher = tool("veskar-launch")
    find = shutil.which("find")

    top = tempfile.mkdtemp(prefix="veskar-bench.")
    try:
        print("| files | program | wall (median) | vs floor | CPU (median) | vs floor | peak RSS |")
        print("|---:|---|---:|---:|---:|---:|---:|")
        for count in (int(s) for s in args.sizes.split(",")):
            area = os.path.join(top, "area%d" % count)
            make_area(area, count)
            programs = {
                "veskar": [tool("veskar"), area, "-"],
                "floor": [tool("veskar-floor"), area],
                "find": [find, area, "-maxdepth", "1", "-type", "f", "-printf", "%T@\\n"],
                "python": [sys.executable, python_survey, area],
            }
            results = measure(launcher, programs, reps_for(count, args.reps))
            check_veskar_line(area, python_survey)
            floor_wall, floor_cpu, _ = results["floor"]
            for name, (wall, cpu, kib) in results.items():
                print("| %s | %s | %.2f ms | %.2fx | %.2f ms | %.2fx | %d KiB |" %
                      ("{:,}".format(count), name, wall * 1e3, wall / floor_wall, cpu * 1e3,
                       cpu / floor_cpu, kib))
            sys.stdout.flush()
            shutil.rmtree(area)

        # Start-up: a small area against a process that does nothing at all.
        area = os.path.join(top, "startup")
        make_area(area, 12)
        programs = {
            "veskar": [tool("veskar"), area, "-"],
            "veskar, dynamic": [tool("veskar-dynamic"), area, "-"],
            "static no-op": [tool("veskar-noop")],
        }
        results = measure(launcher, programs, args.startup_reps)
        noop = results["static no-op"][0]
        print()
        print("| start-up, 12 files | wall (median) | vs no-op | peak RSS |")
        print("|---|---:|---:|---:|")
        for name, (wall, _, kib) in results.items():
            print("| %s | %.3f ms | %.2fx | %d KiB |" % (name, wall * 1e3, wall / noop, kib))
    finally:
        shutil.rmtree(top)


if __name__ == "__main__":
    main()
