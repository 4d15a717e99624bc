// The watch over the stop signals, made before a run's inputs are opened: a signal taken
// then is kept and stops the run as soon as it is attached; one taken while it is
// attached stops it at once; a detached run is no longer touched.
#include "app/signalwatch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace mc {
namespace {

// Waits until `done` holds, for at most ten seconds.
template <class F>
bool eventually(F done) {
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

TEST(SignalWatch, KeepsASignalTakenBeforeTheRunAndStopsItWhenAttached) {
  SignalWatch watch;
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);  // held back, taken by the watcher
  ASSERT_TRUE(eventually([&] { return watch.signal() != 0; }));
  EXPECT_EQ(watch.signal(), SIGTERM);
  std::atomic<bool> stop{false};
  watch.attach(&stop);
  EXPECT_TRUE(stop.load());
  watch.attach(nullptr);
}

TEST(SignalWatch, StopsAnAttachedRunAndKeepsTheFirstSignal) {
  SignalWatch watch;
  std::atomic<bool> stop{false};
  watch.attach(&stop);
  EXPECT_FALSE(stop.load());
  ASSERT_EQ(kill(getpid(), SIGHUP), 0);
  EXPECT_TRUE(eventually([&] { return stop.load(); }));
  watch.attach(nullptr);
  stop = false;
  ASSERT_EQ(kill(getpid(), SIGINT), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(watch.signal(), SIGHUP);
  EXPECT_FALSE(stop.load()) << "a detached run was stopped";
}

}  // namespace
}  // namespace mc
