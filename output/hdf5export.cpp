/*
 * Puts the lattice of an output step into a group of one HDF5 file and rewrites the XDMF text
 * after it. runStarted empties the list of steps and, for a continued run, rebuilds the file
 * through makeFile; outputDone waits for the previous job, then adds a group through appendStep,
 * either at once or in a job on the team. The run thread and that job share fresh_, steps_ and the
 * file, so the run thread has to wait for the job before it touches them. A file made anew is
 * built under another name and renamed, while later steps are added in place.
 */
#include "output/hdf5export.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "output/compressedimage.h"
#include "output/filecells.h"
#include "output/vtkexport.h"

#if MCGRAIN_HAVE_HDF5
#include <hdf5.h>
#endif

namespace mc {

bool hdf5Available() { return MCGRAIN_HAVE_HDF5 != 0; }

// What every step's attributes hold.
struct Hdf5Exporter::Fixed {
  // Taken by value into the job's closure, so the job does not go back to the run's parameters,
  // which may have moved on.
  int32_t NX, NY, NZ, NQ;
  float DX, kTJ;
  std::optional<uint32_t> seed;
};

#if MCGRAIN_HAVE_HDF5

namespace {

// An HDF5 object, closed when it goes.
class Handle {
 public:
  // A negative id throws before the object is complete, so the destructor does not run and no
  // close is tried on it. The text in `what` ends the sentence "the HDF5 library cannot ...".
  Handle(hid_t id, herr_t (*close)(hid_t), const std::string& what) : id_(id), close_(close) {
    if (id_ < 0) throw IoError(kHdf5File, "cannot be written: the HDF5 library cannot " + what);
  }
  // A copy would close the same id a second time.
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // The result of the close is dropped here, as a destructor must not throw; where a failed close
  // matters, close() is called first.
  ~Handle() { close_(id_); }
  operator hid_t() const { return id_; }
  // Closes it now, reporting a failure (the file's last writes happen here).
  void close(const std::string& what) {
    // The id and the closing function are both replaced before the result is looked at, so the
    // destructor does nothing more even when the throw below unwinds through it.
    const herr_t r = close_(id_);
    id_ = H5I_INVALID_HID;
    close_ = [](hid_t) -> herr_t { return 0; };
    if (r < 0) throw IoError(kHdf5File, "cannot be written: the HDF5 library cannot " + what);
  }

