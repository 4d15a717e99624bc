// The Python module mcgrain: Simulation (a run stepped on demand, its lattice as NumPy
// arrays) and run_batch (the headless run with its files). Every setting passes the
// command line's checks; a refusal is a ValueError with the command line's line, an
// unknown keyword a TypeError, and no fault of the caller ends the interpreter.
#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "app/batch.h"
#include "engine/bondweights.h"
#include "input/latticefile.h"
#include "model/connectivity.h"
#include "model/memorymodel.h"
#include "model/placeplanes.h"
#include "platform/memory.h"
#include "platform/sha256.h"
#include "platform/usablecpus.h"
#include "python/keywords.h"
#include "python/simulation.h"

namespace pyb = pybind11;

namespace mc::py {

namespace {

// Marks the simulation busy while the interpreter lock is let go; a call from another
// thread meanwhile raises RuntimeError. Made and ended with the lock held.
class Working {
 public:
  // The test comes before the flag is set. When it throws, the object was never constructed, so
  // the destructor does not run and the flag of the call that is still working stays set.
  explicit Working(Simulation& sim) : sim_(sim) {
    refuseIfBusy(sim);
    sim_.busy = true;
  }
  // Clearing the flag needs the interpreter lock. Callers therefore declare the Working before the
  // gil_scoped_release in the same scope or an outer one: destruction runs in reverse, so the lock
  // is taken back first and the flag cleared after it.
  ~Working() { sim_.busy = false; }
  Working(const Working&) = delete;
  Working& operator=(const Working&) = delete;
  // Tests without claiming, for a caller that has to read the simulation before it makes its own
  // Working. The flag is read under the interpreter lock.
  static void refuseIfBusy(const Simulation& sim) {
    if (sim.busy) throw std::runtime_error("the simulation is in use by a call in another thread");
  }

