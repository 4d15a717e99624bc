"""The Python module against the program: a Simulation holds the lattices a batch run
with the same settings and seed writes as VTK files, refuses what the command line
refuses with the same words, and survives the caller's faults."""
import os
import pathlib
import re
import subprocess

import numpy as np
import pytest

import mcgrain

PROGRAM = os.environ["MCGRAIN_PROGRAM"]


def batch_lattices(root, steps, every, box, engine="exact", periodic=False, threads=1,
                   seed=7, options=(), **record):
    """Runs the program headless with the VTK export; the lattices of its output steps
    as (nz, ny, nx) arrays by step."""
    nx, ny, nz = box
    args = [PROGRAM, "--batch", "--default", "--root", str(root), "--vtk", "--vtk-format", "ascii",
            "--seed", str(seed), "--engine", engine, "--threads", str(threads)]
    if periodic:
        args.append("--periodic")
    args += list(options)
    sets = dict(NX=nx, NY=ny, NZ=nz, NITER=steps, NOUTPUT=every,
                **{k.upper(): v for k, v in record.items()})
    # The planes must lie inside the box; they do not change the lattice.
    sets.update({f"IPLANE{i}": 1 for i in range(1, 7)})
    for name, value in sets.items():
        args += ["--set", f"{name}={value}"]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    found = {}
    for vti in sorted(pathlib.Path(root, "MC", "orien").glob("lattice_*.vti")):
        step = int(re.search(r"lattice_(\d+)\.vti", vti.name).group(1))
        text = vti.read_text()
        body = text.split('format="ascii">', 1)[1].split("</DataArray>", 1)[0]
        found[step] = np.array(body.split(), dtype=np.int64).reshape(nz, ny, nx)
    return found


# Both engines, clamped and periodic boxes, one and several threads, 8- and 16-bit cells,
# a box of unequal sides (so that a swapped axis shows).
EXACT_CASES = [
    dict(engine="exact", box=(9, 7, 5)),
    dict(engine="exact", box=(8, 6, 7), nq=300, nneigh=26),
    dict(engine="parallel", box=(12, 10, 8), threads=1),
    dict(engine="parallel", box=(12, 10, 8), periodic=True, threads=3),
    dict(engine="parallel", box=(16, 9, 11), periodic=True, threads=2, nq=400),
]


@pytest.mark.parametrize("case", EXACT_CASES, ids=lambda c: "-".join(f"{k}={v}" for k, v in c.items()))
def test_lattice_after_each_step_is_the_batch_runs(tmp_path, case):
    case = dict(case)
    box = case.pop("box")
    steps, every = 6, 2
    expected = batch_lattices(tmp_path, steps, every, box, seed=11, **case)
    assert sorted(expected) == [2, 4, 6]

    nx, ny, nz = box
    sim = mcgrain.Simulation(nx=nx, ny=ny, nz=nz, seed=11, **case)
    seen = {}
    sim.run(steps, callback=lambda s: seen.__setitem__(s.step, s.lattice()), every=every)
    assert sim.step == steps
    assert sorted(seen) == [2, 4, 6]
    for step, lattice in seen.items():
        assert lattice.shape == (nz, ny, nx)
        np.testing.assert_array_equal(lattice, expected[step], err_msg=f"step {step}")


@pytest.mark.parametrize("crystal", [
    dict(orientations="cubic"),
    dict(orientations="hexagonal", texture="fibre:0,0,1:10", particles="0.05:1"),
    dict(particles="0.05"),
], ids=lambda c: "-".join(c.values()))
def test_crystals_and_particles_as_the_batch_run_draws_them(tmp_path, crystal):
    options = [x for k, v in crystal.items() for x in (f"--{k}", v)] + ["--grains"]
    box = (12, 12, 12)
    expected = batch_lattices(tmp_path, 4, 4, box, engine="parallel", periodic=True, threads=2,
                              seed=5, options=options, nq=100, mispar=15)
    sim = mcgrain.Simulation(nx=12, ny=12, nz=12, seed=5, nq=100, mispar=15, engine="parallel",
                             periodic=True, threads=2, **crystal)
    sim.run(4)
    np.testing.assert_array_equal(sim.lattice(), expected[4])
    assert f"4,{sim.energy!r}"[:12] == (tmp_path / "MC" / "energy.csv").read_text().splitlines()[-1][:12]
    # The summary's low-angle fraction as the batch run's grain files measure it (six digits).
    rows = (tmp_path / "MC" / "grains" / "summary.csv").read_text().splitlines()
    written = rows[-1].split(",")[rows[0].split(",").index("low_angle_fraction")]
    measured = sim.summary()["low_angle_fraction"]
    if "orientations" in crystal:
        assert 0 < measured < 1 and f"{measured:.6g}" == written
    else:
        assert np.isnan(measured) and written == ""


