"""Lattices from outside a run: initial= starts a Simulation or a batch run from a file
or an array exactly as --initial starts the program, run_batch writes the lattice
formats the options ask for, and analyse() gives the grains of a lattice without
simulating it, as a run's grains() gives them."""
import filecmp
import os
import pathlib
import re
import subprocess

import numpy as np
import pytest

import mcgrain

PROGRAM = os.environ["MCGRAIN_PROGRAM"]
PLANES = {f"iplane{i}": 1 for i in range(1, 7)}


def program(*args):
    return subprocess.run([PROGRAM, "--batch", "--default", *args], capture_output=True, text=True)


def lattice_file(root, seed=3, box=(9, 7, 5), steps=2, extra=()):
    """A lattice the program wrote (compressed VTK) at step `steps`."""
    nx, ny, nz = box
    sets = dict(NX=nx, NY=ny, NZ=nz, NITER=steps, NOUTPUT=steps, **{f"IPLANE{i}": 1 for i in range(1, 7)})
    args = ["--root", str(root), "--vtk", "--seed", str(seed), *extra]
    for name, value in sets.items():
        args += ["--set", f"{name}={value}"]
    done = program(*args)
    assert done.returncode == 0, done.stderr
    return pathlib.Path(root, "MC", "orien", f"lattice_{steps:04d}.vti")


@pytest.mark.parametrize("settings", [
    dict(engine="exact"),
    dict(engine="parallel", periodic=True, threads=3),
], ids=["exact", "parallel-periodic"])
def test_array_start_is_the_file_start_and_the_set_lattice_start(tmp_path, settings):
    vti = lattice_file(tmp_path / "source")
    from_file = mcgrain.Simulation(initial=vti, seed=8, **settings)
    start = from_file.lattice()
    assert from_file.shape == (5, 7, 9) and from_file.step == 0
    from_array = mcgrain.Simulation(initial=start.astype(np.int64), seed=8, **settings)
    by_set = mcgrain.Simulation(nx=9, ny=7, nz=5, seed=8, **settings)
    by_set.set_lattice(start)
    np.testing.assert_array_equal(from_array.lattice(), start)
    # Any layout and byte order of the array gives the same start.
    for other in (np.asfortranarray(start), start.astype(">u2"), np.flip(np.flip(start, 2).copy(), 2)):
        np.testing.assert_array_equal(mcgrain.Simulation(initial=other, **settings).lattice(), start)
    for sim in (from_file, from_array, by_set):
        sim.run(4)
    assert from_file.successes == from_array.successes == by_set.successes
    np.testing.assert_array_equal(from_array.lattice(), from_file.lattice())
    np.testing.assert_array_equal(by_set.lattice(), from_file.lattice())


def test_run_batch_from_an_array_writes_what_initial_from_its_file_writes(tmp_path):
    vti = lattice_file(tmp_path / "source")
    start = mcgrain.Simulation(initial=vti).lattice()
    common = dict(seed=4, niter=4, noutput=2, vtk=True, vtk_format="ascii", engine="parallel", threads=2)
    mcgrain.run_batch(tmp_path / "array", initial=start, **common)
    done = program("--root", str(tmp_path / "file"), "--initial", str(vti), "--seed", "4", "--vtk",
                   "--vtk-format", "ascii", "--engine", "parallel", "--threads", "2",
                   "--set", "NITER=4", "--set", "NOUTPUT=2")
    assert done.returncode == 0, done.stderr
    a, f = tmp_path / "array" / "MC", tmp_path / "file" / "MC"
    written = sorted(p.relative_to(f) for p in f.rglob("*") if p.is_file())
    assert written == sorted(p.relative_to(a) for p in a.rglob("*") if p.is_file())
    assert pathlib.Path("orien", "lattice_0004.vti") in written
    for name in written:
        if name.name not in ("mcgrain.lock", "energy.csv"):  # the lock holds the process
            assert filecmp.cmp(a / name, f / name, shallow=False), name
    assert 'format="ascii"' in (a / "orien" / "lattice_0004.vti").read_text()
    # A Simulation from the same start holds the lattice the run wrote at step 4.
    sim = mcgrain.Simulation(initial=start, seed=4, engine="parallel", threads=2)
    sim.run(4)
    body = (f / "orien" / "lattice_0004.vti").read_text().split('format="ascii">', 1)[1].split("</DataArray>")[0]
    np.testing.assert_array_equal(sim.lattice(), np.array(body.split(), dtype=np.int64).reshape(5, 7, 9))
    params = (tmp_path / "array" / "run.params").read_text()
    assert re.search(r"^# initial NumPy array sha256 [0-9a-f]{64}$", params, re.M)


