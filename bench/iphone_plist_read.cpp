// Reading a phone's reply that is one dictionary of many keys, in both forms (a lockdown reply may be 16 MiB).
#include <benchmark/benchmark.h>

#include "fakes/iphone/binary_plist_writer.h"
#include "iphone/plist_reader.h"
#include "iphone/plist_xml_writer.h"

namespace {

// Times read_plist on one dictionary of up to 160,000 integer values, in XML and in binary form.
// Each size has four times the keys of the one before, so a bytes-per-second figure that falls
// from size to size shows a cost growing faster than the input.
qv::PlistValue many_keys(int keys) {
  qv::PlistDict dict;
  for (int i = 0; i < keys; ++i) dict.set("key" + std::to_string(i), i);
  return dict;
}

void read_each(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state)
    benchmark::DoNotOptimize(qv::read_plist(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_ReadXmlDictionary(benchmark::State& state) {
  // The encoded text is a temporary made before the timed loop, and it lives until read_each
  // returns.
  read_each(state, *qv::write_plist_xml(many_keys(static_cast<int>(state.range(0)))));
}
BENCHMARK(BM_ReadXmlDictionary)->Arg(10'000)->Arg(40'000)->Arg(160'000)->Unit(benchmark::kMillisecond);

void BM_ReadBinaryDictionary(benchmark::State& state) {
  read_each(state, qv::test::write_plist_binary(many_keys(static_cast<int>(state.range(0)))));
}
BENCHMARK(BM_ReadBinaryDictionary)->Arg(10'000)->Arg(40'000)->Arg(160'000)->Unit(benchmark::kMillisecond);

}  // namespace