 private:
  hid_t id_;
  herr_t (*close_)(hid_t);
};

void check(herr_t r, const std::string& what) {
  if (r < 0) throw IoError(kHdf5File, "cannot be written: the HDF5 library cannot " + what);
}

// The stored type is little-endian whatever the machine. Chunks are written raw, without the
// library's type conversion, so the bytes in them have to have this layout already.
hid_t fileType(CellType t) {
  switch (t) {
    case CellType::kU8: return H5T_STD_U8LE;
    case CellType::kU16: return H5T_STD_U16LE;
    case CellType::kU32: break;
  }
  return H5T_STD_U32LE;
}

// The way back from a stored type: unsigned integers of 1, 2 or 4 bytes, and nothing for a signed,
// floating or wider one.
std::optional<CellType> cellTypeOf(hid_t type) {
  if (H5Tget_class(type) != H5T_INTEGER || H5Tget_sign(type) != H5T_SGN_NONE) return std::nullopt;
  switch (H5Tget_size(type)) {
    case 1: return CellType::kU8;
    case 2: return CellType::kU16;
    case 4: return CellType::kU32;
    default: return std::nullopt;
  }
}

template <class T>
void putAttribute(hid_t object, const char* name, hid_t type, const T* values, hsize_t count) {
  // One value makes a scalar attribute, more make a one-dimensional array, so "step" reads back as
  // a plain number and "spacing" as three.
  Handle space(count == 1 ? H5Screate(H5S_SCALAR) : H5Screate_simple(1, &count, nullptr), H5Sclose,
               "make an attribute's space");
  // HDF5 refuses to create an attribute under a name already taken, so the old one goes first.
  if (H5Aexists(object, name) > 0) check(H5Adelete(object, name), std::string("replace the attribute ") + name);
  Handle a(H5Acreate2(object, name, type, space, H5P_DEFAULT, H5P_DEFAULT), H5Aclose,
           std::string("make the attribute ") + name);
  check(H5Awrite(a, type, values), std::string("write the attribute ") + name);
}

void putCommonAttributes(hid_t object, float DX, float kTJ, const std::optional<uint32_t>& seed) {
  const float spacing[3] = {DX, DX, DX};
  putAttribute(object, "spacing", H5T_NATIVE_FLOAT, spacing, 3);
  putAttribute(object, "kT_J", H5T_NATIVE_FLOAT, &kTJ, 1);
  if (seed) putAttribute(object, "seed", H5T_NATIVE_UINT32, &*seed, 1);
}

// A chunk's extent in z and y (x is whole): whole planes, as many as fit in 256 KiB and
// divide NZ, or, when a plane is larger, rows of one plane, as many as fit and divide NY,
// so that every chunk is whole and a run of sites in storage order.
std::pair<hsize_t, hsize_t> chunkExtent(int32_t NX, int32_t NY, int32_t NZ, CellType t) {
  // With 1 byte a site, a box of 100 x 100 x 100 has planes of 10000 bytes; 26 fit in the limit
  // and the largest divisor of 100 up to there is 25, so a chunk is 25 planes. At 1000 x 1000 a
  // plane is too large; 262 rows fit and 250 divides 1000, so a chunk is 250 rows of one plane.
  // The extents start at 1, which stands when no larger divisor fits.
  const int64_t limit = kImageBlockBytes;
  const int64_t row = static_cast<int64_t>(NX) * static_cast<int64_t>(cellBytes(t));
  const int64_t plane = row * NY;
  int32_t kz = 1, ky = 1;
  if (plane <= limit) {
    for (int32_t z = 1; z <= NZ && z * plane <= limit; ++z)
      if (NZ % z == 0) kz = z;
    ky = NY;
  } else {
    for (int32_t y = 1; y <= NY && y * row <= limit; ++y)
      if (NY % y == 0) ky = y;
  }
  return {static_cast<hsize_t>(kz), static_cast<hsize_t>(ky)};
}

void putDataset(hid_t group, const char* name, const CellReader& read, CellType t, int32_t NX, int32_t NY,
                int32_t NZ, ThreadTeam& team) {
  // HDF5 takes the slowest axis first, so z, y, x makes x the fastest, as in the lattice's storage
  // order.
  const hsize_t dims[3] = {static_cast<hsize_t>(NZ), static_cast<hsize_t>(NY), static_cast<hsize_t>(NX)};
  const auto [kz, ky] = chunkExtent(NX, NY, NZ, t);
  const hsize_t chunk[3] = {kz, ky, dims[2]};
  Handle dcpl(H5Pcreate(H5P_DATASET_CREATE), H5Pclose, "make a dataset's properties");
  check(H5Pset_chunk(dcpl, 3, chunk), "set a dataset's chunks");
  // Declares the filter so that readers inflate the chunks; the compression itself is done by
  // compressCellBlocks, outside the library.
  check(H5Pset_deflate(dcpl, 1), "set a dataset's compression");
  Handle space(H5Screate_simple(3, dims, nullptr), H5Sclose, "make a dataset's space");
  Handle set(H5Dcreate2(group, name, fileType(t), space, H5P_DEFAULT, dcpl, H5P_DEFAULT), H5Dclose,
             std::string("make the dataset ") + name);
  // Each chunk is a zlib stream, as the deflate filter makes and reads it.
  const int64_t chunkSites = static_cast<int64_t>(kz * ky * dims[2]);
  const int64_t planeSites = static_cast<int64_t>(NX) * NY;
  compressCellBlocks(read, t, planeSites * NZ, chunkSites, team, [&](int64_t b, std::span<const unsigned char> bytes) {
    // Turns a block's number into its first site, then into z and y. With chunks of 250 rows in
    // planes of 1000 x 1000, block 5 starts at site 1250000, which is z = 1, y = 250. This holds
    // because chunks are whole and follow storage order.
    const int64_t s0 = b * chunkSites;
    const hsize_t offset[3] = {static_cast<hsize_t>(s0 / planeSites), static_cast<hsize_t>((s0 % planeSites) / NX), 0};
    // The filter mask 0 says that no filter was skipped, so a reader will inflate these bytes.
    check(H5Dwrite_chunk(set, H5P_DEFAULT, 0, offset, bytes.size(), bytes.data()), std::string("write a chunk of ") + name);
  });
  // Closed by hand so that a failure in the last writes is reported and not lost in the
  // destructor.
  set.close(std::string("write the dataset ") + name);
}

// What a group of the file holds, as the XDMF text describes it; nothing when it is not
// an output step of ours.
std::optional<Hdf5Step> stepOf(hid_t file, const std::string& name) {
  int step = 0, used = 0;
  // The count from %n refuses trailing text, as in "step_0007x", and the comparison with
  // hdf5StepGroup refuses a number written another way, as in "step_7".
  if (std::sscanf(name.c_str(), "step_%d%n", &step, &used) != 1 || used != static_cast<int>(name.size()) ||
      name != hdf5StepGroup(step))
    return std::nullopt;
  // A failure here means "not ours" and gives nothing, so plain ids are closed by hand where
  // Handle would throw.
  auto typeOf = [&](const std::string& path) -> std::optional<CellType> {
    if (H5Lexists(file, path.c_str(), H5P_DEFAULT) <= 0) return std::nullopt;
    const hid_t set = H5Dopen2(file, path.c_str(), H5P_DEFAULT);
    if (set < 0) return std::nullopt;
    const hid_t type = H5Dget_type(set);
    std::optional<CellType> t = type < 0 ? std::nullopt : cellTypeOf(type);
    if (type >= 0) H5Tclose(type);
    H5Dclose(set);
    return t;
  };
  const std::optional<CellType> o = typeOf(name + "/orientation");
  if (!o) return std::nullopt;
  // The last field is a filler that means nothing while hasGrainId is false.
  Hdf5Step s{step, *o, false, CellType::kU8};
  if (const std::optional<CellType> g = typeOf(name + "/grain_id")) {
    s.hasGrainId = true;
    s.grainId = *g;
  }
  return s;
}

// Makes the file anew aside and renames it into place, with the output steps up to
// `upTo` that the file there holds (none when upTo < 0); returns those steps.
std::vector<Hdf5Step> makeFile(const std::filesystem::path& path, float DX, float kTJ,
                               const std::optional<uint32_t>& seed, int32_t upTo) {
  // The new file lies in the same folder, so the rename at the end does not cross file systems.
  std::filesystem::path part = path;
  part += ".part";
  std::error_code ec;
  if (std::filesystem::is_symlink(part, ec) || std::filesystem::is_symlink(path, ec))
    throw IoError(kHdf5File, std::string("cannot be written: ") + kLinkReason);
  std::filesystem::remove(part, ec);
  std::vector<Hdf5Step> kept;
  {
    Handle file(H5Fcreate(part.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT), H5Fclose, "make the file");
    putCommonAttributes(file, DX, kTJ, seed);
    // With upTo below 0, or when the old file is absent or not HDF5, the new file gets the root
    // attributes and no steps.
    if (upTo >= 0 && std::filesystem::is_regular_file(path, ec) && H5Fis_hdf5(path.c_str()) > 0) {
      const hid_t old = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
      if (old >= 0) {
        // The names are gathered before the copying starts, so that loop works from a plain list.
        std::vector<std::string> names;
        H5G_info_t info{};
        if (H5Gget_info(old, &info) >= 0)
          for (hsize_t n = 0; n < info.nlinks; ++n) {
            // The first call, without a buffer, gives the length without the closing zero; the
            // second fills a string one longer, which is then cut back.
            const ssize_t length = H5Lget_name_by_idx(old, ".", H5_INDEX_NAME, H5_ITER_INC, n, nullptr, 0, H5P_DEFAULT);
            if (length <= 0) continue;
            std::string name(static_cast<std::size_t>(length) + 1, '\0');
            H5Lget_name_by_idx(old, ".", H5_INDEX_NAME, H5_ITER_INC, n, name.data(), name.size(), H5P_DEFAULT);
            name.resize(static_cast<std::size_t>(length));
            names.push_back(std::move(name));
          }
        for (const std::string& name : names) {
          const std::optional<Hdf5Step> s = stepOf(old, name);
          // Steps after the checkpoint are dropped, as the continued run makes them again: with
          // upTo 20, groups 10 and 20 stay and 30 goes.
          if (!s || s->step > upTo) continue;
          if (H5Ocopy(old, name.c_str(), file, name.c_str(), H5P_DEFAULT, H5P_DEFAULT) < 0) {
            // `old` is a plain id that no Handle closes, so it is closed before the throw.
            H5Fclose(old);
            throw IoError(kHdf5File, "cannot be rewritten: the HDF5 library cannot copy " + name);
          }
          kept.push_back(*s);
        }
        H5Fclose(old);
      }
    }
    // Must succeed before the rename, so that a file whose last writes failed does not replace the
    // old one.
    file.close("write the file");
  }
  if (std::filesystem::rename(part, path, ec); ec) {
    std::filesystem::remove(part, ec);
    throw IoError(kHdf5File, "cannot be replaced: " + ec.message());
  }
  // The library lists by name, where step_10000 comes before step_9999, so the order is put right
  // by number.
  std::sort(kept.begin(), kept.end(), [](const Hdf5Step& a, const Hdf5Step& b) { return a.step < b.step; });
  return kept;
}

// Adds the group of one output step to the file (replacing one of the same step).
Hdf5Step appendStep(const std::filesystem::path& path, int32_t step, const FileCells& cells, float DX, float kTJ,
                    const std::optional<uint32_t>& seed, ThreadTeam& team) {
  Handle file(H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT), H5Fclose, "open the file to add a step");
  const std::string name = hdf5StepGroup(step);
  // A group cannot be made under a name in use, so the link of an earlier one is removed first.
  if (H5Lexists(file, name.c_str(), H5P_DEFAULT) > 0)
    check(H5Ldelete(file, name.c_str(), H5P_DEFAULT), "replace " + name);
  // The largest value present picks the width of each dataset, so two steps of one file may differ
  // in type.
  Hdf5Step s{step, cellTypeFor(cells.orientationMax), static_cast<bool>(cells.grainId),
             cellTypeFor(cells.grainIdMax)};
  {
    // This handle ends with the block, before the file is closed: HDF5 puts off the real closing
    // of a file while an object in it is open.
    Handle group(H5Gcreate2(file, name.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose, "make " + name);
    putAttribute(group, "step", H5T_NATIVE_INT32, &step, 1);
    putCommonAttributes(group, DX, kTJ, seed);
    putDataset(group, "orientation", cells.orientation, s.orientation, cells.NX, cells.NY, cells.NZ, team);
    if (s.hasGrainId) putDataset(group, "grain_id", cells.grainId, s.grainId, cells.NX, cells.NY, cells.NZ, team);
  }
  file.close("write the file");
  return s;
}

// The library's own report of a failure goes: the failure is reported as an IoError.
void quietLibrary() { H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); }

}  // namespace