@pytest.mark.parametrize("initial,words", [
    (np.ones((4, 5), np.uint8), "initial: the array's shape (4, 5) is not (nz, ny, nx)"),
    (np.ones((4, 5, 6), np.float32), "initial: the array's type float32 is not an integer type"),
    (np.full((4, 5, 6), 49, np.uint8), "initial: the array holds orientation 49, above nq=48 (1..48 are accepted)"),
    (np.zeros((4, 5, 6), np.int32), "initial: the array holds orientation 0, where 1..48 (nq) are accepted"),
    (np.full((4, 5, 6), 2**40, np.int64), "above nq=48"),
    (np.full((4, 5, 6), 2**63 + 5, np.uint64), "above nq=48"),
    (np.full((4, 5, 6), -2**40, np.int64), "initial: the array holds orientation -1099511627776, where"),
])
def test_initial_array_refused_naming_what_is_wrong(initial, words):
    for call in (lambda: mcgrain.Simulation(initial=initial, nq=48),
                 lambda: mcgrain.run_batch("never-made", initial=initial, nq=48)):
        with pytest.raises(ValueError, match=re.escape(words)):
            call()
    assert not os.path.exists("never-made")


def test_initial_refusals_beside_the_settings(tmp_path):
    with pytest.raises(ValueError, match=re.escape("initial: the array's shape (4, 5, 6) is not the box (4, 5, 7)")):
        mcgrain.Simulation(initial=np.ones((4, 5, 6), np.uint8), nx=7)
    with pytest.raises(TypeError, match="initial must be a file name or a NumPy integer array, not list"):
        mcgrain.Simulation(initial=[[[1]]])
    # A file as --initial refuses it, in the command line's words.
    (tmp_path / "junk.vti").write_text("no lattice")
    for name in ("junk.vti", "missing.vti"):
        with pytest.raises(ValueError) as raised:
            mcgrain.Simulation(initial=tmp_path / name)
        done = program("--root", str(tmp_path / "r"), "--initial", str(tmp_path / name),
                       *[a for i in range(1, 7) for a in ("--set", f"IPLANE{i}=1")])
        assert done.returncode != 0 and done.stderr.splitlines()[0] == "mcgrain: " + str(raised.value)
        assert str(raised.value).startswith("option --initial ")


def test_vtk_format_and_hdf5_as_the_options(tmp_path):
    with pytest.raises(ValueError, match=re.escape('option --vtk-format: "zip" is not one of compressed, ascii')):
        mcgrain.run_batch(tmp_path, vtk=True, vtk_format="zip")
    with pytest.raises(ValueError, match=re.escape("option --vtk-format: goes with --vtk")):
        mcgrain.run_batch(tmp_path, vtk_format="ascii")
    with pytest.raises(TypeError, match="hdf5 must be True or False"):
        mcgrain.run_batch(tmp_path, hdf5="yes")
    box = dict(nx=6, ny=5, nz=4, niter=2, noutput=2, seed=1, **PLANES)
    probe = subprocess.run([PROGRAM, "--hdf5", "--version"], capture_output=True, text=True)
    if probe.returncode != 0:  # a build without HDF5
        with pytest.raises(ValueError, match="option --hdf5: .*this build has none"):
            mcgrain.run_batch(tmp_path / "h5", hdf5=True, **box)
        return
    mcgrain.run_batch(tmp_path / "h5", hdf5=True, vtk=True, **box)
    h5 = tmp_path / "h5" / "MC" / "lattice.h5"
    vti = tmp_path / "h5" / "MC" / "orien" / "lattice_0002.vti"
    assert h5.is_file()
    # Both files hold the step's lattice, as the initial lattice of a run reads them.
    from_h5 = mcgrain.Simulation(initial=f"{h5}:/step_0002/orientation")
    np.testing.assert_array_equal(from_h5.lattice(), mcgrain.Simulation(initial=vti).lattice())
    assert mcgrain.analyse(f"{h5}:/step_0002/orientation")[1]["step"] == 2


