// A small benchmark harness: times a body over many iterations with the performance counter
// and keeps the best of several rounds, so that two bodies measured in the same run can be
// compared by their ratio.
#pragma once

#include <windows.h>

#include <cstdio>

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

// Keeps the optimiser from dropping a value the benchmark computes.
template <typename T>
inline void KeepAlive(const T& value) {
  asm volatile("" : : "g"(value) : "memory");
}

inline void Report(const char* what, double nanos) { std::printf("%-60s %10.2f ns\n", what, nanos); }

inline void ReportRatio(const char* what, double ratio, double goal) {
  std::printf("%-60s %10.3f  (goal <= %.2f: %s)\n", what, ratio, goal, ratio <= goal ? "met" : "NOT met");
}

}  // namespace benchkit
