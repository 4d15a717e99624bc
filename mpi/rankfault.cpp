/*
 * Turns a failure on one process into the same exception on every process, in two collective
 * stages. agreeOnFaults only sums flags, so a run without faults pays for one small reduction;
 * when the sum is not zero, raiseAgreedFault finds the lowest failed rank and broadcasts its text.
 * An empty reason stands for no fault throughout.
 */
#include "mpi/rankfault.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace mc {

namespace {

// A reason travels in one fixed-size message: a line of a message, cut if longer.
constexpr int kReasonBytes = 512;

}  // namespace

RankFault::RankFault(int rank, int ranks, const std::string& where, const std::string& reason)
    : std::runtime_error("process " + std::to_string(rank) + " of " + std::to_string(ranks) + " failed" + where + ": " +
                         reason),
      rank_(rank) {}

std::string faultReason(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    return "cannot allocate the memory its share of the run needs: the system refused it";
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "an unknown fault";
  }
}

void agreeOnFaults(MPI_Comm comm, const std::string& mine, const std::string& where) {
  int faulty = mine.empty() ? 0 : 1, all = 0;
  MPI_Allreduce(&faulty, &all, 1, MPI_INT, MPI_SUM, comm);
  if (all > 0) raiseAgreedFault(comm, mine, where);
}

void raiseAgreedFault(MPI_Comm comm, const std::string& mine, const std::string& where) {
  int rank = 0, ranks = 1;
  MPI_Comm_rank(comm, &rank);
  MPI_Comm_size(comm, &ranks);
  // A process without a fault offers `ranks`, one past the last rank, so it never wins the
  // minimum: with faults on 1 and 3 of 4 processes, the offers 4, 1, 4, 3 give 1. At least one
  // reason must be non-empty, or the broadcast below has no valid root.
  const int candidate = mine.empty() ? ranks : rank;
  int first = ranks;
  MPI_Allreduce(&candidate, &first, 1, MPI_INT, MPI_MIN, comm);
  std::array<char, kReasonBytes> text{};
  // Copies at most 511 bytes into the zeroed buffer, so the text stays terminated.
  if (rank == first) std::memcpy(text.data(), mine.data(), std::min(mine.size(), text.size() - 1));
  MPI_Bcast(text.data(), kReasonBytes, MPI_CHAR, first, comm);
  text.back() = '\0';
  throw RankFault(first, ranks, where, text.data());
}

}  // namespace mc
