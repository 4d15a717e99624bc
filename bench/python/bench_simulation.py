#!/usr/bin/python3
"""The Python module's costs against the program's: the same steps run by
`mcgrain --batch` and by Simulation.run, in turn, each pair in the same minute (the
program's time is the whole process, start and mean grain size every step included;
the module's is Simulation() and run(), in this process); and Simulation.lattice() of a
large box.

usage: bench/python/bench_simulation.py BUILD [PAIRS]
  BUILD: a Release build folder with the program (app/mcgrain) and the module (python/)
"""
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

build = pathlib.Path(sys.argv[1]).resolve()
pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
sys.path.insert(0, str(build / "python"))
import mcgrain  # noqa: E402

PROGRAM = build / "app" / "mcgrain"

CASES = [
    ("exact 100^3, 50 steps", dict(nx=100, ny=100, nz=100, seed=3), 50),
    ("parallel periodic 256^3, 4 threads, 20 steps",
     dict(nx=256, ny=256, nz=256, engine="parallel", periodic=True, threads=4, seed=3), 20),
]


def program_run(settings, steps):
    args = [str(PROGRAM), "--batch", "--default", "--seed", str(settings["seed"])]
    if "engine" in settings:
        args += ["--engine", settings["engine"], "--threads", str(settings["threads"])]
    if settings.get("periodic"):
        args.append("--periodic")
    sets = {"NX": settings["nx"], "NY": settings["ny"], "NZ": settings["nz"], "NITER": steps,
            "NOUTPUT": steps + 1, **{f"IPLANE{i}": 1 for i in range(1, 7)}}
    for name, value in sets.items():
        args += ["--set", f"{name}={value}"]
    with tempfile.TemporaryDirectory() as root:
        start = time.perf_counter()
        subprocess.run(args + ["--root", root], check=True, stdout=subprocess.DEVNULL)
        return time.perf_counter() - start


def module_run(settings, steps):
    start = time.perf_counter()
    sim = mcgrain.Simulation(**settings)
    sim.run(steps)
    return time.perf_counter() - start


for name, settings, steps in CASES:
    ratios, program, module = [], [], []
    for _ in range(pairs):
        p = program_run(settings, steps)
        m = module_run(settings, steps)
        program.append(p)
        module.append(m)
        ratios.append(m / p)
    print(f"{name}: program {statistics.median(program):.3f} s, module {statistics.median(module):.3f} s, "
          f"module/program median {statistics.median(ratios):.3f} (range {min(ratios):.3f} to {max(ratios):.3f}), "
          f"{pairs} pairs, load {os.getloadavg()[0]:.1f}")

sim = mcgrain.Simulation(nx=512, ny=512, nz=512, engine="parallel", periodic=True, threads=4, seed=1)
times = []
for _ in range(5):
    start = time.perf_counter()
    a = sim.lattice()
    times.append(time.perf_counter() - start)
    del a
print(f"lattice() of 512^3 ({sim.lattice().dtype}): median {statistics.median(times):.3f} s, "
      f"range {min(times):.3f} to {max(times):.3f} s, 5 calls")