 private:
  Simulation& sim_;
};

// The text the command line would be given for a keyword's value.
std::string keywordText(const std::string& name, pyb::handle value, KeywordKind kind) {
  // A flag takes a real bool only: 1, 0 or "yes" raise TypeError. The "1" returned here is the
  // text optionsFromKeywords looks for before it adds the switch; "0" adds nothing.
  if (kind == KeywordKind::kFlag) {
    if (!pyb::isinstance<pyb::bool_>(value))
      throw pyb::type_error(name + " must be True or False, not " +
                            std::string(pyb::str(pyb::type::of(value).attr("__name__"))));
    return value.cast<bool>() ? "1" : "0";
  }
  // Python's bool is a subclass of int, so True would pass the int test below and reach the
  // command line as the text "True". Testing for bool first turns it into a TypeError that names
  // the keyword.
  if (pyb::isinstance<pyb::bool_>(value) ||
      !(pyb::isinstance<pyb::int_>(value) || pyb::isinstance<pyb::float_>(value) ||
        pyb::isinstance<pyb::str>(value)))
    throw pyb::type_error(name + " must be a number or a string, not " +
                          std::string(pyb::str(pyb::type::of(value).attr("__name__"))));
  // repr gives a float all its digits ("0.1", "1e-05"), as the command line reads them.
  if (pyb::isinstance<pyb::float_>(value)) return pyb::repr(value);
  return pyb::str(value);
}

// A path as Python gives one (str or os.PathLike), as text.
std::string pathText(const pyb::handle& path) {
  // os.fspath hands back a str as it is, asks a path object for its text, and raises TypeError for
  // something that is no path, such as a number. It runs Python code, so the interpreter lock must
  // be held.
  return pyb::str(pyb::module_::import("os").attr("fspath")(path)).cast<std::string>();
}

// Writes a shape the way Python prints a tuple: (2, 3, 4) for three sides, and (5,) with the
// trailing comma for one.
std::string shapeText(const pyb::array& a) {
  std::string s = "(";
  for (pyb::ssize_t d = 0; d < a.ndim(); ++d) s += (d ? ", " : "") + std::to_string(a.shape(d));
  return s + (a.ndim() == 1 ? ",)" : ")");
}

// `who` names the call or keyword in the messages.
void requireIntegerType(const pyb::array& a, const std::string& who) {
  // The dtype kind is 'i' for signed and 'u' for unsigned integers. Booleans have the kind 'b' and
  // floats 'f', so both are refused here instead of being converted without a word.
  const char kind = a.dtype().kind();
  if (kind != 'i' && kind != 'u')
    throw pyb::value_error(who + ": the array's type " + std::string(pyb::str(a.dtype())) +
                           " is not an integer type (uint8, uint16, uint32, int32, ...)");
}

// Calls f(n, value) for the values of an integer array in C order, each widened to 64
// bits as it is read, so that none wraps before it is checked (a uint64 above the
// int64 range reads as its largest value). The array is copied only when it is not in
// C order or not in the machine's byte order.
template <class T, class F>
void forEachValueAs(const pyb::array& a, F& f) {
  // T has the width and sign of the array's own type, as forEachValue picks it, so forcecast may
  // change the layout or the byte order but not a value. The handle c keeps a converted copy alive
  // while v points into it.
  auto c = pyb::array_t<T, pyb::array::c_style | pyb::array::forcecast>::ensure(a);
  if (!c) throw pyb::error_already_set();
  const T* v = c.data();
  const std::size_t n = static_cast<std::size_t>(c.size());
  for (std::size_t s = 0; s < n; ++s) {
    // A plain cast would turn the uint64 value 2^64-1 into -1. Cut off at INT64_MAX it stays a
    // huge positive number, so a range check refuses it as too large and not as negative.
    if constexpr (std::is_same_v<T, uint64_t>)
      f(s, static_cast<int64_t>(std::min<uint64_t>(v[s], static_cast<uint64_t>(INT64_MAX))));
    else
      f(s, static_cast<int64_t>(v[s]));
  }
}

// Picks the reader by item size and sign. The array must have passed requireIntegerType: a kind
// other than 'i' is taken for unsigned here, and a size other than 1, 2 or 4 for 8 bytes.
template <class F>
void forEachValue(const pyb::array& a, F&& f) {
  const bool isSigned = a.dtype().kind() == 'i';
  switch (a.dtype().itemsize()) {
    case 1: return isSigned ? forEachValueAs<int8_t>(a, f) : forEachValueAs<uint8_t>(a, f);
    case 2: return isSigned ? forEachValueAs<int16_t>(a, f) : forEachValueAs<uint16_t>(a, f);
    case 4: return isSigned ? forEachValueAs<int32_t>(a, f) : forEachValueAs<uint32_t>(a, f);
    default: return isSigned ? forEachValueAs<int64_t>(a, f) : forEachValueAs<uint64_t>(a, f);
  }
}

// A lattice given as an array of shape (nz, ny, nx) and an integer type: its box and
// its values, x fastest, with the lowest and highest as given (a value beyond 32 bits is
// kept in those two, so that a range check refuses it). Its values are not checked here.
std::shared_ptr<LatticeImage> latticeOfArray(const pyb::array& a, const std::string& who) {
  if (a.ndim() != 3) throw pyb::value_error(who + ": the array's shape " + shapeText(a) + " is not (nz, ny, nx)");
  requireIntegerType(a, who);
  // The sides are checked before they are narrowed to int32_t below. An empty side is refused too,
  // so the loop over the values runs at least once.
  for (pyb::ssize_t d = 0; d < 3; ++d)
    if (a.shape(d) < 1 || a.shape(d) > kMaxParallelSide)
      throw pyb::value_error(who + ": the array's shape " + shapeText(a) + " has a side outside 1.." +
                             std::to_string(kMaxParallelSide));
  auto image = std::make_shared<LatticeImage>();
  image->NZ = static_cast<int32_t>(a.shape(0));
  image->NY = static_cast<int32_t>(a.shape(1));
  image->NX = static_cast<int32_t>(a.shape(2));
  image->cells.resize(static_cast<std::size_t>(a.size()));
  // Both start at the opposite end of the range, so the first value replaces both. As no side is
  // empty, neither is still at its start when it is stored in the image.
  int64_t lowest = INT64_MAX, highest = INT64_MIN;
  int32_t* cells = image->cells.data();
  forEachValue(a, [&](std::size_t n, int64_t v) {
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
    // The cell alone can mislead: 4294967301 (2^32 + 5) is stored as 5, while highest keeps
    // 4294967301. Whoever uses the image must therefore check lowest and highest before the cells.
    cells[n] = static_cast<int32_t>(v);
  });
  image->lowest = lowest;
  image->highest = highest;
  return image;
}

// The keyword arguments of a call: the options, and the lattice when `initial` is an
// array (whose box then stands for nx, ny, nz not given, and for a batch run places the
// planes as --initial does unless some are given).
struct KeywordOptions {
  Options options;
  std::shared_ptr<LatticeImage> initialArray;
};

// The options of the keyword arguments; TypeError naming the unknown ones, ValueError
// with the command line's message for a refused value.
KeywordOptions optionsOf(const pyb::kwargs& kwargs, KeywordSet set) {
  // Works in three steps: sort the arguments into unknown names, keyword texts and the array; fill
  // in the settings the array implies; then let optionsFromKeywords check the lot. Unknown names
  // are collected over the whole loop so that one TypeError lists them together, though a value of
  // a wrong type met on the way raises its own error first.
  std::vector<std::string> unknown;
  std::vector<Keyword> given;
  pyb::object array;
  for (auto [key, value] : kwargs) {
    const std::string name = pyb::str(key);
    const KeywordKind kind = keywordKind(name, set);
    if (kind == KeywordKind::kNone) {
      unknown.push_back(name);
      continue;
    }
    // Handled ahead of keywordText, which would turn down an array or a path object and would let
    // a plain number through as if it were a file name.
    if (name == "initial") {
      if (pyb::isinstance<pyb::array>(value)) {
        // Takes a reference of its own, so that the array outlives the loop variable. It is not
        // added to given, so the options never mention it; it travels beside them in
        // KeywordOptions.
        array = pyb::reinterpret_borrow<pyb::object>(value);
        continue;
      }
      if (!pyb::isinstance<pyb::str>(value) && !pyb::hasattr(value, "__fspath__"))
        throw pyb::type_error("initial must be a file name or a NumPy integer array, not " +
                              std::string(pyb::str(pyb::type::of(value).attr("__name__"))));
      given.push_back({name, pathText(value)});
      continue;
    }
    given.push_back({name, keywordText(name, value, kind)});
  }
  if (!unknown.empty()) {
    // For the unknown names foo and bar the message reads: unexpected keyword arguments 'foo',
    // 'bar'. The opening quote goes with the separator, so the first name gets no comma.
    std::string list;
    for (const std::string& u : unknown) list += (list.empty() ? "'" : ", '") + u + "'";
    throw pyb::type_error("unexpected keyword argument" + std::string(unknown.size() > 1 ? "s " : " ") +
                          list);
  }
  std::shared_ptr<LatticeImage> image;
  if (array) {
    const pyb::array a = array.cast<pyb::array>();
    // latticeOfArray makes the same two checks, but only after the options are parsed. They are
    // needed here already, because the sides read below become settings, and an array of fewer
    // dimensions has no third side to read.
    if (a.ndim() != 3) throw pyb::value_error("initial: the array's shape " + shapeText(a) + " is not (nz, ny, nx)");
    requireIntegerType(a, "initial");
    auto has = [&](std::string_view k) {
      return std::any_of(given.begin(), given.end(), [&](const Keyword& g) { return g.name == k; });
    };
    // Axis 0 of the array is z and axis 2 is x, so shape (10, 20, 30) adds nz=10, ny=20 and nx=30.
    // A side the caller gave by keyword is left as given, even when it differs from the array's.
    const char* axes[3] = {"nz", "ny", "nx"};
    for (int d = 0; d < 3; ++d)
      if (!has(axes[d])) given.push_back({axes[d], std::to_string(a.shape(d))});
    // One iplane keyword is enough to switch the placing off for all six. A Simulation needs none
    // of this, since optionsFromKeywords sets its planes to 1.
    if (set == KeywordSet::kBatch &&
        std::none_of(given.begin(), given.end(), [](const Keyword& g) { return g.name.starts_with("iplane"); })) {
      // A scratch record that serves only to compute the planes. It takes its box from the array's
      // own sides, not from an nx, ny or nz given by keyword, and only the six plane numbers leave
      // it, as keywords to be checked like the rest.
      RunParams box;
      applySetting(box, "NX", std::to_string(a.shape(2)));
      applySetting(box, "NY", std::to_string(a.shape(1)));
      applySetting(box, "NZ", std::to_string(a.shape(0)));
      placePlanesInThirds(box);
      for (int i = 1; i <= 6; ++i) given.push_back({"iplane" + std::to_string(i), std::to_string(box.iplane(i))});
    }
  }
  std::string error;
  // The settings are checked before the cells are read, so a refused setting is reported without
  // first converting what may be a large array.
  std::optional<Options> options = optionsFromKeywords(given, set, error);
  if (!options) throw pyb::value_error(error);
  if (array) image = latticeOfArray(array.cast<pyb::array>(), "initial");
  return {*options, std::move(image)};
}

// The NumPy type of the engine's cells.
pyb::dtype cellType(CellWidth w) {
  // Each engine cell type is unsigned. The 32-bit case leaves the switch and shares the return at
  // the end, which also gives the function a value on its remaining path.
  switch (w) {
    case CellWidth::k8: return pyb::dtype::of<uint8_t>();
    case CellWidth::k16: return pyb::dtype::of<uint16_t>();
    case CellWidth::k32: break;
  }
  return pyb::dtype::of<uint32_t>();
}

// Tests the busy flag before view(), because the view's width and sides decide the type and shape
// of the result. The array is then allocated and its data pointer taken under the interpreter
// lock, as both touch Python objects; only the copying of the cells runs without it.
pyb::array latticeCopy(Simulation& sim) {
  Working::refuseIfBusy(sim);
  const BoxView v = sim.view();
  pyb::array out(cellType(v.width), std::vector<pyb::ssize_t>{v.NZ, v.NY, v.NX});
  void* dst = out.mutable_data();
  {
    // The inner block ends the release and then the guard before out is returned, so the array is
    // handled under the lock again.
    Working working(sim);
    pyb::gil_scoped_release release;
    sim.copyBox(dst);
  }
  return out;
}

// Reads the whole array into a vector of its own before the simulation is touched: a wrong shape,
// type or value raises ValueError and leaves the present structure as it was.
void setLattice(Simulation& sim, const pyb::array& a) {
  const RunParams& p = sim.params();
  const std::string want = "(" + std::to_string(p.NZ) + ", " + std::to_string(p.NY) + ", " +
                           std::to_string(p.NX) + ")";
  if (a.ndim() != 3 || a.shape(0) != p.NZ || a.shape(1) != p.NY || a.shape(2) != p.NX)
    throw pyb::value_error("set_lattice: the array's shape " + shapeText(a) + " is not the box's " + want +
                           " (nz, ny, nx)");
  requireIntegerType(a, "set_lattice");
  std::vector<int32_t> cells(static_cast<std::size_t>(a.size()));
  forEachValue(a, [&](std::size_t s, int64_t v) {
    // The test is made on the 64-bit value, before the narrowing below, so a number that would
    // wrap into 1..NQ is still refused.
    if (v < 1 || v > p.NQ) {
      // Turns the running index back into array indices, x fastest. With NX = 4 and NY = 3, s = 17
      // gives x = 17 % 4 = 1, y = 4 % 3 = 1 and z = 17 / 12 = 1, reported as [1, 1, 1] in the
      // array's own order, counted from 0.
      const std::size_t x = s % static_cast<std::size_t>(p.NX);
      const std::size_t y = (s / static_cast<std::size_t>(p.NX)) % static_cast<std::size_t>(p.NY);
      const std::size_t z = s / (static_cast<std::size_t>(p.NX) * static_cast<std::size_t>(p.NY));
      throw pyb::value_error("set_lattice: the value " + std::to_string(v) + " at [" + std::to_string(z) +
                             ", " + std::to_string(y) + ", " + std::to_string(x) +
                             "] is not an orientation in 1.." + std::to_string(p.NQ) + " (nq)");
    }
    cells[s] = static_cast<int32_t>(v);
  });
  // The simulation is claimed only for the replacement itself. From here on nothing touches a
  // Python object: cells is a plain vector, which is why the values were copied out first.
  Working working(sim);
  pyb::gil_scoped_release release;
  sim.restoreBox(cells);
}

// Takes the simulation twice: as the C++ object to step and as the Python object for the callback,
// which so receives the very object run() was called on.
void run(Simulation& sim, pyb::object self, int64_t steps, const pyb::object& callback, int64_t every) {
  if (steps < 0) throw pyb::value_error("run: steps " + std::to_string(steps) + " is not a whole number >= 0");
  if (every < 1) throw pyb::value_error("run: every " + std::to_string(every) + " is not a whole number >= 1");
  // The limit is written as a subtraction from the largest 32-bit step number. Adding steps to the
  // step count instead could overflow for a steps value near the top of the 64-bit range.
  if (steps > int64_t{2147483647} - sim.step())
    throw pyb::value_error("run: steps " + std::to_string(steps) + " take the run past step 2147483647");
  for (int64_t done = 0; done < steps; ++done) {
    {
      // The guard and the release last for one step only. Between steps the flag is clear and the
      // lock held, so the callback may call lattice(), grains() or save() on the same simulation
      // without being refused as busy.
      Working working(sim);
      pyb::gil_scoped_release release;
      sim.advance();
    }
    // Ctrl-C (KeyboardInterrupt) and a callback's exception end the run after this step.
    if (PyErr_CheckSignals() != 0) throw pyb::error_already_set();
    // Counts the steps of this call, not the simulation's step number. With steps = 7 and every =
    // 3 the callback runs after the third and the sixth step, and not again at the end.
    if (!callback.is_none() && (done + 1) % every == 0) callback(self);
  }
}

// Only a Python int will do: the string "6" and the float 6.0 are refused, although the text of
// the former would match. The text is made first because the message quotes it. None stands for
// the caller's default, passed in unset.
mc::Connectivity connectivityOf(const pyb::object& given, mc::Connectivity unset) {
  if (given.is_none()) return unset;
  const std::string text = pyb::str(given);
  if (!pyb::isinstance<pyb::int_>(given) || pyb::isinstance<pyb::bool_>(given) ||
      (text != "6" && text != "18" && text != "26"))
    throw pyb::value_error("connectivity: \"" + mc::printable(text) + "\" is not one of 6, 18, 26");
  // The number itself becomes the enumerator's value, so the texts accepted above and the values
  // of Connectivity have to stay in step.
  return static_cast<mc::Connectivity>(std::stoi(text));
}

// Runs or fetches the analysis under the guard and returns a reference to it, not a copy. The
// guard has ended by the time the caller reads it, so the callers copy what they need straight
// away and do not release the interpreter lock while they do.
const mc::GrainAnalysis& analysed(Simulation& sim, const pyb::object& connectivity) {
  const mc::Connectivity c = connectivityOf(connectivity, sim.config().grainConnectivity);
  Working working(sim);
  try {
    pyb::gil_scoped_release release;
    // When this throws, unwinding ends the release before the handler is entered, so the
    // ValueError is built with the interpreter lock held.
    return sim.grains(c);
  } catch (const std::length_error& e) {
    throw pyb::value_error(e.what());
  }
}

// Builds one column from the rows chosen beforehand. Passing the same rows for each column keeps
// them aligned: entry n of one column and entry n of another belong to the same grain.
template <class T, class F>
pyb::array_t<T> column(const std::vector<std::size_t>& rows, F&& value) {
  pyb::array_t<T> out(static_cast<pyb::ssize_t>(rows.size()));
  T* o = out.mutable_data();
  for (std::size_t n = 0; n < rows.size(); ++n) o[n] = value(rows[n]);
  return out;
}

// The columns of grains_NNNN.csv of the grains of at least `minVolume` sites.
pyb::dict grainColumns(const mc::GrainAnalysis& analysis, int64_t minVolume) {
  const std::vector<mc::Grain>& table = analysis.table();
  std::vector<std::size_t> rows;
  // Entry 0 of the table is skipped, as grain numbers start at 1. The numbers are table indices
  // and are not closed up after the selection: volumes 12, 3 and 40 with a minVolume of 10 give
  // the grains 1 and 3.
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
  // The span points into the analysis the simulation holds, so it is copied into an array of
  // Python's own before control goes back to the caller, who may then step on.
  const std::span<const int32_t> labels = analysed(sim, connectivity).labels();
  const mc::RunParams& p = sim.params();
  pyb::array_t<int32_t> out(std::vector<pyb::ssize_t>{p.NZ, p.NY, p.NX});
  // The labels lie x fastest, which is the C order of an array of shape (NZ, NY, NX), so one block
  // copy will do. Its length comes from the labels and the target's from the box; the two must
  // agree.
  std::memcpy(out.mutable_data(), labels.data(), labels.size_bytes());
  return out;
}

pyb::dict grainTable(Simulation& sim, const pyb::object& connectivity, int64_t minVolume) {
  return grainColumns(analysed(sim, connectivity), minVolume);
}

// The line of summary.csv, by its column names.
pyb::dict summaryColumns(const mc::GrainSummary& s) {
  // The keys are what Python callers look up, and grains() and analyse() results are read by name
  // as well, so renaming one breaks scripts that use it.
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
  // The boundary fraction below 15 degrees of a run with crystal orientations; NaN
  // without them, as the file leaves it empty.
  d["low_angle_fraction"] = s.lowAngleFraction;
  return d;
}

pyb::dict summary(Simulation& sim, const pyb::object& connectivity) {
  return summaryColumns(analysed(sim, connectivity).summary());
}

// The grains of a lattice given as an array or a lattice file (as --analyse reads it),
// analysed as the first output step of a run: nothing to track from.
pyb::tuple analyse(const pyb::object& source, const pyb::object& connectivity, int64_t minVolume,
                   bool periodic, const pyb::object& threads) {
  // The built-in table is loaded only to find the connectivity that applies when the caller names
  // none; no other setting of it is used here.
  mc::RunParams table;
  mc::loadBuiltinTable(table);
  const mc::Connectivity c = connectivityOf(connectivity, mc::defaultGrainConnectivity(table));
  // The upper bound is there for the narrowing to int32_t at setMinVolume below, which would
  // otherwise wrap a larger value.
  if (minVolume < 1 || minVolume > 2147483647)
    throw pyb::value_error("analyse: min_volume " + std::to_string(minVolume) + " is not a whole number >= 1");
  int teamSize = std::clamp(mc::usableCpus(), 1, mc::kMaxThreads);
  // A given thread count goes through optionsOf as if it were a Simulation keyword, so it meets
  // the same checks and messages. Of the resulting options only threads is used. Without one, the
  // usable CPUs are taken, held within 1 and kMaxThreads.
  if (!threads.is_none()) {
    pyb::kwargs k;
    k["threads"] = threads;
    teamSize = *optionsOf(k, KeywordSet::kSimulation).options.threads;
  }
  std::shared_ptr<const mc::LatticeImage> image;
  // The opening words of the range message further down. A file replaces them with the command
  // line's wording, so both kinds of source can share that one check.
  std::string named = "analyse: the array";
  if (pyb::isinstance<pyb::array>(source)) {
    image = latticeOfArray(source.cast<pyb::array>(), "analyse");
  } else if (pyb::isinstance<pyb::str>(source) || pyb::hasattr(source, "__fspath__")) {
    const std::string text = pathText(source);
    named = "option --analyse " + mc::printable(text) + ": its lattice";
    mc::LatticeFile f;
    try {
      // File reading needs no Python object, so other threads may run meanwhile. The release lives
      // inside the try block so that it has ended before a handler builds its ValueError.
      pyb::gil_scoped_release release;
      f = mc::readLatticeFile(mc::latticeSource(text), mc::kMaxParallelSide);
    } catch (const mc::IoError& e) {
      throw pyb::value_error("option --analyse " + mc::printable(text) + ": " + e.reason());
    } catch (const mc::LatticeFormatError& e) {
      throw pyb::value_error("option --analyse " + mc::printable(text) + ": " + e.what());
    }
    image = std::make_shared<const mc::LatticeImage>(std::move(f.image));
  } else {
    throw pyb::type_error("analyse: the lattice must be a NumPy integer array or a file name, not " +
                          std::string(pyb::str(pyb::type::of(source).attr("__name__"))));
  }
  // Looks at the 64-bit extremes, because a cell may already have wrapped: an array holding
  // 4294967301 has a 5 in its cell but is refused here. When both ends are out of range, the
  // lowest is the one named.
  if (image->lowest < 1 || image->highest > 2147483647)
    throw pyb::value_error(named + " holds orientation " +
                           std::to_string(image->lowest < 1 ? image->lowest : image->highest) +
                           ", where orientations from 1 are accepted");
  // Declared before the analysis that works with it, so that it is destroyed after it.
  mc::ThreadTeam team(teamSize);
  mc::GrainAnalysis grains(c, team);
  grains.setMinVolume(static_cast<int32_t>(minVolume));
  grains.setBudget(static_cast<std::size_t>(mc::allowedRunBytes(mc::usableMemory().bytes)));
  bool fitted = false;
  {
    pyb::gil_scoped_release release;
    // input() hands out the analysis's own cells for a box of this size, to be filled before
    // analyse() is called. The memory budget is set ahead of both.
    std::span<int32_t> box = grains.input(image->NX, image->NY, image->NZ);
    std::copy(image->cells.begin(), image->cells.end(), box.begin());
    // A false result means the grains did not fit the budget. It is carried out of the block in
    // fitted, since the exception below has to be raised with the interpreter lock held. A source
    // without a step, such as an array, counts as step 0.
    fitted = grains.analyse(image->step.value_or(0), periodic ? mc::Boundary::kPeriodic : mc::Boundary::kClamped);
  }
  if (!fitted)
    throw pyb::value_error("analyse: the grains need about " +
                           std::to_string(static_cast<long long>(static_cast<double>(grains.neededBytes()) / 1048576.0)) +
                           " MiB, more than the memory allowed them");
  return pyb::make_tuple(grainColumns(grains, minVolume), summaryColumns(grains.summary()));
}

int runBatch(const pyb::object& root, const pyb::kwargs& kwargs) {
  // The order matters: the options first, then the root, then the plan made from both, then the
  // array checked against the plan's record. Up to there a refusal is a ValueError raised before
  // runPlanned is called.
  KeywordOptions given = optionsOf(kwargs, KeywordSet::kBatch);
  mc::Options& options = given.options;
  options.root = std::filesystem::path(pathText(root));
  options.rootGiven = true;
  mc::BatchRefusal refusal;
  std::optional<mc::BatchPlan> plan = mc::planBatch(options, mc::PathMapper(options.root), refusal);
  if (!plan) throw pyb::value_error(refusal.message);
  if (given.initialArray) {
    // The array is compared with the planned record because the two can differ: nx, ny or nz given
    // by keyword take precedence over the array's sides in optionsOf, and nq is known for certain
    // only now.
    if (std::string e = initialArrayProblem(*given.initialArray, plan->record); !e.empty()) throw pyb::value_error(e);
    // run.params keeps what the run started from: here the digest of the cells as
    // 32-bit little-endian integers, x fastest.
    const std::vector<int32_t>& cells = given.initialArray->cells;
    // Writes out the bytes by shifting, lowest first, so the digest does not depend on the
    // machine's byte order. The value 258 becomes the bytes 2, 1, 0, 0.
    std::vector<uint8_t> bytes(cells.size() * 4);
    for (std::size_t n = 0; n < cells.size(); ++n)
      for (int b = 0; b < 4; ++b) bytes[4 * n + b] = static_cast<uint8_t>(static_cast<uint32_t>(cells[n]) >> (8 * b));
    plan->initialRecord = "# initial NumPy array sha256 " + mc::sha256Hex(bytes) + "\n";
    // Handed over last, after the digest has been taken through given.initialArray. The cells
    // change owner without being copied.
    plan->initial = std::move(given.initialArray);
  }
  int status = 0;
  {
    // Covers the whole run, from the exports to the last step, so other Python threads go on.
    // Nothing in this block may touch a Python object; the outcome leaves it as a plain number and
    // becomes an exception only below.
    pyb::gil_scoped_release release;
    mc::ExportSettings settings;
    settings.grainConnectivity = plan->config.grainConnectivity;
    settings.grainMinVolume = plan->config.grainMinVolume;
    settings.echoToStderr = true;
    settings.grainsUncompressed = options.grainsUncompressed;
    settings.vtkAscii = options.vtkAscii;
    // The exports own their observers, and the run is given bare pointers to them. The vector must
    // therefore stay in this scope until runPlanned has returned.
    const std::vector<mc::Exporter> exports = mc::commandLineExports(plan->config, settings);
    std::vector<mc::RunObserver*> observers;
    for (const mc::Exporter& e : exports) observers.push_back(e.observer.get());
    status = mc::runPlanned(options, *plan, std::move(observers));
  }
  // Ctrl-C ends the run after its step, every file complete, as it ends the program.
  if (status == 128 + SIGINT) {
    // Sets Python's own error and then throws error_already_set, which picks it up and carries it
    // through the C++ frames. A script sees the same KeyboardInterrupt as for Ctrl-C in Python
    // code.
    PyErr_SetString(PyExc_KeyboardInterrupt, "the batch run stopped after its step in progress");
    throw pyb::error_already_set();
  }
  // Any other non-zero status is a failure of the run itself, not of its settings, and so a
  // RuntimeError. It follows that a normal return to Python is 0.
  if (status != 0)
    throw std::runtime_error("the batch run ended with exit status " + std::to_string(status) +
                           " (its message is on standard error)");
  return status;
}

}  // namespace

}  // namespace mc::py

