#!/usr/bin/env python3
"""Peak resident memory of the batch mode over the matrix the README's bound
is stated for: --jobs 1, 2, 8 and 256, on two processors and on all of them,
rows of twelve one-digit contents (whose JSON Lines grow the most), the
generated mill-certificate rows, rows of about 1 KB and rows of 900 KB (near
the record limit), CSV and JSON Lines out, with the extras and the whole
cooling time. Prints one line a run and the largest peak.

    python3 tools/memory_bound.py [CECALC_CLI [CECALC_GEN_COMPOSITIONS]]

The programs default to the release build's (bash tools/bench.sh builds it).
Each run's peak is the kernel's own figure for that process, through GNU
time (Debian's time, which tools/setup.sh installs)."""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CLI = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/release/cli/cecalc-cli")
GEN = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
    ROOT, "build/release/cli/cecalc-gen-compositions")
EXTRAS = ["--extras", "--thickness", "20", "--hydrogen", "5", "--heat-input", "1.0",
          "--working-temperature", "100", "--joint", "tee", "--shape-factor", "0.5",
          "--t85-target", "5:15"]


def inputs(folder):
    """The files of the matrix, by the width of their rows."""
    files = {}
    tiny = os.path.join(folder, "tiny.csv")
    with open(tiny, "w") as out:
        out.write("C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co\n")
        out.write("0,1,0,0,0,0,0,0,0,0,0,0\n" * 1000000)
    files["tiny"] = tiny
    narrow = os.path.join(folder, "narrow.csv")
    with open(narrow, "wb") as out:
        subprocess.run([GEN, "300000", "1"], stdout=out, check=True)
    files["narrow"] = narrow
    for name, rows, width in (("1 KB rows", 30000, 1000), ("900 KB rows", 40, 900000)):
        path = os.path.join(folder, name.replace(" ", "-") + ".csv")
        note = b"x" * width
        with open(narrow, "rb") as source, open(path, "wb") as out:
            for i, line in enumerate(source):
                if i > rows:
                    break
                out.write(line.rstrip(b"\n") + (b",note\n" if i == 0 else b"," + note + b"\n"))
        files[name] = path
    return files


def peak_kib(args, cpus):
    """The run's peak resident memory in KiB, its output thrown away, as GNU
    time has the kernel report it for the process it starts (a process
    started from here would count this interpreter's pages too)."""
    with open(os.devnull, "wb") as sink:
        run = subprocess.run(["/usr/bin/time", "-f", "%M", "taskset", "-c",
                              ",".join(map(str, sorted(cpus))), *args],
                             stdout=sink, stderr=subprocess.PIPE, check=False)
    if run.returncode not in (0, 1):
        raise SystemExit(f"{' '.join(args)} failed: {run.stderr.decode()}")
    return int(run.stderr.decode().split()[-1])


def main():
    every = sorted(os.sched_getaffinity(0))
    cores = {"2 processors": set(every[:2]), f"all {len(every)}": set(every)}
    largest = 0
    with tempfile.TemporaryDirectory() as folder:
        files = inputs(folder)
        print(f"{'rows':<12} {'out':<5} {'jobs':>4}  {'processors':<14} peak MiB")
        for rows, path in files.items():
            for out in ("csv", "json"):
                for jobs in (1, 2, 8, 256):
                    for name, cpus in cores.items():
                        args = [CLI, "--csv", "--jobs", str(jobs), *EXTRAS, path]
                        if out == "json":
                            args.insert(2, "--json")
                        kib = peak_kib(args, cpus)
                        largest = max(largest, kib)
                        print(f"{rows:<12} {out:<5} {jobs:>4}  {name:<14} {kib / 1024:8.1f}")
    print(f"largest peak: {largest / 1024:.1f} MiB")


if __name__ == "__main__":
    main()
