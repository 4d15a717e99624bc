// What the ensemble statistics read of one replica run, held in memory: its per-step
// growth record, its per-output-step distributions and, when the run made them, the
// 3-D grain tables. The file layer fills it from a replica folder; tests fill it by hand.
// Invariant: `growth` is in step order, and so is `outputs`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mc {

// The class counts of one output step, as the run's result files give them (mean
// grains per section), and its perimeter per unit area.
struct OutputRecord {
  int32_t MCSTEP = 0;
  std::array<double, 17> sizeFreq{};  // D/Davg classes 0.2 .. 3.4
  std::array<double, 14> sideFreq{};  // number-of-sides classes 0 .. 13
  double perimeter = 0.0;             // mm/mm^2
};

struct GrowthRecord {
  int32_t MCSTEP = 0;
  double DAVG = 0.0;       // micrometres
  double successes = 0.0;  // successful reorientations in this step
};

// A CSV table of numbers under its header line; rows keep their key texts (the
// leading columns that name a row) apart from the values that are averaged.
struct KeyedTable {
  std::vector<std::string> keyColumns, valueColumns;
  struct Row {
    std::vector<std::string> key;
    std::vector<double> values;
  };
  std::vector<Row> rows;
};

// One grain distribution file of one output step.
struct GrainDistribution {
  int32_t MCSTEP = 0;
  KeyedTable table;
};

struct ReplicaData {
  std::string name;              // the folder as given, for messages
  std::string label;             // the folder's own name ("replica-001"), for the tables
  std::optional<uint32_t> seed;  // when the run was seeded
  std::vector<GrowthRecord> growth;
  std::vector<OutputRecord> outputs;
  std::optional<KeyedTable> grainSummary;          // keyed by the step
  std::vector<GrainDistribution> grainDistributions;
};

}  // namespace mc
