// A zlib stream of lattice cells made for their one kind of redundancy: runs of equal
// cells along X. Each run is its first cell as literal bytes and then copies of the cell
// before (distance one cell), all in one block coded with Huffman codes made for it, or
// stored when that is no larger. Any zlib reader inflates it to the input exactly; it is
// faster than zlib's own run-only search (about 1.7 times on a lattice of 8-bit cells)
// and as small, and smaller for wider cells, whose runs zlib finds only byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mc {

// What one thread keeps from one stream to the next, so that no stream allocates.
struct DeflateRunsScratch {
  std::vector<uint16_t> symbols;
};

// The most bytes a stream of `bytes` input bytes takes.
std::size_t deflateRunsBound(std::size_t bytes);

// Writes the zlib stream of in[0, bytes), cells of `width` bytes (1, 2 or 4; `bytes` a
// multiple of it), to `out`, which holds deflateRunsBound(bytes); returns its length.
std::size_t deflateRuns(const unsigned char* in, std::size_t bytes, std::size_t width, unsigned char* out,
                        DeflateRunsScratch& scratch);

}  // namespace mc
