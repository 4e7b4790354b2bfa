// The benchmark harness: bodies timed in the same passes, every body once per pass and the
// order turning from pass to pass (the machine's speed drifts), and every figure a median over
// the passes of a ratio or a difference taken within one pass, with the lowest and highest pass
// beside it. Judge prints a ratio for the reader and for tools/bench-report.sh from one number.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <utility>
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

inline LARGE_INTEGER Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now;
}

inline double NanosSince(const LARGE_INTEGER& start) { return Seconds(Now().QuadPart - start.QuadPart) * 1e9; }

// Nanoseconds per iteration of one call of loop(), which runs `iterations` iterations itself.
template <typename Loop>
double NanosPerIteration(unsigned iterations, Loop&& loop) {
  LARGE_INTEGER start = Now();
  loop();
  return NanosSince(start) / iterations;
}

// Keeps the optimiser from dropping a value the benchmark computes.
template <typename T>
inline void KeepAlive(const T& value) {
  asm volatile("" : : "g"(value) : "memory");
}

// A figure over the passes: the median, and the lowest and highest pass. A ratio of one body
// to others also keeps the measured body's own median time, so that runs of the same program
// on two builds can be compared by the measured code's time alone, whatever each build made of
// the code it is compared with (0: not a ratio of bodies).
struct Spread {
  double median = 0, low = 0, high = 0;
  double measuredNs = 0;
};

inline Spread SpreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

// What a judged ratio is taken against. Against a floor (code that does less than the
// measured code) a ratio of 1 or less means the floor no longer does less: the report marks
// such a row invalid. The same work done the plainest way may be as fast as the measured code.
// An anchor is what a caller would use instead of the measured code.
enum class Against { kFloor, kSameWork, kAnchor, kOther };

inline const char* NameOf(Against against) {
  switch (against) {
    case Against::kFloor: return "floor";
    case Against::kSameWork: return "same";
    case Against::kAnchor: return "anchor";
    default: return "-";
  }
}

// ---- The report's lines ---------------------------------------------------------------------
// tools/bench-report.sh gathers these lines from every benchmark's output into one table, a
// JSON file and the plots. Fields are tab-separated; names must hold no tab.

// The median as printed, which every verdict is taken from.
inline double Printed(double value) {
  char sz[32];
  std::snprintf(sz, sizeof sz, "%.3f", value);
  return std::atof(sz);
}

// One judged measure: its median ratio, the spread of the passes, the goal (<= 0: none), the
// verdict of the median as printed, what the ratio is taken against and, when known (> 0), the
// measured code's median nanoseconds, a ninth field.
inline void Result(const char* measure, double ratioMedian, double ratioLow, double ratioHigh, double goal,
                   Against against, double measuredNs = 0) {
  char szGoal[32] = "-";
  if (goal > 0) std::snprintf(szGoal, sizeof szGoal, "%.3f", goal);
  const char* verdict = goal <= 0 ? "no goal" : Printed(ratioMedian) <= std::atof(szGoal) ? "met" : "not met";
  std::printf("RESULT\t%s\t%.3f\t%.3f\t%.3f\t%s\t%s\t%s", measure, ratioMedian, ratioLow, ratioHigh, szGoal,
              verdict, NameOf(against));
  if (measuredNs > 0) std::printf("\t%.5g", measuredNs);
  std::printf("\n");
}

// One point of a scaling curve: curve and series name the plot and its line.
inline void Point(const char* curve, const char* series, double x, double y) {
  std::printf("POINT\t%s\t%s\t%.10g\t%.6g\n", curve, series, x, y);
}

// ---- The readable lines ---------------------------------------------------------------------

inline void PrintNanos(const char* what, const Spread& ns) {
  std::printf("%-66s %10.1f ns  (%.1f .. %.1f)\n", what, ns.median, ns.low, ns.high);
}

// A ratio for the reader (`what`) and for the report (`measure`), both judged by the median
// as printed.
inline void Judge(const char* what, const char* measure, const Spread& ratio, double goal, Against against) {
  double median = Printed(ratio.median);
  std::printf("%-66s %10.3f     (%.3f .. %.3f)", what, median, ratio.low, ratio.high);
  if (against == Against::kFloor && median <= 1.0)
    std::printf("  INVALID: the floor is not faster");
  else if (goal > 0)
    std::printf("  goal <= %.2f: %s", goal, median <= Printed(goal) ? "met" : "NOT met");
  std::printf("\n");
  Result(measure, median, ratio.low, ratio.high, goal, against, ratio.measuredNs);
}

// ---- Passes ---------------------------------------------------------------------------------
// Bodies are added, then Run times them: in each pass every body gives one sample (the best of
// `rounds` tries), the pass starting at the next body and going the other way every second
// pass. A body is timed by the harness (Add: `iterations` calls of body(i), no call between
// them but the body's) or times itself (AddTimed: it returns the nanoseconds of one sample, so
// that it can prepare and clean up outside its timing).
class Passes {
 public:
  using Sample = std::function<double()>;

  size_t AddTimed(Sample sample) {
    m_bodies.push_back({std::move(sample), {}});
    return m_bodies.size() - 1;
  }

  template <typename Body>
  size_t Add(unsigned iterations, Body body) {
    return AddTimed([iterations, body]() mutable {
      return NanosPerIteration(iterations, [&] {
        for (unsigned i = 0; i < iterations; ++i) body(i);
      });
    });
  }

  void Run(unsigned cPasses, unsigned cRounds = 1) {
    const size_t n = m_bodies.size();
    for (unsigned pass = 0; pass < cPasses; ++pass) {
      for (size_t k = 0; k < n; ++k) {
        Timed& t = m_bodies[(pass + (pass % 2 == 0 ? k : n - k)) % n];
        double best = t.sample();
        for (unsigned r = 1; r < cRounds; ++r) best = std::min(best, t.sample());
        t.nsByPass.push_back(best);
      }
    }
  }

  size_t PassCount() const { return m_bodies.empty() ? 0 : m_bodies[0].nsByPass.size(); }
  // The nanoseconds of body i in each pass.
  const std::vector<double>& Nanos(size_t i) const { return m_bodies[i].nsByPass; }
  Spread Ns(size_t i) const { return SpreadOf(Nanos(i)); }
  double MedianNs(size_t i) const { return Ns(i).median; }

  // f(pass) over the passes.
  template <typename F>
  Spread Over(F&& f) const {
    std::vector<double> values;
    for (size_t pass = 0; pass < PassCount(); ++pass) values.push_back(f(pass));
    return SpreadOf(values);
  }

  Spread Ratio(size_t measured, size_t floor) const {
    Spread ratio = Over([&](size_t p) { return Nanos(measured)[p] / Nanos(floor)[p]; });
    ratio.measuredNs = MedianNs(measured);
    return ratio;
  }

  // The measured body against the fastest of the others in the same pass.
  Spread RatioToBest(size_t measured, std::initializer_list<size_t> others) const {
    std::vector<size_t> rivals(others);
    Spread ratio = Over([&](size_t p) {
      double best = Nanos(rivals[0])[p];
      for (size_t i : rivals) best = std::min(best, Nanos(i)[p]);
      return Nanos(measured)[p] / best;
    });
    ratio.measuredNs = MedianNs(measured);
    return ratio;
  }

 private:
  struct Timed {
    Sample sample;
    std::vector<double> nsByPass;
  };
  std::vector<Timed> m_bodies;
};

}  // namespace benchkit
