// The cost of one iteration of Convbench's timed loop (the program's own code, linked from
// the same library) against the floor of floor_loop.c, measured in the same run.
#include <windows.h>

#include <cstdio>

#include "benchkit/benchkit.h"
#include "floor_loop.h"
#include "timed_loop.h"

int main() {
  const unsigned kIterations = 20000000;
  const unsigned kRounds = 15;
  // Interleaved rounds, the best of each, so that both see the same machine.
  double loopNs = 1e300, floorNs = 1e300;
  for (unsigned round = 0; round < kRounds; ++round) {
    double f = benchkit::NanosPerIteration(1, 1, [&](unsigned) { FloorLoop(1, 1, kIterations); }) / kIterations;
    double l = benchkit::NanosPerIteration(1, 1, [&](unsigned) { RunTestLoop(1, 1, kIterations); }) / kIterations;
    if (l < loopNs) loopNs = l;
    if (f < floorNs) floorNs = f;
  }
  benchkit::KeepAlive(TestResults[kIterations % TEST_RESULT_COUNT]);
  benchkit::KeepAlive(FloorResults[kIterations % TEST_RESULT_COUNT]);

  std::printf("%u iterations per round, best of %u rounds\n", kIterations, kRounds);
  benchkit::Report("Convbench timed loop, per iteration (RunTestLoop)", loopNs);
  benchkit::Report("floor: call of a 3-argument stdcall routine and a store", floorNs);
  benchkit::ReportRatio("timed loop / floor", loopNs / floorNs, 1.1);
  std::printf("one timed test of 100000000 iterations: about %.2f s\n", loopNs * 1e8 / 1e9);
  return 0;
}
