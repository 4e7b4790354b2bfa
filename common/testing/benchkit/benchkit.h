// A small benchmark harness: times a body over many iterations with the performance counter
// and keeps the best of several rounds, so that two bodies measured in the same run can be
// compared by their ratio.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

// ---- The report's lines ---------------------------------------------------------------------
// tools/bench-report.sh gathers these lines from every benchmark's output into one table, a
// JSON file and the plots. Fields are tab-separated; names must hold no tab.

// One judged measure: its median ratio, the spread of the passes, and whether the median is
// within the goal (goal <= 0: none). The verdict is that of the figures as printed.
inline void Result(const char* measure, double ratioMedian, double ratioLow, double ratioHigh,
                   double goal) {
  char szGoal[32] = "-", szMedian[32];
  if (goal > 0) std::snprintf(szGoal, sizeof szGoal, "%.3f", goal);
  std::snprintf(szMedian, sizeof szMedian, "%.3f", ratioMedian);
  const char* verdict = goal <= 0 ? "no goal" : std::atof(szMedian) <= std::atof(szGoal) ? "met" : "not met";
  std::printf("RESULT\t%s\t%s\t%.3f\t%.3f\t%s\t%s\n", measure, szMedian, ratioLow, ratioHigh,
              szGoal, verdict);
}

inline void Result(const char* measure, const Comparison& c, double goal) {
  Result(measure, c.ratioMedian, c.ratioLow, c.ratioHigh, goal);
}

// One point of a scaling curve: curve and series name the plot and its line.
inline void Point(const char* curve, const char* series, double x, double y) {
  std::printf("POINT\t%s\t%s\t%.10g\t%.6g\n", curve, series, x, y);
}

// ---- Several bodies in the same passes ------------------------------------------------------
// Each pass times every body once, starting with a different one in each pass, so that all
// see the same machine. A body runs `iterations` iterations of its own loop per call.
struct Passes {
  std::vector<std::vector<double>> ns;  // ns[body][pass]: nanoseconds per iteration

  static double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  }
  double MedianNs(size_t body) const { return Median(ns[body]); }
  double BestNs(size_t body) const { return *std::min_element(ns[body].begin(), ns[body].end()); }
  // Pass-by-pass ratios of one body to another.
  Comparison Ratio(size_t measured, size_t floor) const {
    Comparison c;
    std::vector<double> ratios;
    for (size_t p = 0; p < ns[measured].size(); ++p) ratios.push_back(ns[measured][p] / ns[floor][p]);
    std::sort(ratios.begin(), ratios.end());
    c.nsMeasured = BestNs(measured);
    c.nsFloor = BestNs(floor);
    c.ratioMedian = ratios[ratios.size() / 2];
    c.ratioLow = ratios.front();
    c.ratioHigh = ratios.back();
    return c;
  }
};

inline Passes Interleave(unsigned passes, unsigned iterations,
                         const std::vector<std::function<void()>>& bodies) {
  Passes result;
  result.ns.assign(bodies.size(), std::vector<double>(passes));
  for (unsigned pass = 0; pass < passes; ++pass) {
    for (size_t k = 0; k < bodies.size(); ++k) {
      size_t body = (pass + k) % bodies.size();
      LARGE_INTEGER start, stop;
      QueryPerformanceCounter(&start);
      bodies[body]();
      QueryPerformanceCounter(&stop);
      result.ns[body][pass] = Seconds(stop.QuadPart - start.QuadPart) * 1e9 / iterations;
    }
  }
  return result;
}

}  // namespace benchkit
