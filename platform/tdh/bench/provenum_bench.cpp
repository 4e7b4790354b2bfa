// Provenum's run time against the number of registered providers: the shipped program, run as
// a child process against a private provider set of the tdh stand-in, with the stand-in's list
// kept from the sizing call to the filling call, and with that switched off
// (TDHSTANDIN_CACHE=0); the series take turns pass by pass (benchkit::Interleave), and each
// figure is the median of the passes' ratios. Keeping the list spares the second of the two
// readings that a run makes, so that ratio cannot fall below one half.
//
//   provenum_bench [--baseline DIR]
// With --baseline, a third series runs DIR\Provenum.exe beside the tdh.dll of an earlier build
// (tools/provenum-baseline.sh makes the folder), with the knob unset: this build's program and
// stand-in against that one, side by side, judged against the goal.
#include <windows.h>

#include <functional>
#include <cstdio>
#include <string>
#include <vector>

#include "benchkit/benchkit.h"
#include "provider_fixture.h"
#include "testkit/child_process.h"
#include "testkit/testkit.h"

namespace {

const double kGoal = 0.400;  // this build / the baseline at the largest provider count

std::wstring g_strBaselineDir;  // --baseline: the folder of the earlier build, else empty

enum class Series { Cached, Uncached, Baseline };

const char *NameOf(Series series) {
  return series == Series::Cached ? "cached" : series == Series::Uncached ? "uncached" : "baseline";
}

// One complete run of Provenum.exe; stops the benchmark when the run is not a complete
// listing of cProviders providers.
void RunOnce(Series series, unsigned cProviders) {
  SetEnvironmentVariableW(L"TDHSTANDIN_CACHE", series == Series::Uncached ? L"0" : nullptr);
  std::wstring strProgram =
      series == Series::Baseline ? g_strBaselineDir + L"\\Provenum.exe" : testkit::BinFile(L"Provenum.exe");
  testkit::ChildRun run = testkit::RunChild(L"\"" + strProgram + L"\"", 300000);
  SetEnvironmentVariableW(L"TDHSTANDIN_CACHE", nullptr);
  std::string summary = "There are " + std::to_string(cProviders) + " registered providers;";
  if (!run.finished || run.exitCode != 0 || run.output.find(summary) == std::string::npos) {
    std::fprintf(stderr, "provenum_bench: the %s run at %u providers failed (exit %lu, error %lu)\n", NameOf(series),
                 cProviders, run.exitCode, run.lastError);
    ExitProcess(1);
  }
}

struct Step {
  unsigned cProviders;
  unsigned cPasses;
};

}  // namespace

int wmain(int argc, wchar_t **argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"--baseline") {
    g_strBaselineDir = argv[2];
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: provenum_bench [--baseline DIR]\n");
    return 2;
  }
  const Step steps[] = {{100, 5}, {1000, 5}, {3000, 5}, {10000, 7}};
  std::vector<Series> series = {Series::Cached, Series::Uncached};
  if (!g_strBaselineDir.empty()) series.push_back(Series::Baseline);
  tdhfixture::ProviderSet set;  // points the children's stand-in at it (TDHSTANDIN_ROOT)
  unsigned cAdded = 0;
  benchkit::Comparison vsUncached, vsBaseline;
  std::printf("%-10s %12s %12s %12s %10s %10s\n", "providers", "cached s", "uncached s", "baseline s", "c/unc",
              "c/base");
  for (const Step &step : steps) {
    for (; cAdded < step.cProviders; ++cAdded) {
      if (!set.Add(tdhfixture::NumberedGuid(0xC1, cAdded), L"Benchmark-Provider-" + std::to_wstring(cAdded),
                   cAdded % 4 == 0)) {
        std::fprintf(stderr, "provenum_bench: cannot register provider %u\n", cAdded);
        return 1;
      }
    }
    if (&step == steps) {  // brings the programs' files in
      for (Series s : series) RunOnce(s, step.cProviders);
    }
    std::vector<std::function<void()>> runs;
    for (Series s : series) runs.push_back([&step, s] { RunOnce(s, step.cProviders); });
    benchkit::Passes passes = benchkit::Interleave(step.cPasses, 1, runs);
    auto seconds = [&](size_t i) { return passes.MedianNs(i) / 1e9; };
    vsUncached = passes.Ratio(0, 1);
    std::printf("%-10u %12.3f %12.3f", step.cProviders, seconds(0), seconds(1));
    if (series.size() > 2) {
      vsBaseline = passes.Ratio(0, 2);
      std::printf(" %12.3f %10.3f %10.3f\n", seconds(2), vsUncached.ratioMedian, vsBaseline.ratioMedian);
    } else {
      std::printf(" %12s %10.3f %10s\n", "-", vsUncached.ratioMedian, "-");
    }
    for (size_t i = 0; i < series.size(); ++i)
      benchkit::Point("provenum_providers", NameOf(series[i]), step.cProviders, seconds(i));
  }
  benchkit::Result("Provenum at 10k providers, cached / uncached", vsUncached, 0);
  if (series.size() > 2) {
    benchkit::Result("Provenum at 10k providers, this build / baseline", vsBaseline, kGoal);
  } else {
    std::printf("no baseline folder (--baseline DIR): this build against the earlier stand-in is not measured\n");
  }
  return 0;
}