#else

namespace {
void quietLibrary() {}
}  // namespace

#endif

Hdf5Exporter::Hdf5Exporter(std::shared_ptr<LabelRelay> relay) : relay_(std::move(relay)) { quietLibrary(); }

// A running job writes to members of this object, so it is ended before they go.
Hdf5Exporter::~Hdf5Exporter() { job_.settle(); }

void Hdf5Exporter::wait() { job_.wait(); }

void Hdf5Exporter::runStarted(const RunSnapshot& prog) {
  // Comes before the two lines below, since a job left from an earlier run may still be changing
  // those members.
  job_.settle();
  steps_.clear();
  fresh_ = true;
#if MCGRAIN_HAVE_HDF5
  // A run continued from a checkpoint keeps the steps up to there that the file holds.
  const int32_t from = prog.run.MCSTEP;
  std::error_code ec;
  const std::filesystem::path path = prog.paths.resolve(kHdf5File);
  if (from > 0 && std::filesystem::is_regular_file(path, ec)) {
    // An infinite temperature, BETAJ 0, is written as 0 to avoid the division.
    const float kTJ = prog.run.BETAJ != 0 ? 1.0f / prog.run.BETAJ : 0.0f;
    steps_ = makeFile(prog.paths.resolve(kHdf5File, true), prog.params.param(kDX), kTJ, prog.config.seed, from);
    // The first output step then appends to the rebuilt file. Without a file to rebuild, the flag
    // stays true and that step makes one.
    fresh_ = false;
  }
#else
  (void)prog;
#endif
}

