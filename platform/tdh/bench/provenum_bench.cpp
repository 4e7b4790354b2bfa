// Provenum's run time against the number of registered providers: the shipped program, run as
// a child process against a private provider set of the tdh stand-in, once with the stand-in's
// list kept from the sizing call to the filling call and once with that switched off
// (TDHSTANDIN_CACHE=0). The two alternate pass by pass; the figure is the median ratio.
//
//   provenum_bench [--baseline DIR]
// With --baseline, the second series runs DIR\Provenum.exe instead, beside the tdh.dll of an
// earlier build (a copy of the program's folder), with the knob unset: this build's program
// and stand-in against that one, side by side.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "benchkit/benchkit.h"
#include "provider_fixture.h"
#include "testkit/child_process.h"
#include "testkit/testkit.h"

namespace {

const double kGoal = 0.400;  // cached / uncached at the largest provider count

std::wstring g_strBaselineDir;  // --baseline: the folder of the earlier build, else empty

// Seconds of one complete run of Provenum.exe; stops the benchmark when the run is not a
// complete listing of cProviders providers.
double TimeOneRun(bool bCached, unsigned cProviders) {
  bool bBaseline = !bCached && !g_strBaselineDir.empty();
  SetEnvironmentVariableW(L"TDHSTANDIN_CACHE", bCached || bBaseline ? nullptr : L"0");
  std::wstring strProgram = bBaseline ? g_strBaselineDir + L"\\Provenum.exe" : testkit::BinFile(L"Provenum.exe");
  LARGE_INTEGER start, stop;
  QueryPerformanceCounter(&start);
  testkit::ChildRun run = testkit::RunChild(L"\"" + strProgram + L"\"", 300000);
  QueryPerformanceCounter(&stop);
  SetEnvironmentVariableW(L"TDHSTANDIN_CACHE", nullptr);
  std::string summary = "There are " + std::to_string(cProviders) + " registered providers;";
  if (!run.finished || run.exitCode != 0 || run.output.find(summary) == std::string::npos) {
    std::fprintf(stderr, "provenum_bench: the %s run at %u providers failed (exit %lu, error %lu)\n",
                 bCached ? "cached" : "uncached", cProviders, run.exitCode, run.lastError);
    ExitProcess(1);
  }
  return benchkit::Seconds(stop.QuadPart - start.QuadPart);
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
  tdhfixture::ProviderSet set;  // points the children's stand-in at it (TDHSTANDIN_ROOT)
  unsigned cAdded = 0;
  std::vector<double> lastRatios;
  std::printf("%-10s %12s %12s %10s\n", "providers", "cached s", "uncached s", "ratio");
  for (const Step &step : steps) {
    for (; cAdded < step.cProviders; ++cAdded) {
      if (!set.Add(tdhfixture::NumberedGuid(0xC1, cAdded), L"Benchmark-Provider-" + std::to_wstring(cAdded),
                   cAdded % 4 == 0)) {
        std::fprintf(stderr, "provenum_bench: cannot register provider %u\n", cAdded);
        return 1;
      }
    }
    if (&step == steps) TimeOneRun(true, step.cProviders);  // brings the program's files in
    std::vector<double> cached, uncached, ratios;
    for (unsigned pass = 0; pass < step.cPasses; ++pass) {
      double dCached, dUncached;
      if (pass % 2 == 0) {
        dUncached = TimeOneRun(false, step.cProviders);
        dCached = TimeOneRun(true, step.cProviders);
      } else {
        dCached = TimeOneRun(true, step.cProviders);
        dUncached = TimeOneRun(false, step.cProviders);
      }
      cached.push_back(dCached);
      uncached.push_back(dUncached);
      ratios.push_back(dCached / dUncached);
    }
    double dCached = benchkit::Passes::Median(cached), dUncached = benchkit::Passes::Median(uncached);
    std::printf("%-10u %12.3f %12.3f %10.3f\n", step.cProviders, dCached, dUncached, benchkit::Passes::Median(ratios));
    benchkit::Point("provenum_providers", "cached", step.cProviders, dCached);
    benchkit::Point("provenum_providers", "uncached", step.cProviders, dUncached);
    lastRatios = ratios;
  }
  std::sort(lastRatios.begin(), lastRatios.end());
  benchkit::Result(g_strBaselineDir.empty() ? "Provenum at 10k providers, cached / uncached"
                                       : "Provenum at 10k providers, this build / baseline",
              benchkit::Passes::Median(lastRatios), lastRatios.front(), lastRatios.back(), kGoal);
  return 0;
}
