"""The boundary energy: MC/energy.csv of a batch run, Simulation.energy and a count of
the unlike 26-neighbour pairs made here with NumPy agree after every step, for both
engines, clamped and periodic; with the misorientation weighting the file and the
module agree."""
import os
import pathlib
import subprocess

import numpy as np
import pytest

import mcgrain

PROGRAM = os.environ["MCGRAIN_PROGRAM"]


def unlike_pairs(lattice, periodic):
    """The unlike pairs of 26-neighbour sites of an (nz, ny, nx) lattice, each once."""
    total = 0
    offsets = [(a, b, c) for a in (-1, 0, 1) for b in (-1, 0, 1) for c in (-1, 0, 1)
               if (a, b, c) > (0, 0, 0)]
    for off in offsets:
        if periodic:
            other = np.roll(lattice, shift=[-d for d in off], axis=(0, 1, 2))
            total += int(np.count_nonzero(lattice != other))
        else:
            src = tuple(slice(max(0, -d), lattice.shape[a] - max(0, d)) for a, d in enumerate(off))
            dst = tuple(slice(max(0, d), lattice.shape[a] - max(0, -d)) for a, d in enumerate(off))
            total += int(np.count_nonzero(lattice[src] != lattice[dst]))
    return total


def batch_energy(root, steps, box, engine, periodic, threads, seed, **record):
    nx, ny, nz = box
    args = [PROGRAM, "--batch", "--default", "--root", str(root), "--seed", str(seed),
            "--engine", engine, "--threads", str(threads)]
    if periodic:
        args.append("--periodic")
    sets = dict(NX=nx, NY=ny, NZ=nz, NITER=steps, NOUTPUT=steps,
                **{k.upper(): v for k, v in record.items()})
    sets.update({f"IPLANE{i}": 1 for i in range(1, 7)})
    for name, value in sets.items():
        args += ["--set", f"{name}={value}"]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    lines = pathlib.Path(root, "MC", "energy.csv").read_text().splitlines()
    assert lines[0] == "step,energy"
    rows = [line.split(",") for line in lines[1:]]
    assert [int(step) for step, _ in rows] == list(range(steps + 1))
    return [float(value) for _, value in rows]


CASES = [
    dict(engine="exact", periodic=False, threads=1),
    dict(engine="parallel", periodic=False, threads=2),
    dict(engine="parallel", periodic=True, threads=3),
    dict(engine="parallel", periodic=True, threads=1, nq=400),
]


@pytest.mark.parametrize("case", CASES, ids=lambda c: "-".join(f"{k}={v}" for k, v in c.items()))
def test_energy_file_module_and_count_agree(tmp_path, case):
    case = dict(case)
    box, steps = (11, 9, 8), 5
    written = batch_energy(tmp_path, steps, box, seed=5, **case)
    threads = case.pop("threads")
    nx, ny, nz = box
    sim = mcgrain.Simulation(nx=nx, ny=ny, nz=nz, seed=5, threads=threads, **case)
    seen = [sim.energy]
    sim.run(steps, callback=lambda s: seen.append(s.energy))
    assert seen == written
    assert unlike_pairs(sim.lattice().astype(np.int64), case["periodic"]) == written[-1]
    assert written[-1] < written[0]


def test_weighted_energy_file_and_module_agree(tmp_path):
    written = batch_energy(tmp_path, 4, (10, 9, 8), "parallel", True, 2, 8, mispar=15)
    sim = mcgrain.Simulation(nx=10, ny=9, nz=8, seed=8, threads=2, engine="parallel",
                             periodic=True, mispar=15)
    seen = [sim.energy]
    sim.run(4, callback=lambda s: seen.append(s.energy))
    assert seen == written
    # Fractional weights show in the total.
    assert any(value != int(value) for value in written)


def test_set_lattice_recounts_the_energy():
    sim = mcgrain.Simulation(nx=7, ny=6, nz=5, seed=2)
    sim.run(2)
    flat = np.ones((5, 6, 7), dtype=np.int32)
    flat[2, 3, 4] = 2
    sim.set_lattice(flat)
    assert sim.energy == 26