void Hdf5Exporter::outputDone(const RunSnapshot& prog, int32_t MCSTEP) {
  // The earlier job has to be over before this step uses the file; its failure comes out here.
  wait();
#if MCGRAIN_HAVE_HDF5
  const RunParams& p = prog.params;
  const Fixed f{p.NX, p.NY, p.NZ, p.NQ, p.param(kDX), prog.run.BETAJ != 0 ? 1.0f / prog.run.BETAJ : 0.0f,
                prog.config.seed};
  // Copies what it needs except the exporter and the team, which are held by pointer and reference
  // and have to outlive the job.
  auto write = [this, f, MCSTEP, paths = prog.paths, &team = prog.team](const FileCells& cells) {
    const std::filesystem::path path = paths.resolve(kHdf5File, true);
    // The flag is cleared after makeFile returns, so when making the file throws, the next output
    // step tries again.
    if (fresh_) makeFile(path, f.DX, f.kTJ, f.seed, -1);
    fresh_ = false;
    const Hdf5Step s = appendStep(path, MCSTEP, cells, f.DX, f.kTJ, f.seed, team);
    // Drops this step and later ones, which keeps the list rising and without duplicates: with 10,
    // 20, 30 listed, writing 20 leaves 10, 20.
    std::erase_if(steps_, [&](const Hdf5Step& o) { return o.step >= MCSTEP; });
    steps_.push_back(s);
    const std::string h5 = path.filename().string();
    // Written after the group, so the text describes steps the file already holds. It gets the
    // file's name without its folder.
    writeWholeFile(paths, kXdmfFile, xdmfText(steps_, f.NX, f.NY, f.NZ, f.DX, h5));
  };
  if (const GrainAnalysis* a = relay_ ? relay_->analysisOf(MCSTEP) : nullptr) {
    std::shared_ptr<LabelRelay> relay = relay_;
    // The job's future goes to the relay, where the grain export waits for it before it reuses the
    // analysis. The captured shared pointer keeps the relay alive until then.
    relay->reading(job_.start(prog.team, [a, relay, f, write] {
      if (!relay->made()) return;  // the labelling failed, and says so itself
      write(cellsOfLabels(a->labels(), a->grainOrientations(), a->labelledGrains(), f.NX, f.NY, f.NZ, f.NQ));
    }));
    return;
  }
  // Without labels the live lattice is read, so the writing is done here, before the run goes on
  // to change it.
  write(cellsOfView(prog.lattice, p.NQ));
#else
  (void)prog;
  (void)MCSTEP;
#endif
}

}  // namespace mc