// The name given here has to match the name the extension is imported under, because it forms the
// entry point Python looks for.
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
  engine ("exact" or "parallel"), periodic (bool), threads, seed,
  orientations, texture, particles (as --orientations, --texture, --particles),
  initial (a lattice file as --initial reads it, FILE or FILE:ARRAY, or a NumPy
  integer array of shape (nz, ny, nx) with values 1..nq: the start, whose box
  it sets).
The initial structure is drawn (or taken from `initial`, exactly as
`mcgrain --batch --initial` takes it) at once; no step is made. A value the command
line refuses raises ValueError with its message; an unknown keyword TypeError.
With the same settings and seed as a batch run, the lattice after N steps is
the one the batch run holds after step N.)")
      .def(pyb::init([](const pyb::kwargs& kwargs) {
             // Two stages can refuse the settings: optionsOf by what the command line would say of
             // them, and the constructor by what it finds when it sets the run up. Both end as a
             // ValueError. The array pointer is null unless initial was given as an array.
             KeywordOptions given = optionsOf(kwargs, KeywordSet::kSimulation);
             try {
               return std::make_unique<Simulation>(given.options, std::move(given.initialArray));
             } catch (const SettingRefused& e) {
               throw pyb::value_error(e.what());
             }
           }))
      .def_static("load", [](const pyb::object& path, const pyb::object& threads, const pyb::object& root) {
             // Builds the options by hand instead of from keywords, as the settings come from the
             // checkpoint. Without root or threads those two fields keep the defaults of Options.
             mc::Options options;
             options.batch = true;
             if (!root.is_none())
               options.root = std::filesystem::path(
                   pyb::str(pyb::module_::import("os").attr("fspath")(root)).cast<std::string>());
             options.restart = std::filesystem::path(
                 pyb::str(pyb::module_::import("os").attr("fspath")(path)).cast<std::string>());
             if (!threads.is_none()) {
               // The same detour as in analyse: the count is checked as a Simulation keyword, and
               // only the threads field is copied. The other options it yields, such as the
               // built-in table's, must not override the checkpoint's.
               pyb::kwargs k;
               k["threads"] = threads;
               options.threads = optionsOf(k, KeywordSet::kSimulation).options.threads;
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
settings, engine, boundary and seed, and the grains to track from; a finished
run's last checkpoint goes on for as many steps as run() is given. `threads` as
for Simulation. The result
files a batch run's checkpoint records are checked below `root` (that run's
--root; None: the working folder) as --restart checks them, and never written.
A file that is not a usable checkpoint raises ValueError with the command
line's message.)")
      .def("save", [](Simulation& sim, const pyb::object& path) {
             // The path is turned into C++ text while the interpreter lock is still held, and
             // before the simulation is claimed, so a value that is no path raises TypeError with
             // nothing begun.
             const std::filesystem::path p(
                 pyb::str(pyb::module_::import("os").attr("fspath")(path)).cast<std::string>());
             // Stands outside the try block, so the simulation still counts as busy while a failed
             // save is being reported; the lock is back by then, as its release ended with the
             // block.
             Working working(sim);
             try {
               pyb::gil_scoped_release release;
               sim.save(p);
             } catch (const mc::IoError& e) {
               // A file that cannot be written is an OSError, as Python's own file functions raise
               // it, and not a ValueError as for a refused setting.
               PyErr_SetString(PyExc_OSError, e.what());
               throw pyb::error_already_set();
             }
           },
           pyb::arg("path"),
           R"(Writes the state after the last step to the checkpoint file `path` (aside,
then renamed over it); Simulation.load(path) goes on from there exactly as this
simulation would, its grains() tracked from the grains analysed last (those of
the default connectivity).)")
      .def("run", [](pyb::object self, int64_t steps, pyb::object callback, int64_t every) {
             // self is taken as a Python object and cast here, because run() needs both forms.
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

  // Built from the same function that isRecordKeyword searches, so the names listed are those the
  // calls accept. They are tuples made once at import, which a caller cannot alter in place.
  m.attr("simulation_settings") = pyb::tuple(pyb::cast(keywords(KeywordSet::kSimulation)));
  m.attr("batch_settings") = pyb::tuple(pyb::cast(keywords(KeywordSet::kBatch)));
  // What follows kw_only() must be passed by name, so a second positional argument is a TypeError
  // and not taken for the connectivity.
  m.def("analyse", &analyse, pyb::arg("lattice"), pyb::kw_only(), pyb::arg("connectivity") = pyb::none(),
        pyb::arg("min_volume") = 1, pyb::arg("periodic") = false, pyb::arg("threads") = pyb::none(),
        R"(The 3-D grains of a lattice without simulating it: (grains, summary), the
dicts Simulation.grains() and Simulation.summary() give.

`lattice` is a NumPy integer array of shape (nz, ny, nx) with values from 1, or
a lattice file as `mcgrain --analyse` reads it (VTK image data, HDF5, a
checkpoint; FILE or FILE:ARRAY), whose step the summary gives (else 0).
connectivity (6, 18 or 26; None: the built-in table's), min_volume (the
statistics and the table take grains of at least that many sites), periodic
(grains join across the box faces), threads. It is analysed as the first output
step of a run: nothing is tracked. A file or array that is no lattice raises
ValueError naming what is wrong.)");
  // root is a named argument of its own, so it is bound before the rest is gathered into kwargs
  // and does not show up in optionsOf as an unknown keyword.
  m.def("run_batch", &runBatch, pyb::arg("root"),
        R"(Runs what `mcgrain --batch --default --root ROOT` with the settings runs and
writes the same files below `root`. The keywords are Simulation's and niter,
noutput, iplane1..iplane6, fname4..fname16, checkpoint_every,
grain_connectivity, grain_min_volume, orientations, texture, particles, vtk,
grains (True: the exports),
vtk_format ("compressed" or "ascii", with vtk), hdf5 (True: MC/lattice.h5; a
ValueError in a build without HDF5); initial as for Simulation (an array's box
places the planes not given as --initial does); quiet (True: no progress line
on a terminal's standard error). The run's text goes to standard output. A refused value raises ValueError with the command line's
message; a run that fails (a file, say) RuntimeError with its exit status after
its message on standard error; Ctrl-C ends the run after its step in progress,
every file complete, with KeyboardInterrupt. Returns 0.)");
}
