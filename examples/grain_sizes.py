#!/usr/bin/python3
"""A periodic 128^3 box grown for 50 steps on the parallel engine, then the distribution
of the grains' equivalent-sphere radii over their mean, from the 3-D grain table.
Run it with the module on the path, e.g.
    PYTHONPATH=build/release/python examples/grain_sizes.py
matplotlib (python3-matplotlib), if present, draws the histogram; otherwise it is printed."""
import numpy as np

import mcgrain

sim = mcgrain.Simulation(nx=128, ny=128, nz=128, engine="parallel", periodic=True, seed=1)
sim.run(50, callback=lambda s: print("step", s.step, "successes", s.successes), every=10)
volume = sim.grains(min_volume=2)["volume"]  # single sites are thermal noise
radius = np.cbrt(3 * volume / (4 * np.pi))
print(sim.summary()["grains"], "grains, mean radius", radius.mean(), "sites")
counts, edges = np.histogram(radius / radius.mean(), bins=np.arange(0, 3.01, 0.1))
try:
    import matplotlib.pyplot as plt
    plt.stairs(counts / counts.sum(), edges)
    plt.xlabel("R / <R>")
    plt.ylabel("frequency")
    plt.savefig("grain_sizes.png")
    print("grain_sizes.png written")
except ImportError:
    for low, n in zip(edges, counts):
        print(f"{low:4.1f} {n}")