def test_runs_in_parts_equal_one_run():
    whole = mcgrain.Simulation(nx=10, ny=9, nz=8, seed=3)
    whole.run(5)
    parts = mcgrain.Simulation(nx=10, ny=9, nz=8, seed=3)
    for n in (2, 0, 3):
        parts.run(n)
    assert parts.step == whole.step == 5
    assert parts.successes == whole.successes > 0
    np.testing.assert_array_equal(parts.lattice(), whole.lattice())


@pytest.mark.parametrize("engine,periodic", [("exact", False), ("parallel", True)])
def test_set_lattice_carries_a_run_over(engine, periodic):
    """A lattice copied out at step 3 and set into a fresh run at step 3 (a different
    initial structure) goes on as the original does."""
    settings = dict(nx=11, ny=8, nz=9, seed=21, engine=engine, periodic=periodic)
    original = mcgrain.Simulation(**settings)
    original.run(3)
    other = mcgrain.Simulation(**settings)
    other.run(3)
    flipped = np.flip(original.lattice(), axis=0)
    other.set_lattice(np.ascontiguousarray(flipped))
    np.testing.assert_array_equal(other.lattice(), flipped)
    other.set_lattice(original.lattice().astype(np.int32))
    original.run(4)
    other.run(4)
    np.testing.assert_array_equal(other.lattice(), original.lattice())


def test_lattice_is_a_copy_in_the_cell_type():
    sim = mcgrain.Simulation(nx=6, ny=5, nz=4, nq=48, seed=1)
    first = sim.lattice()
    kept = first.copy()
    assert first.dtype == np.uint8 and first.shape == (4, 5, 6)
    assert first.min() >= 1 and first.max() <= 48
    sim.run(3)
    np.testing.assert_array_equal(first, kept)  # stays as it was
    wide = mcgrain.Simulation(nx=6, ny=5, nz=4, nq=1000, seed=1, engine="parallel")
    assert wide.lattice().dtype == np.uint16


@pytest.mark.parametrize("array,words", [
    (np.ones((4, 5), np.uint8), "shape (4, 5) is not the box's (4, 5, 6)"),
    (np.ones((6, 5, 4), np.uint8), "shape (6, 5, 4) is not the box's (4, 5, 6)"),
    (np.ones((4, 5, 6), np.float64), "type float64 is not an integer type"),
    (np.ones((4, 5, 6), bool), "type bool is not an integer type"),
    (np.full((4, 5, 6), 49, np.int32), "the value 49 at [0, 0, 0] is not an orientation in 1..48"),
    (np.full((4, 5, 6), -1, np.int64), "the value -1 at [0, 0, 0] is not an orientation in 1..48"),
    (np.full((4, 5, 6), 2**32 + 1, np.int64), "is not an orientation in 1..48"),
])
def test_set_lattice_refuses_and_leaves_the_run(array, words):
    sim = mcgrain.Simulation(nx=6, ny=5, nz=4, nq=48, seed=2)
    before = sim.lattice()
    with pytest.raises(ValueError, match=re.escape(words)):
        sim.set_lattice(array)
    np.testing.assert_array_equal(sim.lattice(), before)


def test_set_lattice_names_the_first_bad_site():
    sim = mcgrain.Simulation(nx=6, ny=5, nz=4, nq=48, seed=2)
    bad = sim.lattice()
    bad[3, 1, 5] = 0
    with pytest.raises(ValueError, match=re.escape("the value 0 at [3, 1, 5]")):
        sim.set_lattice(bad)


# Keywords the command line refuses, with the option or setting it would be given as.
REFUSED = [
    (dict(nx=0), ["--set", "NX=0"]),
    (dict(nx=101), ["--set", "NX=101"]),
    (dict(nx=2049, engine="parallel"), ["--engine", "parallel", "--set", "NX=2049"]),
    (dict(tempk="warm"), ["--set", "TEMPK=warm"]),
    (dict(nneigh=27), ["--set", "NNEIGH=27"]),
    (dict(nq=70000, engine="parallel"), ["--engine", "parallel", "--set", "NQ=70000"]),
    (dict(engine="fast"), ["--engine", "fast"]),
    (dict(threads=0), ["--threads", "0"]),
    (dict(threads=1025), ["--threads", "1025"]),
    (dict(seed=-1), ["--seed", "-1"]),
    (dict(seed=2**32), ["--seed", str(2**32)]),
    (dict(periodic=True), ["--periodic"]),
]


