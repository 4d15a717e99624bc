// The Python module mcgrain: Simulation (a run stepped on demand, its lattice as NumPy
// arrays) and run_batch (the headless run with its files). Every setting passes the
// command line's checks; a refusal is a ValueError with the command line's line, an
// unknown keyword a TypeError, and no fault of the caller ends the interpreter.
#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/batch.h"
#include "engine/bondweights.h"
#include "python/keywords.h"
#include "python/simulation.h"

namespace pyb = pybind11;

namespace mc::py {

namespace {

// Marks the simulation busy while the interpreter lock is let go; a call from another
// thread meanwhile raises RuntimeError. Made and ended with the lock held.
class Working {
 public:
  explicit Working(Simulation& sim) : sim_(sim) {
    refuseIfBusy(sim);
    sim_.busy = true;
  }
  ~Working() { sim_.busy = false; }
  Working(const Working&) = delete;
  Working& operator=(const Working&) = delete;
  static void refuseIfBusy(const Simulation& sim) {
    if (sim.busy) throw std::runtime_error("the simulation is in use by a call in another thread");
  }

 private:
  Simulation& sim_;
};

// The text the command line would be given for a keyword's value.
std::string keywordText(const std::string& name, pyb::handle value, KeywordKind kind) {
  if (kind == KeywordKind::kFlag) {
    if (!pyb::isinstance<pyb::bool_>(value))
      throw pyb::type_error(name + " must be True or False, not " +
                            std::string(pyb::str(pyb::type::of(value).attr("__name__"))));
    return value.cast<bool>() ? "1" : "0";
  }
  if (pyb::isinstance<pyb::bool_>(value) ||
      !(pyb::isinstance<pyb::int_>(value) || pyb::isinstance<pyb::float_>(value) ||
        pyb::isinstance<pyb::str>(value)))
    throw pyb::type_error(name + " must be a number or a string, not " +
                          std::string(pyb::str(pyb::type::of(value).attr("__name__"))));
  // repr gives a float all its digits ("0.1", "1e-05"), as the command line reads them.
  if (pyb::isinstance<pyb::float_>(value)) return pyb::repr(value);
  return pyb::str(value);
}

// The options of the keyword arguments; TypeError naming the unknown ones, ValueError
// with the command line's message for a refused value.
Options optionsOf(const pyb::kwargs& kwargs, KeywordSet set) {
  std::vector<std::string> unknown;
  std::vector<Keyword> given;
  for (auto [key, value] : kwargs) {
    const std::string name = pyb::str(key);
    const KeywordKind kind = keywordKind(name, set);
    if (kind == KeywordKind::kNone) {
      unknown.push_back(name);
      continue;
    }
    given.push_back({name, keywordText(name, value, kind)});
  }
  if (!unknown.empty()) {
    std::string list;
    for (const std::string& u : unknown) list += (list.empty() ? "'" : ", '") + u + "'";
    throw pyb::type_error("unexpected keyword argument" + std::string(unknown.size() > 1 ? "s " : " ") +
                          list);
  }
  std::string error;
  std::optional<Options> options = optionsFromKeywords(given, set, error);
  if (!options) throw pyb::value_error(error);
  return *options;
}

// The NumPy type of the engine's cells.
pyb::dtype cellType(CellWidth w) {
  switch (w) {
    case CellWidth::k8: return pyb::dtype::of<uint8_t>();
    case CellWidth::k16: return pyb::dtype::of<uint16_t>();
    case CellWidth::k32: break;
  }
  return pyb::dtype::of<uint32_t>();
}

pyb::array latticeCopy(Simulation& sim) {
  Working::refuseIfBusy(sim);
  const BoxView v = sim.view();
  pyb::array out(cellType(v.width), std::vector<pyb::ssize_t>{v.NZ, v.NY, v.NX});
  void* dst = out.mutable_data();
  {
    Working working(sim);
    pyb::gil_scoped_release release;
    sim.copyBox(dst);
  }
  return out;
}

void setLattice(Simulation& sim, const pyb::array& a) {
  const RunParams& p = sim.params();
  const std::string want = "(" + std::to_string(p.NZ) + ", " + std::to_string(p.NY) + ", " +
                           std::to_string(p.NX) + ")";
  auto shapeText = [&] {
    std::string s = "(";
    for (pyb::ssize_t d = 0; d < a.ndim(); ++d) s += (d ? ", " : "") + std::to_string(a.shape(d));
    return s + (a.ndim() == 1 ? ",)" : ")");
  };
  if (a.ndim() != 3 || a.shape(0) != p.NZ || a.shape(1) != p.NY || a.shape(2) != p.NX)
    throw pyb::value_error("set_lattice: the array's shape " + shapeText() + " is not the box's " + want +
                           " (nz, ny, nx)");
  const char kind = a.dtype().kind();
  if (kind != 'i' && kind != 'u')
    throw pyb::value_error("set_lattice: the array's type " + std::string(pyb::str(a.dtype())) +
                           " is not an integer type (uint8, uint16, uint32, int32, ...)");
  // Any integer type, read as 64-bit so that no value wraps before it is checked.
  auto wide = pyb::array_t<int64_t, pyb::array::c_style | pyb::array::forcecast>::ensure(a);
  if (!wide) throw pyb::error_already_set();
  const int64_t* v = wide.data();
  const std::size_t n = static_cast<std::size_t>(wide.size());
  std::vector<int32_t> cells(n);
  for (std::size_t s = 0; s < n; ++s) {
    if (v[s] < 1 || v[s] > p.NQ) {
      const std::size_t x = s % static_cast<std::size_t>(p.NX);
      const std::size_t y = (s / static_cast<std::size_t>(p.NX)) % static_cast<std::size_t>(p.NY);
      const std::size_t z = s / (static_cast<std::size_t>(p.NX) * static_cast<std::size_t>(p.NY));
      throw pyb::value_error("set_lattice: the value " + std::to_string(v[s]) + " at [" + std::to_string(z) +
                             ", " + std::to_string(y) + ", " + std::to_string(x) +
                             "] is not an orientation in 1.." + std::to_string(p.NQ) + " (nq)");
    }
    cells[s] = static_cast<int32_t>(v[s]);
  }
  Working working(sim);
  pyb::gil_scoped_release release;
  sim.restoreBox(cells);
}

void run(Simulation& sim, pyb::object self, int64_t steps, const pyb::object& callback, int64_t every) {
  if (steps < 0) throw pyb::value_error("run: steps " + std::to_string(steps) + " is not a whole number >= 0");
  if (every < 1) throw pyb::value_error("run: every " + std::to_string(every) + " is not a whole number >= 1");
  if (steps > int64_t{2147483647} - sim.step())
    throw pyb::value_error("run: steps " + std::to_string(steps) + " take the run past step 2147483647");
  for (int64_t done = 0; done < steps; ++done) {
    {
      Working working(sim);
      pyb::gil_scoped_release release;
      sim.advance();
    }
    // Ctrl-C (KeyboardInterrupt) and a callback's exception end the run after this step.
    if (PyErr_CheckSignals() != 0) throw pyb::error_already_set();
    if (!callback.is_none() && (done + 1) % every == 0) callback(self);
  }
}

mc::Connectivity connectivityOf(const pyb::object& given, const Simulation& sim) {
  if (given.is_none()) return sim.config().grainConnectivity;
  const std::string text = pyb::str(given);
  if (!pyb::isinstance<pyb::int_>(given) || pyb::isinstance<pyb::bool_>(given) ||
      (text != "6" && text != "18" && text != "26"))
    throw pyb::value_error("connectivity: \"" + mc::printable(text) + "\" is not one of 6, 18, 26");
  return static_cast<mc::Connectivity>(std::stoi(text));
}

const mc::GrainAnalysis& analysed(Simulation& sim, const pyb::object& connectivity) {
  const mc::Connectivity c = connectivityOf(connectivity, sim);
  Working working(sim);
  try {
    pyb::gil_scoped_release release;
    return sim.grains(c);
  } catch (const std::length_error& e) {
    throw pyb::value_error(e.what());
  }
}

template <class T, class F>
pyb::array_t<T> column(const std::vector<std::size_t>& rows, F&& value) {
  pyb::array_t<T> out(static_cast<pyb::ssize_t>(rows.size()));
  T* o = out.mutable_data();
  for (std::size_t n = 0; n < rows.size(); ++n) o[n] = value(rows[n]);
  return out;
}

pyb::dict grainTable(Simulation& sim, const pyb::object& connectivity, int64_t minVolume) {
  const std::vector<mc::Grain>& table = analysed(sim, connectivity).table();
  std::vector<std::size_t> rows;
  for (std::size_t g = 1; g < table.size(); ++g)
    if (table[g].volume >= minVolume) rows.push_back(g);
  pyb::dict d;
  d["grain"] = column<int32_t>(rows, [](std::size_t g) { return static_cast<int32_t>(g); });
  d["orientation"] = column<int32_t>(rows, [&](std::size_t g) { return table[g].orientation; });
  d["volume"] = column<int32_t>(rows, [&](std::size_t g) { return table[g].volume; });
  d["faces"] = column<int32_t>(rows, [&](std::size_t g) { return table[g].faces; });
  d["area"] = column<int64_t>(rows, [&](std::size_t g) { return table[g].area; });
  d["cx"] = column<double>(rows, [&](std::size_t g) { return table[g].cx; });
  d["cy"] = column<double>(rows, [&](std::size_t g) { return table[g].cy; });
  d["cz"] = column<double>(rows, [&](std::size_t g) { return table[g].cz; });
  d["touches_box"] = column<bool>(rows, [&](std::size_t g) { return table[g].touchesBox; });
  return d;
}

pyb::array grainIds(Simulation& sim, const pyb::object& connectivity) {
  const std::span<const int32_t> labels = analysed(sim, connectivity).labels();
  const mc::RunParams& p = sim.params();
  pyb::array_t<int32_t> out(std::vector<pyb::ssize_t>{p.NZ, p.NY, p.NX});
  std::memcpy(out.mutable_data(), labels.data(), labels.size_bytes());
  return out;
}

pyb::dict summary(Simulation& sim, const pyb::object& connectivity) {
  const mc::GrainSummary& s = analysed(sim, connectivity).summary();
  pyb::dict d;
  d["step"] = s.step;
  d["grains"] = s.grains;
  d["interior_grains"] = s.interior;
  d["mean_volume"] = s.meanVolume;
  d["mean_radius"] = s.meanRadius;
  d["mean_faces"] = s.meanFaces;
  d["radius_moment2"] = s.radiusMoment2;
  d["single_site_fraction"] = s.singleSiteFraction;
  d["tracked_grains"] = s.tracked;
  d["vnm_k"] = s.vnmK;
  d["vnm_f0"] = s.vnmF0;
  d["min_volume"] = s.minVolume;
  d["small_grains"] = s.smallGrains;
  return d;
}

int runBatch(const pyb::object& root, const pyb::kwargs& kwargs) {
  mc::Options options = optionsOf(kwargs, KeywordSet::kBatch);
  options.root = std::filesystem::path(pyb::str(pyb::module_::import("os").attr("fspath")(root)).cast<std::string>());
  options.rootGiven = true;
  mc::BatchRefusal refusal;
  std::optional<mc::BatchPlan> plan = mc::planBatch(options, mc::PathMapper(options.root), refusal);
  if (!plan) throw pyb::value_error(refusal.message);
  int status = 0;
  {
    pyb::gil_scoped_release release;
    mc::ExportSettings settings;
    settings.grainConnectivity = plan->config.grainConnectivity;
    settings.grainMinVolume = plan->config.grainMinVolume;
    settings.echoToStderr = true;
    const std::vector<mc::Exporter> exports = mc::commandLineExports(plan->config, settings);
    std::vector<mc::RunObserver*> observers;
    for (const mc::Exporter& e : exports) observers.push_back(e.observer.get());
    status = mc::runPlanned(options, *plan, std::move(observers));
  }
  // Ctrl-C ends the run after its step, every file complete, as it ends the program.
  if (status == 128 + SIGINT) {
    PyErr_SetString(PyExc_KeyboardInterrupt, "the batch run stopped after its step in progress");
    throw pyb::error_already_set();
  }
  if (status != 0)
    throw std::runtime_error("the batch run ended with exit status " + std::to_string(status) +
                           " (its message is on standard error)");
  return status;
}

}  // namespace

}  // namespace mc::py

