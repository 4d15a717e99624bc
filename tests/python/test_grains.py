"""The grain analysis and the headless run from Python: grains() and summary() at an
output step are that step's grains_NNNN.csv and summary.csv line of a batch run with the
same settings and seed, and run_batch writes the files the program writes."""
import csv
import filecmp
import math
import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest

import mcgrain

PROGRAM = os.environ["MCGRAIN_PROGRAM"]
BOX = dict(nx=14, ny=12, nz=10)
PLANES = {f"iplane{i}": 1 for i in range(1, 7)}


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def same(text, value):
    """A CSV field (six significant digits) against the module's value: empty stands
    for NaN."""
    if text == "":
        return math.isnan(value)
    return float(text) == pytest.approx(float(value), rel=5e-6, abs=0)


@pytest.mark.parametrize("settings", [
    dict(engine="exact", grain_connectivity=6),
    dict(engine="parallel", periodic=True, threads=2, grain_connectivity=26),
], ids=["exact-6", "parallel-periodic-26"])
def test_grains_and_summary_are_the_batch_runs(tmp_path, settings):
    settings = dict(settings)
    connectivity = settings.pop("grain_connectivity")
    mcgrain.run_batch(tmp_path, seed=5, niter=6, noutput=3, grains=True,
                      grain_connectivity=connectivity, **BOX, **PLANES, **settings)
    folder = pathlib.Path(tmp_path, "MC", "grains")
    summary = {int(r["step"]): r for r in read_csv(folder / "summary.csv")}
    assert sorted(summary) == [3, 6]

    sim = mcgrain.Simulation(seed=5, **BOX, **settings)
    checked = []

    def compare(s):
        table = s.grains(connectivity=connectivity)
        rows = read_csv(folder / f"grains_{s.step:04d}.csv")
        assert len(rows) == len(table["grain"]) > 1
        for name, values in table.items():
            for row, value in zip(rows, values):
                assert same(row[name], value), (s.step, name, row["grain"])
        for name, value in s.summary(connectivity=connectivity).items():
            assert same(summary[s.step][name], value), (s.step, name)
        ids = s.grain_ids(connectivity=connectivity)
        assert ids.shape == (BOX["nz"], BOX["ny"], BOX["nx"])
        # Every site of grain g has g's orientation, and the volumes count the sites.
        lattice = s.lattice()
        orient = np.concatenate([[0], table["orientation"]])
        np.testing.assert_array_equal(orient[ids], lattice)
        np.testing.assert_array_equal(np.bincount(ids.ravel())[1:], table["volume"])
        checked.append(s.step)

    sim.run(6, callback=compare, every=3)
    assert checked == [3, 6]


def test_run_batch_leaves_small_grains_out_of_the_summary_only(tmp_path):
    mcgrain.run_batch(tmp_path, seed=2, niter=2, noutput=2, grains=True, grain_min_volume=3,
                      **BOX, **PLANES)
    folder = pathlib.Path(tmp_path, "MC", "grains")
    (row,) = read_csv(folder / "summary.csv")
    table = read_csv(folder / "grains_0002.csv")
    assert row["min_volume"] == "3"
    assert int(row["small_grains"]) == sum(int(g["volume"]) < 3 for g in table) > 0
    assert int(row["grains"]) + int(row["small_grains"]) == len(table)
    with pytest.raises(ValueError, match="option --grain-min-volume: goes with --grains"):
        mcgrain.run_batch(tmp_path / "refused", grain_min_volume=3, **BOX, **PLANES)
    assert not (tmp_path / "refused").exists()


def test_grains_filter_and_connectivity():
    sim = mcgrain.Simulation(seed=8, **BOX)
    sim.run(2)
    every = sim.grains(connectivity=6)
    big = sim.grains(connectivity=6, min_volume=5)
    assert np.all(big["volume"] >= 5)
    np.testing.assert_array_equal(big["grain"], every["grain"][every["volume"] >= 5])
    # More neighbours join more sites: fewer grains.
    joined = sim.grains(connectivity=26)
    assert len(joined["grain"]) < len(every["grain"])
    # Unless asked, the grains are joined as the energy sees them: through all 26
    # neighbours with the built-in NNEIGH of 26, through the faces with any other.
    np.testing.assert_array_equal(sim.grains()["volume"], joined["volume"])
    faces_only = mcgrain.Simulation(seed=8, nneigh=6, **BOX)
    faces_only.run(2)
    np.testing.assert_array_equal(faces_only.grains()["volume"],
                                  faces_only.grains(connectivity=6)["volume"])
    assert len(faces_only.grains()["grain"]) > len(faces_only.grains(connectivity=26)["grain"])
    with pytest.raises(ValueError, match='connectivity: "7" is not one of 6, 18, 26'):
        sim.grains(connectivity=7)


def test_run_batch_writes_what_the_program_writes(tmp_path):
    args = dict(seed=3, niter=4, noutput=2, vtk=True, **BOX, **PLANES)
    mcgrain.run_batch(tmp_path / "module", **args)
    command = [PROGRAM, "--batch", "--default", "--root", str(tmp_path / "program"), "--vtk",
               "--seed", "3"]
    for name, value in args.items():
        if name not in ("seed", "vtk"):
            command += ["--set", f"{name.upper()}={value}"]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    module = sorted(p.relative_to(tmp_path / "module") for p in (tmp_path / "module").rglob("*") if p.is_file())
    program = sorted(p.relative_to(tmp_path / "program") for p in (tmp_path / "program").rglob("*") if p.is_file())
    assert module == program and len(module) > 10
    # Every file is the same but the lock of the root folder, which names its process,
    # and the time the record was written.
    def record(root):
        return [line for line in (root / "run.params").read_text().splitlines()
                if not line.startswith("# written ")]
    differing = [str(p) for p in module if p.name not in ("mcgrain.lock", "run.params") and
                 not filecmp.cmp(tmp_path / "module" / p, tmp_path / "program" / p, shallow=False)]
    assert differing == []
    assert record(tmp_path / "module") == record(tmp_path / "program")


def test_run_batch_refuses_as_the_command_line(tmp_path):
    with pytest.raises(ValueError, match=r"NITER \(.*\): \"many\" cannot be read as a number"):
        mcgrain.run_batch(tmp_path, niter="many")
    with pytest.raises(TypeError, match="'images'"):
        mcgrain.run_batch(tmp_path, images=True)
    assert not (tmp_path / "MC").exists()


def test_run_batch_stopped_by_ctrl_c_raises_keyboard_interrupt(tmp_path):
    script = ("import mcgrain, sys\n"
              "try:\n"
              f"    mcgrain.run_batch({str(tmp_path / 'r')!r}, niter=100000, nx=30, ny=30, nz=30,"
              " iplane1=1, iplane2=1, iplane3=1, iplane4=1, iplane5=1, iplane6=1)\n"
              "except KeyboardInterrupt:\n"
              "    print('interrupted')\n")
    import signal
    import time
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    mgsize = tmp_path / "r" / "MC" / "size" / "mgsize.dat"
    while not (mgsize.exists() and mgsize.stat().st_size > 0) and child.poll() is None:
        time.sleep(0.02)
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=60)
    assert child.returncode == 0, err
    assert out.splitlines()[-1] == "interrupted"
    assert "stopped by SIGINT after step" in err
