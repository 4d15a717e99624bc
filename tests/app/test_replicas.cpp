// Ensembles as the program makes them: --replicas runs each replica exactly as it would
// run alone, a failed replica leaves the others and the merge of the rest, --merge of
// the same folders writes the same files, and a merge refuses folders that are not
// replicas, replicas of different parameters and incomplete replicas, writing nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "runner/smallrun.h"
#include "platform/rootlock.h"
#include "platform/tempdir.h"

namespace mc {
namespace {

namespace fs = std::filesystem;
using testing::smallBox;

using testing::Ran;

// Runs the program with `args`, its output in files beside `dir`.
Ran program(const fs::path& dir, const std::vector<std::string>& args) {
  return testing::runProgram(args, (dir / "stdout.txt").string());
}

std::map<std::string, std::string> ensembleFiles(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(root / "ensemble"))
    files[e.path().filename().string()] = testing::slurp(e.path());
  return files;
}

TEST(Replicas, EachIsTheRunAloneAndMergeGivesTheSameFiles) {
  testing::TempDir dir;
  const fs::path ens = dir.path() / "ens";
  const Ran r = program(dir.path(), smallBox({"--replicas", "3", "--jobs", "2", "--seed", "11",
                                              "--root", ens.string()}));
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("replica 2 of 3 (seed 12) finished"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("3 of 3 replicas done"), std::string::npos) << r.out;

  // Replica 3 is the run with seed 13 alone, file for file (its report aside).
  const fs::path alone = dir.path() / "alone";
  ASSERT_EQ(program(dir.path(), smallBox({"--seed", "13", "--root", alone.string()})).status, 0);
  auto replica = testing::filesBelow(ens / "replica-003").files;
  auto single = testing::filesBelow(alone).files;
  EXPECT_EQ(replica.erase("report.txt"), 1u);
  // The root lock holds the process number.
  replica.erase("MC/mcgrain.lock");
  single.erase("MC/mcgrain.lock");
  replica["run.params"] = testing::comparableRecord(replica["run.params"]);
  single["run.params"] = testing::comparableRecord(single["run.params"]);
  EXPECT_EQ(replica, single);

  const auto files = ensembleFiles(ens);
  for (const char* name : {"growth.csv", "exponent.csv", "distributions.csv"})
    EXPECT_TRUE(files.count(name)) << name;
  EXPECT_EQ(std::count(files.at("growth.csv").begin(), files.at("growth.csv").end(), '\n'), 1 + 6);

  // The same folders merged elsewhere: the same files, the picture included when drawn.
  const fs::path out = dir.path() / "merged";
  const Ran m = program(dir.path(), {"--merge", (ens / "replica-001").string(), (ens / "replica-002").string(),
                                     (ens / "replica-003").string(), "--root", out.string()});
  ASSERT_EQ(m.status, 0) << m.err;
  EXPECT_EQ(ensembleFiles(out), files);
}

// The replicas' parent on a stop signal: it passes the signal on, waits for its replicas
// to end after their step and reports as a single run does, whatever stop signal it is.
class ReplicasStopSignal : public ::testing::TestWithParam<int> {};

TEST_P(ReplicasStopSignal, StopsTheReplicasAndReports) {
  const int sig = GetParam();
  testing::TempDir dir;
  const fs::path ens = dir.path() / "ens";
  const std::string out = (dir.path() / "stdout.txt").string();
  const pid_t pid = testing::startProgram(
      smallBox({"--set", "NITER=100000000", "--replicas", "2", "--jobs", "2", "--seed", "3", "--root",
                ens.string()}),
      out);
  ASSERT_GT(pid, 0);
  // Both replicas under way: each has written a mean grain size line.
  for (int i = 0; i < 1000; ++i) {
    if (!testing::slurp(ens / "replica-001" / "MC" / "size" / "mgsize.dat").empty() &&
        !testing::slurp(ens / "replica-002" / "MC" / "size" / "mgsize.dat").empty())
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, sig);
  const int status = testing::waitStatus(pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the parent died by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
  const std::string err = testing::slurp(out + ".err");
  EXPECT_NE(err.find("mcgrain: the replicas were stopped by SIG" + std::string(sigabbrev_np(sig))),
            std::string::npos)
      << err;
  for (const char* replica : {"replica-001", "replica-002"}) {
    const std::string report = testing::slurp(ens / replica / "report.txt");
    EXPECT_NE(report.find("every file is complete"), std::string::npos) << replica << ": " << report;
    const std::string sizes = testing::slurp(ens / replica / "MC" / "size" / "mgsize.dat");
    ASSERT_FALSE(sizes.empty()) << replica;
    EXPECT_EQ(sizes.back(), '\n') << replica;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, ReplicasStopSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGPIPE),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(Replicas, AFailedReplicaLeavesTheOthers) {
  testing::TempDir dir;
  const fs::path ens = dir.path() / "ens";
  fs::create_directories(ens);
  testing::spit(ens / "replica-002", "a file where the folder of replica 2 would go\n");
  const Ran r = program(dir.path(), smallBox({"--replicas", "3", "--seed", "5", "--root", ens.string()}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("replica 2 of 3 (seed 6) failed: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("3 of 3 replicas done (1 failed)"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("1 of 3 replicas failed"), std::string::npos) << r.err;
  // The two that ran are merged.
  const std::string exponent = testing::slurp(ens / "ensemble" / "exponent.csv");
  EXPECT_NE(exponent.find("\nreplica-001,5,"), std::string::npos) << exponent;
  EXPECT_NE(exponent.find("\nreplica-003,7,"), std::string::npos) << exponent;
  EXPECT_EQ(exponent.find("replica-002"), std::string::npos) << exponent;
}

TEST(Replicas, MergeRefusesWithoutWriting) {
  testing::TempDir dir;
  const fs::path a = dir.path() / "a", b = dir.path() / "b", c = dir.path() / "c";
  ASSERT_EQ(program(dir.path(), smallBox({"--seed", "1", "--root", a.string()})).status, 0);
  ASSERT_EQ(program(dir.path(), smallBox({"--seed", "2", "--root", b.string()})).status, 0);
  ASSERT_EQ(program(dir.path(), smallBox({"--seed", "3", "--root", c.string(), "--set", "NQ=24"})).status, 0);
  // Parallel replicas: the thread count is no parameter, engine and boundary are.
  const fs::path p = dir.path() / "p", q = dir.path() / "q", t = dir.path() / "t";
  ASSERT_EQ(program(dir.path(), smallBox({"--seed", "4", "--root", p.string(), "--engine", "parallel"})).status, 0);
  ASSERT_EQ(program(dir.path(), smallBox({"--seed", "5", "--root", q.string(), "--engine", "parallel",
                                          "--periodic"})).status, 0);
  ASSERT_EQ(program(dir.path(), smallBox({"--seed", "6", "--root", t.string(), "--engine", "parallel",
                                          "--threads", "3"})).status, 0);
  EXPECT_EQ(program(dir.path(), {"--merge", p.string(), t.string(), "--root", (dir.path() / "pt").string()}).status, 0);
  const fs::path half = dir.path() / "half";
  fs::copy(b, half, fs::copy_options::recursive);
  {  // the last output step's block of the distribution file cut off
    std::string text = testing::slurp(half / "MC" / "topol" / "Gsdist.dat");
    text.resize(text.rfind(" Iteration #"));
    testing::spit(half / "MC" / "topol" / "Gsdist.dat", text);
  }
  const fs::path twin = dir.path() / "twin";
  fs::copy(b, twin, fs::copy_options::recursive);
  const fs::path noSteps = dir.path() / "nosteps";
  fs::copy(b, noSteps, fs::copy_options::recursive);
  fs::remove(noSteps / "successes.csv");
  struct Case {
    std::vector<fs::path> dirs;
    std::string message;
  };
  const Case cases[] = {
      {{a, dir.path()}, dir.path().string() + ": not a replica folder: it has no run.params"},
      {{a, b, c}, "the replicas " + a.string() + " and " + c.string() + " differ in NQ: \"48\" against \"24\""},
      {{a, p}, "the replicas " + a.string() + " and " + p.string() + " differ in engine: \"exact\" against \"parallel\""},
      {{p, q}, "the replicas " + p.string() + " and " + q.string() +
                   " differ in boundary: \"clamped\" against \"periodic\""},
      {{a, half}, half.string() + ": the grain size distribution file c:\\MC\\topol\\Gsdist.dat has 2 of "
                                  "the 3 output steps"},
      {{noSteps, a}, noSteps.string() + ": successes.csv is missing"},
      {{a, b, a}, "the replica " + a.string() + " is given twice (also as " + a.string() + ")"},
      {{b, twin}, "the replicas " + b.string() + " and " + twin.string() + " are runs of the same seed 2"},
  };
  const fs::path out = dir.path() / "out";
  for (const Case& k : cases) {
    std::vector<std::string> args{"--merge"};
    for (const auto& d : k.dirs) args.push_back(d.string());
    args.insert(args.end(), {"--root", out.string()});
    const Ran r = program(dir.path(), args);
    EXPECT_EQ(r.status, 1) << k.message;
    EXPECT_EQ(r.err, "mcgrain: " + k.message + "\n");
    EXPECT_FALSE(fs::exists(out / "ensemble")) << k.message;
  }
  // A place for the folder that cannot hold one: the message, and the file left alone.
  const fs::path blocked = dir.path() / "blocked";
  fs::create_directories(blocked);
  testing::spit(blocked / "ensemble", "not a folder\n");
  const Ran f = program(dir.path(), {"--merge", a.string(), b.string(), "--root", blocked.string()});
  EXPECT_EQ(f.status, 1);
  EXPECT_NE(f.err.find("mcgrain: cannot make the folder " + (blocked / "ensemble").string() + ": "), std::string::npos) << f.err;
  EXPECT_EQ(testing::slurp(blocked / "ensemble"), "not a folder\n");

  // A root held by a run (or by another merge) is refused before anything is written
  // there, and the merge goes ahead once the root is free.
  {
    const fs::path busy = dir.path() / "busy";
    fs::create_directories(busy);
    std::string error;
    auto held = std::make_optional(RootLock::acquire(PathMapper(busy), error));
    ASSERT_TRUE(*held) << error;
    const Ran r = program(dir.path(), {"--merge", a.string(), b.string(), "--root", busy.string()});
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("mcgrain: the root folder " + busy.string() + " is in use by another run"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(busy / "ensemble"));
    held.reset();
    EXPECT_EQ(program(dir.path(), {"--merge", a.string(), b.string(), "--root", busy.string()}).status, 0);
    EXPECT_TRUE(fs::exists(busy / "ensemble" / "growth.csv"));
  }

  // A window past the steps is refused the same way.
  const Ran w = program(dir.path(), {"--merge", a.string(), b.string(), "--fit-steps", "2:9", "--root", out.string()});
  EXPECT_EQ(w.status, 1);
  EXPECT_EQ(w.err, "mcgrain: the fit window 2:9 does not lie within the steps 1..6 of the replicas\n");
  EXPECT_FALSE(fs::exists(out / "ensemble"));
}

// A replica root records its replicas: merging the root refuses when one is missing,
// naming it; --complete-only merges the complete ones and names those left out. Under
// a German locale the merge's numbers keep the C form.
TEST(Replicas, MergeOfAReplicaRoot) {
  testing::TempDir dir;
  const fs::path ens = dir.path() / "ens";
  ASSERT_EQ(program(dir.path(), smallBox({"--replicas", "3", "--seed", "21", "--root", ens.string()})).status, 0);
  EXPECT_EQ(testing::slurp(ens / "replicas.txt"),
            "# mcgrain replica root: its replica folders, one a line\nreplica-001\nreplica-002\nreplica-003\n");
  const std::string whole = testing::slurp(ens / "ensemble" / "exponent.csv");
  // The root stands for its replicas, and is where the ensemble goes without --root.
  Ran r = program(dir.path(), {"--merge", ens.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("ensemble of 3 replicas in " + (ens / "ensemble").string() + ": n = ", 0), 0u) << r.out;
  EXPECT_EQ(testing::slurp(ens / "ensemble" / "exponent.csv"), whole);

  fs::rename(ens / "replica-002", dir.path() / "away");
  {  // replica 3 cut short: its last output step's distribution block gone
    const fs::path gs = ens / "replica-003" / "MC" / "topol" / "Gsdist.dat";
    std::string text = testing::slurp(gs);
    text.resize(text.rfind(" Iteration #"));
    testing::spit(gs, text);
  }
  r = program(dir.path(), {"--merge", ens.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mcgrain: " + ens.string() +
                       ": 1 of the 3 replicas it records is missing: replica-002 (--merge --complete-only "
                       "merges the others)\n");
  EXPECT_EQ(testing::slurp(ens / "ensemble" / "exponent.csv"), whole) << "nothing written";

  const fs::path out = dir.path() / "out";
  r = program(dir.path(), {"--merge", "--complete-only", "--root", out.string(), "--", ens.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // (Qt may add a line of its own after them when it draws the picture.)
  EXPECT_EQ(r.err.rfind("mcgrain: left out " + (ens / "replica-002").string() + ": missing\n" +
                            "mcgrain: left out " + (ens / "replica-003").string() +
                            ": the grain size distribution file c:\\MC\\topol\\Gsdist.dat has 2 of the 3 "
                            "output steps\n",
                        0),
            0u)
      << r.err;
  EXPECT_EQ(r.out.rfind("ensemble of 1 replicas (2 left out) in " + (out / "ensemble").string(), 0), 0u) << r.out;
  const std::string exponent = testing::slurp(out / "ensemble" / "exponent.csv");
  EXPECT_NE(exponent.find("\nreplica-001,21,"), std::string::npos) << exponent;
  EXPECT_EQ(exponent.find("replica-00"), exponent.rfind("replica-00")) << exponent;

  // The caption under a locale that writes decimal commas, where one can be made.
  const fs::path locales = dir.path() / "locales";
  const std::string make = "localedef -i de_DE -f UTF-8 " + (locales / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
  fs::create_directories(locales);
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "no German locale can be made here";
  setenv("LOCPATH", locales.c_str(), 1);
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  const Ran german = program(dir.path(), {"--merge", (ens / "replica-001").string(), (dir.path() / "away").string(),
                                          "--root", (dir.path() / "de").string()});
  unsetenv("LC_ALL");
  unsetenv("LOCPATH");
  const Ran plain = program(dir.path(), {"--merge", (ens / "replica-001").string(), (dir.path() / "away").string(),
                                         "--root", (dir.path() / "c").string()});
  ASSERT_EQ(german.status, 0) << german.err;
  EXPECT_EQ(german.out.substr(german.out.find(": n = ")), plain.out.substr(plain.out.find(": n = ")));
  EXPECT_NE(german.out.find(": n = 0."), std::string::npos) << german.out;
  for (const char* name : {"growth.csv", "exponent.csv", "distributions.csv"})
    EXPECT_EQ(testing::slurp(dir.path() / "de" / "ensemble" / name), testing::slurp(dir.path() / "c" / "ensemble" / name))
        << name;
}

// Without --seed the seeds come from the clock, consecutive and each recorded; a record
// the run would refuse is refused before any replica starts, and nothing is made.
TEST(Replicas, ClockSeedsRecordedAndRefusalsBeforeStarting) {
  testing::TempDir dir;
  const fs::path ens = dir.path() / "ens";
  const Ran r = program(dir.path(), smallBox({"--replicas", "2", "--root", ens.string()}));
  ASSERT_EQ(r.status, 0) << r.err;
  uint32_t seeds[2];
  for (int i = 0; i < 2; ++i) {
    const std::string params = testing::slurp(ens / ("replica-00" + std::to_string(i + 1)) / "run.params");
    const auto at = params.find("\nSEED=");
    ASSERT_NE(at, std::string::npos) << params;
    seeds[i] = static_cast<uint32_t>(std::stoul(params.substr(at + 6)));
  }
  EXPECT_EQ(seeds[1], seeds[0] + 1);
  EXPECT_NE(testing::slurp(ens / "ensemble" / "exponent.csv").find("\nreplica-002," + std::to_string(seeds[1]) + ","),
            std::string::npos);

  const fs::path bad = dir.path() / "bad";
  const Ran b = program(dir.path(), smallBox({"--replicas", "2", "--set", "NX=500", "--root", bad.string()}));
  EXPECT_EQ(b.status, 3);
  EXPECT_EQ(std::count(b.err.begin(), b.err.end(), '\n'), 1) << b.err;
  EXPECT_NE(b.err.find("NX"), std::string::npos) << b.err;
  EXPECT_FALSE(fs::exists(bad));

  // An ensemble holds its root: a second one there is refused before it starts any.
  std::string error;
  const auto held = RootLock::acquire(PathMapper(ens), error);
  ASSERT_TRUE(held) << error;
  const Ran again = program(dir.path(), smallBox({"--replicas", "2", "--root", ens.string()}));
  EXPECT_EQ(again.status, 4);
  EXPECT_NE(again.err.find("is in use by another run"), std::string::npos) << again.err;
}

// The 3-D grain tables of the replicas, in the layout the grain analysis writes, are
// merged under their own headers; a missing distribution file is named.
TEST(Replicas, MergeTakesTheGrainTables) {
  testing::TempDir dir;
  const fs::path a = dir.path() / "a", b = dir.path() / "b";
  ASSERT_EQ(program(dir.path(), smallBox({"--seed", "1", "--root", a.string()})).status, 0);
  ASSERT_EQ(program(dir.path(), smallBox({"--seed", "2", "--root", b.string()})).status, 0);
  int k = 0;
  for (const fs::path& d : {a, b}) {
    fs::create_directories(d / "MC" / "grains");
    std::string summary = "step,grains,mean_faces\n";
    for (int step : {2, 4, 6}) {
      summary += std::to_string(step) + "," + std::to_string(100 / step + 2 * k) + ",13.5\n";
      char name[40];
      std::snprintf(name, sizeof name, "distributions_%04d.csv", step);
      testing::spit(d / "MC" / "grains" / name,
                    "distribution,class_low,class_high,count,frequency,hillert\nradius,0.1,0.2," +
                        std::to_string(k) + ",0.5,0.125\nfaces,60,,3,0.25,\n");
    }
    testing::spit(d / "MC" / "grains" / "summary.csv", summary);
    ++k;
  }
  const fs::path out = dir.path() / "out";
  const Ran r = program(dir.path(), {"--merge", a.string(), b.string(), "--root", out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testing::slurp(out / "ensemble" / "grains_summary.csv"),
            "step,replicas,grains_mean,grains_se,mean_faces_mean,mean_faces_se\n"
            "2,2,51,1,13.5,0\n4,2,26,1,13.5,0\n6,2,17,1,13.5,0\n");
  const std::string dist = testing::slurp(out / "ensemble" / "grains_distributions.csv");
  EXPECT_EQ(dist.substr(0, dist.find('\n', dist.find('\n') + 1) + 1),
            "step,distribution,class_low,class_high,replicas,count_mean,count_se,frequency_mean,"
            "frequency_se,hillert_mean,hillert_se\n"
            "2,radius,0.1,0.2,2,0.5,0.5,0.5,0,0.125,0\n");
  EXPECT_NE(dist.find("\n6,faces,60,,2,3,0,0.25,0,,\n"), std::string::npos) << dist;

  // Merged again into the same place from replicas without grain tables: the tables of
  // the earlier merge go, as they no longer belong to the others.
  const fs::path a2 = dir.path() / "a2", b2 = dir.path() / "b2";
  fs::copy(a, a2, fs::copy_options::recursive);
  fs::copy(b, b2, fs::copy_options::recursive);
  fs::remove_all(a2 / "MC" / "grains");
  fs::remove_all(b2 / "MC" / "grains");
  ASSERT_EQ(program(dir.path(), {"--merge", a2.string(), b2.string(), "--root", out.string()}).status, 0);
  EXPECT_TRUE(fs::exists(out / "ensemble" / "growth.csv"));
  EXPECT_FALSE(fs::exists(out / "ensemble" / "grains_summary.csv"));
  EXPECT_FALSE(fs::exists(out / "ensemble" / "grains_distributions.csv"));

  fs::remove(b / "MC" / "grains" / "distributions_0004.csv");
  fs::remove_all(out);
  const Ran m = program(dir.path(), {"--merge", a.string(), b.string(), "--root", out.string()});
  EXPECT_EQ(m.status, 1);
  EXPECT_EQ(m.err, "mcgrain: " + b.string() + ": MC/grains/distributions_0004.csv is missing\n");
  EXPECT_FALSE(fs::exists(out / "ensemble"));
}

}  // namespace
}  // namespace mc
