#!/usr/bin/env python3
"""Times a run over a whole collection: veskar --recursive against the floor of the same work
(bench/collection_floor.cpp) and against find starting veskar once per directory, and shows the
peak RSS of veskar --recursive over collections of growing size.

The collection is made in a temporary directory and removed afterwards: a top directory holding
AREAS areas of 10 files each (FILE_ID.DIZ, an info file and 8 others). The programs run one
after the other after one warm-up run each, every run started by veskar-launch. Prints Markdown.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

# The timing of one program run and the span of the files' dates, shared with the one-area
# benchmark.
from survey_bench import AREA_SPAN, AREA_START, launch, measure


def make_collection(top, areas):
    os.mkdir(top)
    for a in range(areas):
        area = os.path.join(top, "area%05d" % a)
        os.mkdir(area)
        names = ["FILE_ID.DIZ", "README.NFO"] + ["F%02d.ZIP" % i for i in range(8)]
        for i, name in enumerate(names):
            fd = os.open(os.path.join(area, name), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
            if name == "FILE_ID.DIZ":
                os.write(fd, b"A file area for the benchmark\r\n")
            seconds = AREA_START + ((a * 10 + i) * 7919 * 86413) % AREA_SPAN
            os.utime(fd, ns=(seconds * 10**9, seconds * 10**9))
            os.close(fd)


def check_texts(top, python_survey, runs):
    """Every area got the same lines from each run, the ones the Python survey works out."""
    for area in sorted(os.listdir(top))[:: max(1, len(os.listdir(top)) // 50)]:
        path = os.path.join(top, area)
        expected = subprocess.run([sys.executable, python_survey, path], check=True,
                                  capture_output=True, text=True).stdout.splitlines()
        with open(os.path.join(path, "FILE_ID.DIZ"), "rb") as f:
            lines = f.read().split(b"\r\n")[1:-1]
        got = [line.decode() for line in lines]
        if got != expected * runs:
            sys.exit("benchmark: %s holds %d lines, not %d times %r" %
                     (area, len(got), runs, expected))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", help="the build directory with veskar and the bench programs")
    parser.add_argument("--areas", type=int, default=2000)
    parser.add_argument("--reps", type=int, default=7)
    parser.add_argument("--rss-areas", default="20,200,2000,20000")
    args = parser.parse_args()

    here = os.path.dirname(os.path.abspath(__file__))
    python_survey = os.path.join(here, "scandir_survey.py")
    tool = lambda name: os.path.join(args.build, name)
    launcher = tool("veskar-launch")
    find = shutil.which("find")

    scratch = tempfile.mkdtemp(prefix="veskar-bench.")
    try:
        top = os.path.join(scratch, "files")
        make_collection(top, args.areas)
        programs = {
            "veskar --recursive": [tool("veskar"), "--recursive", top, "-"],
            "floor": [tool("veskar-collection-floor"), top],
            "find -exec veskar": [find, top, "-type", "d", "-exec", tool("veskar"), "{}", "-",
                                  ";"],
        }
        results = measure(launcher, programs, args.reps)
        floor_wall, floor_cpu, _ = results["floor"]
        print("| %s areas of 10 files | wall (median) | vs floor | CPU (median) | vs floor | "
              "peak RSS |" % "{:,}".format(args.areas))
        print("|---|---:|---:|---:|---:|---:|")
        for name, (wall, cpu, kib) in results.items():
            print("| %s | %.2f ms | %.2fx | %.2f ms | %.2fx | %d KiB |" %
                  (name, wall * 1e3, wall / floor_wall, cpu * 1e3, cpu / floor_cpu, kib))
        shutil.rmtree(top)

        # The same texts as one run per area, and memory against the size of the collection.
        print()
        print("| areas | veskar --recursive, wall | peak RSS |")
        print("|---:|---:|---:|")
        for areas in (int(s) for s in args.rss_areas.split(",")):
            top = os.path.join(scratch, "files%d" % areas)
            make_collection(top, areas)
            wall, _, kib = launch(launcher, [tool("veskar"), "--recursive", top, "-"])
            check_texts(top, python_survey, 1)
            print("| %s | %.2f ms | %d KiB |" % ("{:,}".format(areas), wall * 1e3, kib))
            sys.stdout.flush()
            shutil.rmtree(top)
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