@pytest.mark.parametrize("settings,args", REFUSED, ids=[str(s) for s, _ in REFUSED])
def test_refused_values_raise_the_command_lines_message(tmp_path, settings, args):
    with pytest.raises(ValueError) as raised:
        mcgrain.Simulation(**settings)
    planes = [a for i in range(1, 7) for a in ("--set", f"IPLANE{i}=1")]
    done = subprocess.run([PROGRAM, "--batch", "--default", "--root", str(tmp_path)] + planes + args,
                          capture_output=True, text=True)
    assert done.returncode != 0
    assert done.stderr.splitlines()[0] == "mcgrain: " + str(raised.value)


def test_unknown_and_mistyped_keywords_raise_type_error():
    with pytest.raises(TypeError, match="'colour', 'niter'"):
        mcgrain.Simulation(nx=5, colour=1, niter=3)
    with pytest.raises(TypeError, match="periodic must be True or False"):
        mcgrain.Simulation(engine="parallel", periodic=1)
    with pytest.raises(TypeError, match="nx must be a number or a string"):
        mcgrain.Simulation(nx=[5])
    with pytest.raises(TypeError, match="nx must be a number or a string"):
        mcgrain.Simulation(nx=True)


def test_float_settings_keep_their_digits():
    """A float goes over with all its digits: the run at tempk=1e3 is the run at 1000."""
    a = mcgrain.Simulation(nx=8, ny=8, nz=8, seed=4, tempk=1e3, mispar=0.25)
    b = mcgrain.Simulation(nx=8, ny=8, nz=8, seed=4, tempk="1000", mispar="0.25")
    a.run(2)
    b.run(2)
    assert a.successes == b.successes
    np.testing.assert_array_equal(a.lattice(), b.lattice())


@pytest.mark.parametrize("steps,every,words", [(-1, 1, "steps -1"), (3, 0, "every 0")])
def test_run_refuses_bad_counts(steps, every, words):
    sim = mcgrain.Simulation(nx=5, ny=5, nz=5, seed=1)
    with pytest.raises(ValueError, match=words):
        sim.run(steps, every=every)
    assert sim.step == 0


@pytest.mark.parametrize("fault", [KeyboardInterrupt, RuntimeError])
def test_callback_fault_ends_the_run_after_its_step(fault):
    sim = mcgrain.Simulation(nx=8, ny=8, nz=8, seed=9, engine="parallel", threads=2)

    def stop(s):
        if s.step == 4:
            raise fault("enough")

    with pytest.raises(fault):
        sim.run(10, callback=stop, every=2)
    assert sim.step == 4
    # Still usable, and on the same course as a run that was not interrupted.
    sim.run(2)
    straight = mcgrain.Simulation(nx=8, ny=8, nz=8, seed=9, engine="parallel", threads=2)
    straight.run(6)
    assert sim.successes == straight.successes
    np.testing.assert_array_equal(sim.lattice(), straight.lattice())


def test_a_call_from_another_thread_during_a_run_is_refused():
    import threading
    sim = mcgrain.Simulation(nx=50, ny=50, nz=50, seed=6)
    worker = threading.Thread(target=sim.run, args=(40,))
    refused = 0
    worker.start()
    while worker.is_alive():
        try:
            sim.lattice()
        except RuntimeError as e:
            assert "in use by a call in another thread" in str(e)
            refused += 1
    worker.join()
    assert refused > 0 and sim.step == 40
    sim.set_lattice(sim.lattice())  # free again once the run is over


def test_kT_runs_as_the_tempk_it_derives():
    """kT sets tempk as --kT does: the same steps as the TEMPK run.params records."""
    a = mcgrain.Simulation(nx=8, ny=8, nz=8, seed=4, kT=0.75)
    b = mcgrain.Simulation(nx=8, ny=8, nz=8, seed=4, tempk="167.22408")
    hot = mcgrain.Simulation(nx=8, ny=8, nz=8, seed=4)
    for sim in (a, b, hot):
        sim.run(3)
    assert a.successes == b.successes != hot.successes
    np.testing.assert_array_equal(a.lattice(), b.lattice())


@pytest.mark.parametrize("settings,words", [
    (dict(kT=0), 'option --kT: "0" is not accepted: kT/J must be a finite number greater than zero'),
    (dict(kT=-0.5), 'option --kT: "-0.5" is not accepted'),
    (dict(kT=float("inf")), 'option --kT: "inf" is not accepted'),
    (dict(kT="warm"), 'option --kT: "warm" is not accepted'),
    (dict(kT=0.75, tempk=900), "option --kT: cannot go with --set TEMPK=900 (both set the temperature)"),
    (dict(tempk=900, kT=0.75), "option --kT: cannot go with --set TEMPK=900"),
])
def test_kT_refused_as_the_command_line_refuses_it(settings, words):
    with pytest.raises(ValueError, match=re.escape(words)):
        mcgrain.Simulation(nx=5, ny=5, nz=5, **settings)
