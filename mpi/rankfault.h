// A fault on one process of a run under mpirun (a refused allocation, an exception),
// turned into a stop that every process agrees on at its next collective instead of a
// process that leaves the others waiting. Invariant: the agreement calls are
// collective and every process leaves them alike, all returning or all throwing the
// same RankFault, which names the lowest process that failed and its reason.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

#include <mpi.h>

namespace mc {

class RankFault : public std::runtime_error {
 public:
  // "process RANK of RANKS failed WHERE: REASON"; `where` as " in step 17".
  RankFault(int rank, int ranks, const std::string& where, const std::string& reason);
  int rank() const { return rank_; }

 private:
  int rank_;
};

// The reason of the exception being handled, for a catch (...) block.
std::string faultReason(const std::exception_ptr& e);

// Collective: returns when no process has a fault (an empty `mine` on every process);
// otherwise throws on every process the RankFault of the lowest process with one.
void agreeOnFaults(MPI_Comm comm, const std::string& mine, const std::string& where);

// Collective, once every process knows that `faulty` (> 0) processes have a fault, for
// a reduction that counted them along with its own figures: throws the RankFault of
// the lowest one on every process.
[[noreturn]] void raiseAgreedFault(MPI_Comm comm, const std::string& mine, const std::string& where);

}  // namespace mc
