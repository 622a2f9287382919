// Text helpers on the sizes the finder and the walks feed them.
#include <benchmark/benchmark.h>

#include <string>

#include "common/text.h"

namespace {

// Feeds the text helpers names that mix ASCII with multi-byte characters. The lossy UTF-8 pass is
// timed on about 1 MiB of valid and of broken text, the lower-casing on a single file name. Inputs
// are made before the timed loops.
std::string mixed_names(size_t bytes, bool with_invalid) {
  // The broken piece holds a byte UTF-8 never uses (FF) and a three-byte sequence cut after two
  // (E2 82). Whole pieces are appended, so the valid ones, 33 bytes each, end 32 bytes past 1 MiB.
  const std::string piece = with_invalid ? "IMG_0042 Caf\xC3\xA9 \xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xFF\xE2\x82.JPG/"
                                         : "IMG_0042 Caf\xC3\xA9 \xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xF0\x9F\x98\x80.JPG/";
  std::string text;
  while (text.size() < bytes) text += piece;
  return text;
}

void BM_Utf8LossyValid(benchmark::State& state) {
  const auto text = mixed_names(1 << 20, false);
  for (auto _ : state) benchmark::DoNotOptimize(qv::utf8_lossy(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8LossyValid);

void BM_Utf8LossyInvalid(benchmark::State& state) {
  const auto text = mixed_names(1 << 20, true);
  for (auto _ : state) benchmark::DoNotOptimize(qv::utf8_lossy(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8LossyInvalid);

void BM_LowerUnicodeFileName(benchmark::State& state) {
  const std::string name = "Holiday Photos \xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 IMG_0042.JPG";
  for (auto _ : state) benchmark::DoNotOptimize(qv::lower_unicode(name));
}
BENCHMARK(BM_LowerUnicodeFileName);

}  // namespace
