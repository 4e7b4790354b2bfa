// The cost of one iteration of Convbench's timed loop (the program's own code, linked from
// the same library) against the floor: a loop of the same shape, built with the same flags,
// that calls a never-inlined callee-cleans routine of three arguments and stores its result.
#include <windows.h>

#include <cstdio>

#include "benchkit/benchkit.h"
#include "timed_loop.h"

extern "C" {
int FloorResults[kTestResultCount];
}

// The empty asm keeps the routine from being treated as free of side effects, so that every
// call stays in the loop.
extern "C" __attribute__((noinline)) int __stdcall FloorCallee(int kind, int testNumber, unsigned iterations) {
  asm volatile("");
  return (int)(iterations + (unsigned)(kind * testNumber));
}

extern "C" __attribute__((noinline)) void __stdcall FloorLoop(int kind, int testNumber, unsigned iterations) {
  for (unsigned i = 0; i < iterations; ++i)
    FloorResults[i % kTestResultCount] = FloorCallee(kind, testNumber, iterations);
}

int main() {
  const unsigned kIterations = 20000000;
  const unsigned kRounds = 7;
  // Interleaved rounds, the best of each, so that both see the same machine.
  double loopNs = 1e300, floorNs = 1e300;
  for (unsigned round = 0; round < kRounds; ++round) {
    double l = benchkit::NanosPerIteration(1, 1, [&](unsigned) { RunTestLoop(1, 1, kIterations); }) / kIterations;
    double f = benchkit::NanosPerIteration(1, 1, [&](unsigned) { FloorLoop(1, 1, kIterations); }) / kIterations;
    if (l < loopNs) loopNs = l;
    if (f < floorNs) floorNs = f;
  }
  benchkit::KeepAlive(TestResults[kIterations % kTestResultCount]);
  benchkit::KeepAlive(FloorResults[kIterations % kTestResultCount]);

  std::printf("%u iterations per round, best of %u rounds\n", kIterations, kRounds);
  benchkit::Report("Convbench timed loop, per iteration (RunTestLoop)", loopNs);
  benchkit::Report("floor: call of a 3-argument stdcall routine and a store", floorNs);
  benchkit::ReportRatio("timed loop / floor", loopNs / floorNs, 1.1);
  std::printf("one timed test of 100000000 iterations: about %.2f s\n", loopNs * 1e8 / 1e9);
  return 0;
}
