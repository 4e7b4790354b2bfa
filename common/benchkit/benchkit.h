// A small benchmark harness: times a body over many iterations with the performance counter
// and keeps the best of several rounds, so that two bodies measured in the same run can be
// compared by their ratio.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace benchkit {

inline double Seconds(LONGLONG ticks) {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  return (double)ticks / (double)frequency.QuadPart;
}

// Nanoseconds per iteration of body(i), the best of `rounds` rounds of `iterations` each.
template <typename Body>
double NanosPerIteration(unsigned iterations, unsigned rounds, Body&& body) {
  double best = 1e300;
  for (unsigned r = 0; r < rounds; ++r) {
    LARGE_INTEGER start, stop;
    QueryPerformanceCounter(&start);
    for (unsigned i = 0; i < iterations; ++i) body(i);
    QueryPerformanceCounter(&stop);
    double ns = Seconds(stop.QuadPart - start.QuadPart) * 1e9 / iterations;
    if (ns < best) best = ns;
  }
  return best;
}

// A comparison of two bodies on a machine whose speed drifts: they are timed back to back in
// each pass, alternating which goes first, and each pass gives the ratio measured / floor.
struct Comparison {
  double nsMeasured = 1e300;  // best over the passes
  double nsFloor = 1e300;     // best over the passes
  double ratioMedian = 0;     // the median of the passes' ratios: the figure to judge by
  double ratioLow = 0, ratioHigh = 0;
};

template <typename Measured, typename Floor>
Comparison Compare(unsigned iterations, unsigned rounds, unsigned passes, Measured&& measured,
                   Floor&& floor) {
  Comparison result;
  std::vector<double> ratios;
  for (unsigned pass = 0; pass < passes; ++pass) {
    double nsM, nsF;
    if (pass % 2 == 0) {
      nsF = NanosPerIteration(iterations, rounds, floor);
      nsM = NanosPerIteration(iterations, rounds, measured);
    } else {
      nsM = NanosPerIteration(iterations, rounds, measured);
      nsF = NanosPerIteration(iterations, rounds, floor);
    }
    ratios.push_back(nsM / nsF);
    result.nsMeasured = std::min(result.nsMeasured, nsM);
    result.nsFloor = std::min(result.nsFloor, nsF);
  }
  std::sort(ratios.begin(), ratios.end());
  result.ratioMedian = ratios[ratios.size() / 2];
  result.ratioLow = ratios.front();
  result.ratioHigh = ratios.back();
  return result;
}

// Keeps the optimiser from dropping a value the benchmark computes.
template <typename T>
inline void KeepAlive(const T& value) {
  asm volatile("" : : "g"(value) : "memory");
}

inline void Report(const char* what, double nanos) { std::printf("%-60s %10.2f ns\n", what, nanos); }

inline void ReportRatio(const char* what, double ratio, double goal);

// The median ratio against its goal, with the range of the passes beside it.
inline void ReportComparison(const char* what, const Comparison& c, double goal) {
  std::printf("%-60s %10.3f .. %.3f\n", "  range over passes", c.ratioLow, c.ratioHigh);
  ReportRatio(what, c.ratioMedian, goal);
}

inline void ReportRatio(const char* what, double ratio, double goal) {
  std::printf("%-60s %10.3f  (goal <= %.2f: %s)\n", what, ratio, goal, ratio <= goal ? "met" : "NOT met");
}

}  // namespace benchkit
