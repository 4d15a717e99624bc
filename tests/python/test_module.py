"""The module as installed and as documented: its type stubs list exactly the settings
it takes, help() reads, and `cmake --install --component python` puts a working module
where the prefix's Python finds it."""
import ast
import os
import pathlib
import subprocess
import sys

import mcgrain

STUB = pathlib.Path(__file__).parents[2] / "python" / "mcgrain.pyi"


def stub_keywords(name, cls=None):
    tree = ast.parse(STUB.read_text())
    body = tree.body
    if cls:
        body = next(n for n in body if isinstance(n, ast.ClassDef) and n.name == cls).body
    f = next(n for n in body if isinstance(n, ast.FunctionDef) and n.name == name)
    return [a.arg for a in f.args.kwonlyargs]


def test_stub_lists_the_settings_taken():
    assert stub_keywords("__init__", "Simulation") == list(mcgrain.simulation_settings)
    batch = stub_keywords("run_batch")
    rest = [k for k in mcgrain.batch_settings if k not in batch]
    assert [k for k in mcgrain.batch_settings if k in batch] == batch
    assert all(k.startswith(("iplane", "fname")) for k in rest) and len(rest) == 6 + 13


def test_every_listed_setting_is_taken():
    """Each listed keyword is accepted by the call (with a value it refuses, the refusal
    is a ValueError, never an unknown-keyword TypeError)."""
    for name in mcgrain.simulation_settings:
        value = False if name == "periodic" else "x"
        try:
            mcgrain.Simulation(**{name: value})
        except ValueError:
            pass
    assert "engine" in mcgrain.simulation_settings and "niter" not in mcgrain.simulation_settings


def test_help_documents_every_function():
    text = mcgrain.__doc__ + "".join(
        getattr(mcgrain.Simulation, n).__doc__ or "" for n in ("run", "lattice", "set_lattice", "grains", "summary"))
    for word in ("run_batch", "ValueError", "(nz, ny, nx)", "callback", "grains_NNNN.csv"):
        assert word in text
    for name in ("run", "lattice", "set_lattice", "grains", "grain_ids", "summary"):
        assert getattr(mcgrain.Simulation, name).__doc__, name
    assert mcgrain.run_batch.__doc__ and mcgrain.analyse.__doc__


def test_installed_module_works_from_its_prefix(tmp_path):
    build = os.environ["MCGRAIN_BUILD"]
    subprocess.run(["cmake", "--install", build, "--component", "python", "--prefix", str(tmp_path)],
                   check=True, stdout=subprocess.DEVNULL)
    installed = sorted(str(p.relative_to(tmp_path)) for p in tmp_path.rglob("*") if p.is_file())
    site = f"lib/python{sys.version_info.major}.{sys.version_info.minor}/dist-packages"
    assert [pathlib.Path(p).parent.as_posix() for p in installed] == [site, site]
    assert installed[1] == site + "/mcgrain.pyi"
    env = dict(os.environ, PYTHONPATH=str(tmp_path / site))
    out = subprocess.run([sys.executable, "-c",
                          "import mcgrain; s = mcgrain.Simulation(nx=5, ny=5, nz=5, seed=1); s.run(2);"
                          "print(mcgrain.__file__, s.step)"],
                         cwd=tmp_path, env=env, check=True, capture_output=True, text=True).stdout
    assert out.startswith(str(tmp_path / site)) and out.split()[-1] == "2"


def test_run_batch_quiet_drops_the_progress_line(tmp_path):
    """On a terminal a run shows its progress line on standard error; quiet=True drops it
    and nothing else (the report on standard output stays)."""
    import pty

    def stderr_on_a_terminal(root, **extra):
        primary, secondary = pty.openpty()
        code = ("import mcgrain, sys; mcgrain.run_batch(sys.argv[1], seed=3, niter=4, noutput=2, "
                f"nx=10, ny=10, nz=10, **{{f'iplane{{i}}': 1 for i in range(1, 7)}}, **{extra!r})")
        run = subprocess.run([sys.executable, "-c", code, str(root)], stderr=secondary,
                             stdout=subprocess.PIPE, env=os.environ, timeout=120)
        os.close(secondary)
        text = b""
        try:
            while chunk := os.read(primary, 4096):
                text += chunk
        except OSError:  # the terminal's other side has closed
            pass
        os.close(primary)
        assert run.returncode == 0, text
        return text.decode(), run.stdout

    shown, report = stderr_on_a_terminal(tmp_path / "shown")
    assert "step 4 of 4" in shown
    quiet, quiet_report = stderr_on_a_terminal(tmp_path / "quiet", quiet=True)
    assert "step" not in quiet
    assert quiet_report.count(b"\n") == report.count(b"\n") > 0
