"""Checkpoints from Python: a Simulation saved and loaded goes on exactly as it would
have, and one loaded from a batch run's checkpoint goes on as that batch run does."""
import csv
import math
import os
import subprocess

import numpy as np
import pytest

import mcgrain

PROGRAM = os.environ["MCGRAIN_PROGRAM"]


@pytest.mark.parametrize("settings", [
    dict(engine="exact", nq=48),
    dict(engine="parallel", periodic=True, threads=3, nq=300),
], ids=["exact", "parallel-periodic"])
def test_saved_and_loaded_goes_on_as_the_run_would(tmp_path, settings):
    box = dict(nx=13, ny=9, nz=11, seed=17, **settings)
    straight = mcgrain.Simulation(**box)
    straight.run(7)
    saved = mcgrain.Simulation(**box)
    saved.run(4)
    saved.save(tmp_path / "state.bin")
    saved.run(1)  # a later step does not change the file
    loaded = mcgrain.Simulation.load(tmp_path / "state.bin", threads=2)
    assert loaded.step == 4 and loaded.engine == settings["engine"]
    assert loaded.shape == (11, 9, 13) and loaded.nq == settings["nq"]
    loaded.run(3)
    assert loaded.successes == straight.successes
    np.testing.assert_array_equal(loaded.lattice(), straight.lattice())


def test_loaded_from_a_batch_checkpoint_goes_on_as_the_batch_run(tmp_path):
    common = ["--batch", "--default", "--seed", "4", "--engine", "parallel", "--periodic",
              "--set", "NX=12", "--set", "NY=12", "--set", "NZ=12"]
    common += [a for i in range(1, 7) for a in ("--set", f"IPLANE{i}=1")]
    subprocess.run([PROGRAM, *common, "--root", str(tmp_path / "part"), "--checkpoint-every", "3",
                    "--set", "NITER=3"], check=True, stdout=subprocess.DEVNULL)
    checkpoint = tmp_path / "part" / "MC" / "restart" / "checkpoint.bin"
    before = {p: p.read_bytes() for p in (tmp_path / "part").rglob("*") if p.is_file()}
    sim = mcgrain.Simulation.load(checkpoint, root=tmp_path / "part")
    assert sim.step == 3
    sim.run(3)
    after = {p: p.read_bytes() for p in (tmp_path / "part").rglob("*") if p.is_file()}
    assert after == before  # the batch run's files are left as they were

    straight = mcgrain.Simulation(nx=12, ny=12, nz=12, seed=4, engine="parallel", periodic=True)
    straight.run(6)
    np.testing.assert_array_equal(sim.lattice(), straight.lattice())
    # Without its root, the files it records are not found, as with --restart.
    with pytest.raises(ValueError, match="cannot be found"):
        mcgrain.Simulation.load(checkpoint, root=tmp_path)


def test_load_refuses_what_is_no_checkpoint(tmp_path):
    (tmp_path / "junk.bin").write_bytes(b"not a checkpoint at all")
    with pytest.raises(ValueError, match="junk.bin"):
        mcgrain.Simulation.load(tmp_path / "junk.bin")
    with pytest.raises(ValueError, match="missing.bin"):
        mcgrain.Simulation.load(tmp_path / "missing.bin")
    sim = mcgrain.Simulation(nx=5, ny=5, nz=5, seed=1)
    with pytest.raises(OSError, match="no-such-folder"):
        sim.save(tmp_path / "no-such-folder" / "x.bin")


def same_summary(a, b):
    assert a.keys() == b.keys()
    for name in a:
        assert a[name] == b[name] or (math.isnan(a[name]) and math.isnan(b[name])), name


@pytest.mark.parametrize("settings", [
    dict(engine="exact"),
    dict(engine="parallel", periodic=True, threads=2),
], ids=["exact", "parallel-periodic"])
def test_loaded_run_tracks_grains_from_the_saved_ones(tmp_path, settings):
    """The grains analysed before a save are those the loaded run tracks from: its
    summary after more steps is the one of the run that was never saved, whether the
    box at the save is the one analysed or a later one."""
    box = dict(nx=12, ny=11, nz=10, seed=3, **settings)
    straight = mcgrain.Simulation(**box)
    straight.run(3)
    straight.grains()
    for later in (0, 2):
        saved = mcgrain.Simulation(**box)
        saved.run(3)
        saved.grains()
        saved.run(later)
        saved.save(tmp_path / "state.bin")
        loaded = mcgrain.Simulation.load(tmp_path / "state.bin")
        loaded.run(3 - later)
        assert loaded.step == 6
        if later == 0:
            straight.run(3)
            expected = straight.summary()
            assert expected["tracked_grains"] > 0
        same_summary(loaded.summary(), expected)


def test_loaded_batch_checkpoint_tracks_as_the_extended_run(tmp_path):
    """A batch run's checkpoint between output steps holds the grains of its last one:
    loaded and run on, the summary at the next output step is the straight run's."""
    common = ["--batch", "--default", "--seed", "5", "--grains", "--set", "NX=12", "--set", "NY=11",
              "--set", "NZ=10", "--set", "NOUTPUT=3"]
    common += [a for i in range(1, 7) for a in ("--set", f"IPLANE{i}=1")]
    for name, niter, extra in (("part", 8, ["--checkpoint-every", "4"]), ("whole", 9, [])):
        subprocess.run([PROGRAM, *common, "--root", str(tmp_path / name), "--set", f"NITER={niter}", *extra],
                       check=True, stdout=subprocess.DEVNULL)
    sim = mcgrain.Simulation.load(tmp_path / "part" / "MC" / "restart" / "checkpoint.bin", root=tmp_path / "part")
    assert sim.step == 8
    sim.run(1)
    with open(tmp_path / "whole" / "MC" / "grains" / "summary.csv", newline="") as f:
        line = next(r for r in csv.DictReader(f) if r["step"] == "9")
    mine = sim.summary()
    assert int(line["tracked_grains"]) == mine["tracked_grains"] > 0
    for name, text in line.items():
        value = mine[name]
        assert (text == "" and math.isnan(value)) or float(text) == pytest.approx(value, rel=5e-6, abs=0), name
