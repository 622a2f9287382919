// What starting a system program costs, and reading a large output.
//
// BM_RunTrue/<MB> runs /bin/true with this process holding that many megabytes of its own memory
// resident: starting a program must cost the same however large the program that starts it has
// grown (no copy of it is made). Run with --benchmark_repetitions=N to see the spread.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "common/process_runner.h"

namespace {

// Memory of this process's own, every page of it written once so that it is resident.
std::unique_ptr<char[]> resident_megabytes(size_t megabytes) {
  const size_t bytes = megabytes << 20;
  std::unique_ptr<char[]> memory(new char[bytes > 0 ? bytes : 1]);
  std::memset(memory.get(), 0x5a, bytes);
  return memory;
}

void BM_RunTrue(benchmark::State& state) {
  const auto memory = resident_megabytes(static_cast<size_t>(state.range(0)));
  benchmark::DoNotOptimize(memory.get());
  qv::ProgramRun run;
  run.program = "/bin/true";
  run.map_system_root = false;
  for (auto _ : state) benchmark::DoNotOptimize(qv::run_program(run));
  state.counters["resident_MB"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_RunTrue)->Arg(0)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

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
