// What starting a system program costs, and reading a large output.
#include <benchmark/benchmark.h>

#include "common/process_runner.h"

namespace {

void BM_RunTrue(benchmark::State& state) {
  qv::ProgramRun run;
  run.program = "/bin/true";
  run.map_system_root = false;
  for (auto _ : state) benchmark::DoNotOptimize(qv::run_program(run));
}
BENCHMARK(BM_RunTrue)->Unit(benchmark::kMillisecond);

void BM_CatEightMiB(benchmark::State& state) {
  qv::ProgramRun run;
  run.program = "/bin/cat";
  run.map_system_root = false;
  run.stdin_text = std::string(8 << 20, 'x');
  for (auto _ : state) benchmark::DoNotOptimize(qv::run_program(run));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * run.stdin_text.size() * 2));
}
BENCHMARK(BM_CatEightMiB)->Unit(benchmark::kMillisecond);

}  // namespace
