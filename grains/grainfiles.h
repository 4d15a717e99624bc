// The CSV files of the 3-D grain analysis, one header line each, made as text: the
// per-grain table and the distributions and volume changes of an output step, and the
// summary line that each output step appends. Numbers are written in the C locale; a
// value that does not exist (a mean over no grains, a fit without data) is left empty.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/threadteam.h"

#include "grains/grainanalysis.h"

namespace mc {

inline constexpr const char* kGrainTableHeader =
    "grain,orientation,volume,faces,area,cx,cy,cz,touches_box";
inline constexpr const char* kGrainSummaryHeader =
    "step,grains,interior_grains,mean_volume,mean_radius,mean_faces,radius_moment2,"
    "single_site_fraction,tracked_grains,vnm_k,vnm_f0,min_volume,small_grains,low_angle_fraction";
inline constexpr const char* kGrainDistributionsHeader =
    "distribution,class_low,class_high,count,frequency,hillert";
inline constexpr const char* kGrainVnmHeader = "faces,grains,mean_dvdt";

// Program names of the files ("c:\MC\grains\grains_0010.csv"; four digits or more).
inline constexpr const char* kGrainFolder = "c:\\MC\\grains";
inline constexpr const char* kGrainSummaryFile = "c:\\MC\\grains\\summary.csv";
std::string grainTableFileName(int32_t step);
// The per-grain table of a step of more grains than this is written compressed, as
// grainTableFileName(step) + ".gz", unless the run asks for the plain file.
inline constexpr std::size_t kCompressedTableGrains = 10'000'000;
std::string grainDistributionsFileName(int32_t step);
std::string grainVnmFileName(int32_t step);

// Each overwrites `out` with the whole file, header line first.
void grainTableText(const std::vector<Grain>& table, std::string& out);
// The same text handed to `sink` in pieces of a few thousand grains, for a table whose
// text would not fit in memory beside it.
void grainTableText(const std::vector<Grain>& table, const TextSink& sink);
// The same text made on `team`, in pieces of kGrainsAMember grains.
void grainTableText(const std::vector<Grain>& table, ThreadTeam& team, const TextSink& sink);
// The same text as one gzip file (zlib, fastest level) of members of kGrainsAMember
// grains each, made on `team` and handed to `sink` a member at a time; the bytes do not
// depend on the number of threads.
inline constexpr std::size_t kGrainsAMember = std::size_t{1} << 17;
void grainTableCompressed(const std::vector<Grain>& table, ThreadTeam& team, const TextSink& sink);
// The same two of the records of an analysis (its last step, analysed within its
// budget), each made as its piece is written: no table of every grain is held.
void grainTableText(const GrainAnalysis& g, ThreadTeam& team, const TextSink& sink);
void grainTableCompressed(const GrainAnalysis& g, ThreadTeam& team, const TextSink& sink);
// The lines of grains a0 .. a1 - 1 (a0 >= 1), appended to `out`, as grainTableText
// writes them.
void grainTableRows(const std::vector<Grain>& table, std::size_t a0, std::size_t a1, std::string& out);
void grainTableRows(const GrainAnalysis& g, std::size_t a0, std::size_t a1, std::string& out);
void grainDistributionsText(const GrainDistributions& d, std::string& out);
void grainVnmText(const std::vector<VnmRow>& rows, std::string& out);
// One summary line, with its line end.
std::string grainSummaryLine(const GrainSummary& s);

}  // namespace mc
