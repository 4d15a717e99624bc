/*
 * Builds small HDF5 files through the HDF5 library itself, takes their bytes into memory and feeds
 * them to parseHdf5Lattice, so no sample file needs to be kept. One helper makes the bytes; the
 * tests then check box sizes, a sample value and the step, or the wording of the refusal. Which
 * tests exist depends on MCGRAIN_HAVE_HDF5: with it, reading and refusals are covered, without it
 * a single test expects a refusal.
 */
#include "input/hdf5lattice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <string>
#include <vector>

#ifdef MCGRAIN_HAVE_HDF5
#include <hdf5.h>
#endif

namespace mc {
namespace {

#ifdef MCGRAIN_HAVE_HDF5

// An HDF5 file with the dataset /step_0012/orientation of dimensions (2, 3, 4) = (NZ, NY,
// NX) whose values show their site (1 + x + 4y + 12z), stored as `type`, and a step
// attribute on the group; its bytes.
std::vector<uint8_t> latticeFile(hid_t type, bool floats = false) {
  // The process id keeps test processes running at the same time apart; calls within one process
  // reuse the name, which H5F_ACC_TRUNC and the removal at the end allow.
  const std::filesystem::path path = std::filesystem::temp_directory_path() / ("mcgrain-h5-" + std::to_string(::getpid()) + ".h5");
  const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  const hid_t group = H5Gcreate2(file, "/step_0012", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  const hsize_t one = 1;
  const hid_t scalar = H5Screate_simple(1, &one, nullptr);
  const hid_t attr = H5Acreate2(group, "step", H5T_STD_I32LE, scalar, H5P_DEFAULT, H5P_DEFAULT);
  const int32_t step = 12;
  H5Awrite(attr, H5T_NATIVE_INT32, &step);
  const hsize_t dims[3] = {2, 3, 4};
  const hid_t space = H5Screate_simple(3, dims, nullptr);
  // With `floats` set, `type` is ignored and the same values are stored as 32-bit reals.
  const hid_t set = H5Dcreate2(group, "orientation", floats ? H5T_IEEE_F32LE : type, space, H5P_DEFAULT, H5P_DEFAULT,
                               H5P_DEFAULT);
  std::vector<int64_t> values;
  for (int n = 0; n < 24; ++n) values.push_back(1 + n);
  // HDF5 converts from the native 64-bit values to the stored type here; 1 to 24 fit even in a
  // signed byte, so nothing is clipped.
  H5Dwrite(set, H5T_NATIVE_INT64, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
  // Every handle must be closed before the file is read back, since the library keeps a file open
  // while objects in it are, and the bytes on disk could be incomplete.
  H5Dclose(set);
  H5Sclose(space);
  H5Aclose(attr);
  H5Sclose(scalar);
  H5Gclose(group);
  H5Fclose(file);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return bytes;
}

// Every integer type reads back as the box, x fastest, with the group's step.
TEST(Hdf5Lattice, EveryIntegerType) {
  for (hid_t type : {H5T_STD_I8LE, H5T_STD_U8LE, H5T_STD_I16BE, H5T_STD_U16LE, H5T_STD_I32LE, H5T_STD_U32BE,
                     H5T_STD_I64LE, H5T_STD_U64LE}) {
    const std::vector<uint8_t> bytes = latticeFile(type);
    ASSERT_TRUE(looksLikeHdf5(bytes));
    const LatticeImage im = parseHdf5Lattice(bytes, "/step_0012/orientation", 100);
    EXPECT_EQ(im.NX, 4);
    EXPECT_EQ(im.NY, 3);
    EXPECT_EQ(im.NZ, 2);
    // Sites count from 1, so (2, 3, 2) is x = 1, y = 2, z = 1 counted from 0, which holds 22;
    // mixing up the axes would give another value.
    EXPECT_EQ(im.at(2, 3, 2), 1 + 1 + 4 * 2 + 12 * 1);
    EXPECT_EQ(im.highest, 24);
    EXPECT_EQ(im.step, 12);
  }
}

TEST(Hdf5Lattice, Refusals) {
  const std::vector<uint8_t> ints = latticeFile(H5T_STD_U16LE);
  const std::vector<uint8_t> reals = latticeFile(H5T_STD_U16LE, true);
  struct Case {
    const std::vector<uint8_t>* bytes;
    std::string path, says;
    int32_t maxSide = 100;
  };
  const Case cases[] = {
      {&ints, "", "name the dataset as FILE:/path"},
      {&ints, "/step_0012/grain_id", "has no dataset /step_0012/grain_id"},
      {&ints, "/step_0012/orientation", "has 4 sites along x, where sides of 1 to 3", 3},
      {&reals, "/step_0012/orientation", "holds reals, not integer orientations"},
  };
  for (const Case& c : cases) {
    try {
      parseHdf5Lattice(*c.bytes, c.path, c.maxSide);
      ADD_FAILURE() << c.says << ": accepted";
    } catch (const LatticeFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  // The first half still begins with the HDF5 signature, so the refusal has to come from opening
  // or reading it; the message is left unchecked.
  std::vector<uint8_t> cut(ints.begin(), ints.begin() + static_cast<std::ptrdiff_t>(ints.size() / 2));
  EXPECT_THROW(parseHdf5Lattice(cut, "/step_0012/orientation", 100), LatticeFormatError);
}

#else

// Without HDF5 in the build, an HDF5 file is refused saying why.
TEST(Hdf5Lattice, RefusedWithoutHdf5) {
  // The eight signature bytes plus two zeros suffice for looksLikeHdf5 but hold no dataset.
  const std::vector<uint8_t> bytes = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n', 0, 0};
  ASSERT_TRUE(looksLikeHdf5(bytes));
  EXPECT_THROW(parseHdf5Lattice(bytes, "/a", 100), LatticeFormatError);
}

#endif

}  // namespace
}  // namespace mc
