"""Monte Carlo (Potts) simulation of 3-D grain growth over the mcgrain libraries."""
from os import PathLike
from typing import Callable, Literal, Optional, Union

import numpy as np
import numpy.typing as npt

Number = Union[int, float, str]
# A lattice: a file as --initial reads it (FILE or FILE:ARRAY), or orientations as an
# integer array of shape (nz, ny, nx).
Lattice = Union[str, PathLike[str], npt.NDArray[np.integer]]

class Simulation:
    """A run stepped on demand, its lattice as NumPy arrays."""

    def __init__(
        self,
        *,
        nx: Number = ...,
        ny: Number = ...,
        nz: Number = ...,
        nq: Number = ...,
        nneigh: Number = ...,
        tempk: Number = ...,
        dx: Number = ...,
        gamma: Number = ...,
        zcoord: Number = ...,
        atomspa: Number = ...,
        mispar: Number = ...,
        kT: Number = ...,
        engine: Literal["exact", "parallel"] = ...,
        periodic: bool = ...,
        threads: int = ...,
        seed: int = ...,
        orientations: Literal["circle", "cubic", "hexagonal"] = ...,
        texture: str = ...,
        particles: str | float = ...,
        initial: Lattice = ...,
    ) -> None: ...
    @staticmethod
    def load(
        path: Union[str, PathLike[str]],
        threads: Optional[int] = None,
        root: Optional[Union[str, PathLike[str]]] = None,
    ) -> "Simulation": ...
    def save(self, path: Union[str, PathLike[str]]) -> None: ...
    def run(
        self,
        steps: int,
        callback: Optional[Callable[["Simulation"], object]] = None,
        every: int = 1,
    ) -> None: ...
    @property
    def step(self) -> int: ...
    @property
    def successes(self) -> int: ...
    @property
    def energy(self) -> float: ...
    @property
    def shape(self) -> tuple[int, int, int]: ...
    @property
    def nq(self) -> int: ...
    @property
    def engine(self) -> str: ...
    def lattice(self) -> npt.NDArray[Union[np.uint8, np.uint16, np.uint32]]: ...
    def set_lattice(self, array: npt.NDArray[np.integer]) -> None: ...
    def grains(
        self, connectivity: Optional[Literal[6, 18, 26]] = None, min_volume: int = 1
    ) -> dict[str, np.ndarray]: ...
    def grain_ids(self, connectivity: Optional[Literal[6, 18, 26]] = None) -> npt.NDArray[np.int32]: ...
    def summary(self, connectivity: Optional[Literal[6, 18, 26]] = None) -> dict[str, float]: ...

def run_batch(
    root: Union[str, PathLike[str]],
    *,
    nx: Number = ...,
    ny: Number = ...,
    nz: Number = ...,
    nq: Number = ...,
    niter: Number = ...,
    nneigh: Number = ...,
    tempk: Number = ...,
    dx: Number = ...,
    noutput: Number = ...,
    gamma: Number = ...,
    zcoord: Number = ...,
    atomspa: Number = ...,
    mispar: Number = ...,
    kT: Number = ...,
    engine: Literal["exact", "parallel"] = ...,
    periodic: bool = ...,
    threads: int = ...,
    seed: int = ...,
    checkpoint_every: int = ...,
    grain_connectivity: Literal[6, 18, 26] = ...,
    orientations: Literal["circle", "cubic", "hexagonal"] = ...,
    texture: str = ...,
    particles: str | float = ...,
    grain_min_volume: int = ...,
    vtk: bool = ...,
    grains: bool = ...,
    initial: Lattice = ...,
    vtk_format: Literal["compressed", "ascii"] = ...,
    hdf5: bool = ...,
    quiet: bool = ...,
    **planes_and_file_names: Number,
) -> int: ...

def analyse(
    lattice: Lattice,
    *,
    connectivity: Optional[Literal[6, 18, 26]] = None,
    min_volume: int = 1,
    periodic: bool = False,
    threads: Optional[int] = None,
) -> tuple[dict[str, np.ndarray], dict[str, float]]: ...