PYBIND11_MODULE(mcgrain, m) {
  using namespace mc::py;
  m.doc() = R"(Monte Carlo (Potts) simulation of 3-D grain growth over the mcgrain libraries.

Simulation(**settings) steps a run on demand and hands its lattice and grains
over as NumPy arrays; run_batch(root, **settings) runs what `mcgrain --batch`
runs and writes its files. simulation_settings and batch_settings list the
keywords each takes; settings not given take the built-in table's values.)";

  pyb::class_<Simulation>(m, "Simulation", R"(A run stepped on demand, its lattice as NumPy arrays.

Simulation(**settings) plans the run as `mcgrain --batch --default` with the
settings on top would: the built-in table's values, then the keywords
  nx, ny, nz, nq, nneigh, tempk, dx, gamma, zcoord, atomspa, mispar
  kT (the temperature as kT/J: sets tempk, and is refused beside it),
  engine ("exact" or "parallel"), periodic (bool), threads, seed.
The initial structure is drawn at once; no step is made. A value the command
line refuses raises ValueError with its message; an unknown keyword TypeError.
With the same settings and seed as a batch run, the lattice after N steps is
the one the batch run holds after step N.)")
      .def(pyb::init([](const pyb::kwargs& kwargs) {
             const mc::Options options = optionsOf(kwargs, KeywordSet::kSimulation);
             try {
               return std::make_unique<Simulation>(options);
             } catch (const SettingRefused& e) {
               throw pyb::value_error(e.what());
             }
           }))
      .def_static("load", [](const pyb::object& path, const pyb::object& threads, const pyb::object& root) {
             mc::Options options;
             options.batch = true;
             if (!root.is_none())
               options.root = std::filesystem::path(
                   pyb::str(pyb::module_::import("os").attr("fspath")(root)).cast<std::string>());
             options.restart = std::filesystem::path(
                 pyb::str(pyb::module_::import("os").attr("fspath")(path)).cast<std::string>());
             if (!threads.is_none()) {
               pyb::kwargs k;
               k["threads"] = threads;
               options.threads = optionsOf(k, KeywordSet::kSimulation).threads;
             }
             try {
               return std::make_unique<Simulation>(options);
             } catch (const SettingRefused& e) {
               throw pyb::value_error(e.what());
             }
           },
           pyb::arg("path"), pyb::arg("threads") = pyb::none(), pyb::arg("root") = pyb::none(),
           R"(The run a checkpoint file holds (written by save() or by
`mcgrain --batch --checkpoint-every K`), continued after its last step: its
settings, engine, boundary and seed; `threads` as for Simulation. The result
files a batch run's checkpoint records are checked below `root` (that run's
--root; None: the working folder) as --restart checks them, and never written.
A file that is not a usable checkpoint raises ValueError with the command
line's message.)")
      .def("save", [](Simulation& sim, const pyb::object& path) {
             const std::filesystem::path p(
                 pyb::str(pyb::module_::import("os").attr("fspath")(path)).cast<std::string>());
             Working working(sim);
             try {
               pyb::gil_scoped_release release;
               sim.save(p);
             } catch (const mc::IoError& e) {
               PyErr_SetString(PyExc_OSError, e.what());
               throw pyb::error_already_set();
             }
           },
           pyb::arg("path"),
           R"(Writes the state after the last step to the checkpoint file `path` (aside,
then renamed over it); Simulation.load(path) goes on from there exactly as this
simulation would.)")
      .def("run", [](pyb::object self, int64_t steps, pyb::object callback, int64_t every) {
             run(self.cast<Simulation&>(), self, steps, callback, every);
           },
           pyb::arg("steps"), pyb::arg("callback") = pyb::none(), pyb::arg("every") = 1,
           R"(Makes `steps` Monte Carlo steps, without holding the GIL while stepping.

callback(sim), if given, is called after every `every`-th step of this call; an
exception it raises (or KeyboardInterrupt) ends the run after that step and
propagates. The simulation stays usable afterwards.)")
      .def_property_readonly("step", &Simulation::step, "The steps made so far.")
      .def_property_readonly("successes", &Simulation::successes,
                             "The cumulative successful reorientations (NSUCC).")
      .def_property_readonly("energy", [](const Simulation& s) { return mc::energyInJ(s.energy()); },
                             R"(The total boundary energy of the box now in units of J (the
sum of the bond weights of all pairs of 26-neighbour sites), as the rows of
MC/energy.csv give it.)")
      .def_property_readonly("shape", [](const Simulation& s) {
             return pyb::make_tuple(s.params().NZ, s.params().NY, s.params().NX);
           }, "The box as (nz, ny, nx).")
      .def_property_readonly("nq", [](const Simulation& s) { return s.params().NQ; },
                             "The number of orientations.")
      .def_property_readonly("engine", [](const Simulation& s) { return mc::engineName(s.config().engine); },
                             "The engine: \"exact\" or \"parallel\".")
      .def("lattice", &latticeCopy,
           R"(The orientations as a NumPy array of shape (nz, ny, nx), a copy.

Its type is the engine's cell type: uint32 for the exact engine, uint8 or
uint16 for the parallel one. Element [k-1, j-1, i-1] is site (i, j, k).)")
      .def("set_lattice", &setLattice, pyb::arg("array"),
           R"(Replaces the structure by `array`: shape (nz, ny, nx), any integer type,
values 1..nq. The step count, the successes and the random numbers go on.
ValueError names what is wrong with the array.)")
      .def("grains", &grainTable, pyb::arg("connectivity") = pyb::none(), pyb::arg("min_volume") = 1,
           R"(The 3-D grains of the box now as a dict of NumPy arrays, the columns of
grains_NNNN.csv: grain, orientation, volume, faces, area, cx, cy, cz,
touches_box; only grains of at least `min_volume` sites. connectivity (6, 18
or 26; None: 26 when nneigh is 26, else 6) says which neighbours join a grain. The box is analysed once
per step; grains are tracked from the box analysed before, as a batch run
tracks them from its last output step.)")
      .def("grain_ids", &grainIds, pyb::arg("connectivity") = pyb::none(),
           "The grain number of every site, an int32 array of shape (nz, ny, nx).")
      .def("summary", &summary, pyb::arg("connectivity") = pyb::none(),
           "The line of summary.csv of the box now, as a dict by its column names.");

  m.attr("simulation_settings") = pyb::tuple(pyb::cast(keywords(KeywordSet::kSimulation)));
  m.attr("batch_settings") = pyb::tuple(pyb::cast(keywords(KeywordSet::kBatch)));
  m.def("run_batch", &runBatch, pyb::arg("root"),
        R"(Runs what `mcgrain --batch --default --root ROOT` with the settings runs and
writes the same files below `root`. The keywords are Simulation's and niter,
noutput, iplane1..iplane6, fname4..fname16, checkpoint_every,
grain_connectivity, grain_min_volume, vtk, grains (True: the exports). The run's text goes to
standard output. A refused value raises ValueError with the command line's
message; a run that fails (a file, say) RuntimeError with its exit status after
its message on standard error; Ctrl-C ends the run after its step in progress,
every file complete, with KeyboardInterrupt. Returns 0.)");
}