@pytest.mark.parametrize("settings,connectivity", [
    (dict(engine="exact", nneigh=26), 26),
    (dict(engine="parallel", periodic=True, threads=2, nq=300), 6),
    (dict(engine="parallel", threads=2), 18),
], ids=["exact-26", "parallel-periodic-6", "parallel-18"])
def test_analyse_of_a_runs_lattice_is_its_grains(settings, connectivity):
    sim = mcgrain.Simulation(nx=14, ny=12, nz=10, seed=6, **settings)
    sim.run(5)
    periodic = settings.get("periodic", False)
    for min_volume in (1, 3):
        grains, summary = mcgrain.analyse(sim.lattice(), connectivity=connectivity, min_volume=min_volume,
                                          periodic=periodic, threads=3)
        expected = sim.grains(connectivity=connectivity, min_volume=min_volume)
        assert list(grains) == list(expected) and len(grains["grain"]) > 1
        for name in expected:
            np.testing.assert_array_equal(grains[name], expected[name], err_msg=name)
        assert summary["min_volume"] == min_volume and summary["grains"] == len(grains["grain"])
    # The summary of the run's own step, but for what tracking from earlier steps adds.
    whole = sim.summary(connectivity=connectivity)
    mine = mcgrain.analyse(sim.lattice(), connectivity=connectivity, periodic=periodic)[1]
    assert mine["step"] == 0 and mine["tracked_grains"] == 0
    for name, value in whole.items():
        if name not in ("step", "tracked_grains", "vnm_k", "vnm_f0"):
            assert mine[name] == value or (np.isnan(mine[name]) and np.isnan(value)), name


def test_analyse_of_a_file_takes_its_step(tmp_path):
    """A batch run's checkpoint and VTK file of step 3: the grains of that step, numbered
    by the checkpoint's step (the VTK file names none)."""
    vti = lattice_file(tmp_path, steps=3, extra=("--checkpoint-every", "3"))
    sim = mcgrain.Simulation(nx=9, ny=7, nz=5, seed=3)
    sim.run(3)
    expected = sim.grains()
    for path, step in ((tmp_path / "MC" / "restart" / "checkpoint.bin", 3), (vti, 0)):
        grains, summary = mcgrain.analyse(path)
        assert summary["step"] == step
        for name in expected:
            np.testing.assert_array_equal(grains[name], expected[name], err_msg=name)


def test_analyse_counts_a_hand_made_lattice():
    """A slab of 2 on top of 1, and two sites of 2 inside the 1 that share a corner
    only: one grain fewer at connectivity 26 than at 6 and 18."""
    box = np.ones((4, 4, 4), np.uint8)
    box[3, :, :] = 2
    box[0, 0, 0] = 2
    box[1, 1, 1] = 2
    count = {c: len(mcgrain.analyse(box, connectivity=c)[0]["grain"]) for c in (6, 18, 26)}
    assert count == {6: 4, 18: 4, 26: 3}
    grains, summary = mcgrain.analyse(box, connectivity=6, min_volume=2)
    assert sorted(grains["volume"]) == [16, 46] and summary["small_grains"] == 2
    # Periodic: site [0, 0, 0] touches the slab across the bottom face of the box.
    assert len(mcgrain.analyse(box, connectivity=6, periodic=True)[0]["grain"]) == 3


@pytest.mark.parametrize("lattice,error,words", [
    (np.ones((3, 3), np.int32), ValueError, "analyse: the array's shape (3, 3) is not (nz, ny, nx)"),
    (np.zeros((3, 3, 3), np.int32), ValueError, "analyse: the array holds orientation 0"),
    (np.ones((3, 3, 3), float), ValueError, "analyse: the array's type float64 is not an integer type"),
    ([1, 2], TypeError, "analyse: the lattice must be a NumPy integer array or a file name, not list"),
])
def test_analyse_refuses_what_is_no_lattice(lattice, error, words):
    with pytest.raises(error, match=re.escape(words)):
        mcgrain.analyse(lattice)


def test_analyse_refuses_bad_settings_and_files(tmp_path, monkeypatch):
    box = np.ones((3, 3, 3), np.uint8)
    with pytest.raises(ValueError, match=re.escape('connectivity: "8" is not one of 6, 18, 26')):
        mcgrain.analyse(box, connectivity=8)
    with pytest.raises(ValueError, match="min_volume 0 is not a whole number >= 1"):
        mcgrain.analyse(box, min_volume=0)
    with pytest.raises(ValueError, match=re.escape("option --threads")):
        mcgrain.analyse(box, threads=0)
    with pytest.raises(TypeError):
        mcgrain.analyse(box, colour=1)
    monkeypatch.chdir(tmp_path)
    pathlib.Path("junk.vti").write_text("no lattice")
    with pytest.raises(ValueError, match="^option --analyse junk.vti: is not a lattice file"):
        mcgrain.analyse(pathlib.Path("junk.vti"))
    with pytest.raises(ValueError, match="^option --analyse missing.h5: cannot be opened"):
        mcgrain.analyse("missing.h5")
