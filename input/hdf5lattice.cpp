/*
 * Reads a 3-D integer dataset out of an HDF5 file image already in memory and turns it into a
 * LatticeImage. looksLikeHdf5 tests the leading signature and is compiled in both kinds of build,
 * so a caller can recognise such a file even where parseHdf5Lattice can only refuse it. With the
 * library present, the parser checks path, class, rank and sides in that order before it allocates
 * the values. It then narrows the values to 32 bits and looks for a step. Faults leave as
 * LatticeFormatError, and Handle closes the library objects on those paths too.
 */
#include "input/hdf5lattice.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#ifdef MCGRAIN_HAVE_HDF5
#include <hdf5.h>
#include <hdf5_hl.h>
#endif

namespace mc {

bool looksLikeHdf5(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kSignature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
  // The length is tested first, so memcmp does not read past a buffer shorter than the signature;
  // such a buffer, an empty one included, is simply not HDF5.
  return bytes.size() >= sizeof kSignature && std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

#ifdef MCGRAIN_HAVE_HDF5

namespace {

// Closes an HDF5 handle when it goes out of scope.
struct Handle {
  hid_t id = -1;
  herr_t (*close)(hid_t) = nullptr;
  ~Handle() {
    // A failed HDF5 call returns a negative id, which is not closed, so a result can be wrapped in
    // a Handle before it is checked.
    if (id >= 0 && close) close(id);
  }
};

// The integer attribute `step` of the object, if it has one.
std::optional<int32_t> stepAttribute(hid_t object) {
  // A missing attribute gives nullopt, so the caller can look elsewhere, while one that is present
  // but is no single integer step throws.
  if (H5Aexists(object, "step") <= 0) return std::nullopt;
  Handle a{H5Aopen(object, "step", H5P_DEFAULT), H5Aclose};
  if (a.id < 0) return std::nullopt;
  Handle type{H5Aget_type(a.id), H5Tclose};
  if (H5Tget_class(type.id) != H5T_INTEGER) throw LatticeFormatError("its attribute step is not an integer");
  Handle space{H5Aget_space(a.id), H5Sclose};
  if (H5Sget_simple_extent_npoints(space.id) != 1) throw LatticeFormatError("its attribute step holds more than one value");
  int64_t v = 0;
  if (H5Aread(a.id, H5T_NATIVE_INT64, &v) < 0) throw LatticeFormatError("its attribute step cannot be read");
  // Read as 64 bits and checked before the cast, so 4294967297 is refused instead of wrapping to
  // step 1.
  if (v < 0 || v > std::numeric_limits<int32_t>::max())
    throw LatticeFormatError("its attribute step " + std::to_string(v) + " is not a step");
  return static_cast<int32_t>(v);
}

}  // namespace

LatticeImage parseHdf5Lattice(std::span<const uint8_t> bytes, std::string_view path, int32_t maxSide) {
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);  // faults are reported here, not printed
  if (path.empty()) throw LatticeFormatError("is an HDF5 file: name the dataset as FILE:/path");
  std::vector<uint8_t> image(bytes.begin(), bytes.end());  // the library may write to its image
  // The flags make the library work in the vector's own memory and leave freeing it to the vector.
  // So image must stay declared before file: locals are destroyed in reverse order, and the file
  // is closed while its bytes still exist.
  Handle file{H5LTopen_file_image(image.data(), image.size(), H5LT_FILE_IMAGE_DONT_COPY | H5LT_FILE_IMAGE_DONT_RELEASE),
              H5Fclose};
  if (file.id < 0) throw LatticeFormatError("is not a readable HDF5 file");
  const std::string name(path);
  if (H5LTpath_valid(file.id, name.c_str(), 1) <= 0) throw LatticeFormatError("has no dataset " + name);
  Handle set{H5Dopen2(file.id, name.c_str(), H5P_DEFAULT), H5Dclose};
  if (set.id < 0) throw LatticeFormatError(name + " is not a dataset");
  Handle type{H5Dget_type(set.id), H5Tclose};
  // H5Dread would convert reals to integers and drop their fractions without an error, so the
  // stored class has to be checked before reading.
  if (H5Tget_class(type.id) == H5T_FLOAT) throw LatticeFormatError("the dataset " + name + " holds reals, not integer orientations");
  if (H5Tget_class(type.id) != H5T_INTEGER) throw LatticeFormatError("the dataset " + name + " holds no integers");
  Handle space{H5Dget_space(set.id), H5Sclose};
  const int rank = H5Sget_simple_extent_ndims(space.id);
  // dims has exactly three slots and the library fills one for each dimension, so the rank must be
  // settled before the extents are fetched.
  if (rank != 3) throw LatticeFormatError("the dataset " + name + " has " + std::to_string(rank) + " dimensions, not 3");
  hsize_t dims[3] = {0, 0, 0};
  H5Sget_simple_extent_dims(space.id, dims, nullptr);
  const char* axis[3] = {"z", "y", "x"};
  for (int a = 0; a < 3; ++a)
    if (dims[a] < 1 || dims[a] > static_cast<hsize_t>(maxSide))
      throw LatticeFormatError("the dataset " + name + " has " + std::to_string(dims[a]) + " sites along " + axis[a] +
                               ", where sides of 1 to " + std::to_string(maxSide) + " are accepted");
  LatticeImage im;
  // HDF5 lists the slowest dimension first, so the values already lie x fastest and are copied
  // without reordering. With dims (2, 3, 4), site (2, 1, 2) is element (1 * 3 + 0) * 4 + 1 = 13.
  im.NZ = static_cast<int32_t>(dims[0]);
  im.NY = static_cast<int32_t>(dims[1]);
  im.NX = static_cast<int32_t>(dims[2]);
  im.array = name;
  const std::size_t sites = static_cast<std::size_t>(dims[0] * dims[1] * dims[2]);
  std::vector<int64_t> values(sites);
  if (H5Dread(set.id, H5T_NATIVE_INT64, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) < 0)
    throw LatticeFormatError("the dataset " + name + " cannot be read");
  im.cells.resize(sites);
  im.lowest = std::numeric_limits<int64_t>::max();
  im.highest = std::numeric_limits<int64_t>::min();
  for (std::size_t n = 0; n < sites; ++n) {
    im.lowest = std::min(im.lowest, values[n]);
    im.highest = std::max(im.highest, values[n]);
    // Clamped, not wrapped: a stored 4294967297 becomes 2147483647 here, while highest keeps the
    // stored value for a later range check.
    im.cells[n] = static_cast<int32_t>(
        std::clamp<int64_t>(values[n], std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  }
  // The dataset's own step wins over its group's. For /step_0020/orientation the group is
  // /step_0020; for /orientation the cut leaves an empty string, which is opened as the root
  // group.
  im.step = stepAttribute(set.id);
  if (!im.step) {
    const std::string group = name.substr(0, name.find_last_of('/'));
    Handle g{H5Oopen(file.id, group.empty() ? "/" : group.c_str(), H5P_DEFAULT), H5Oclose};
    if (g.id >= 0) im.step = stepAttribute(g.id);
  }
  return im;
}

#else

LatticeImage parseHdf5Lattice(std::span<const uint8_t>, std::string_view, int32_t) {
  throw LatticeFormatError("is an HDF5 file, which this build does not read (built without MCGRAIN_HDF5)");
}

#endif

}  // namespace mc
