// A phone's catalogue of 100,000 and 1,000,000 files: the camera helper writing it in pieces, and
// the program taking the pieces into its helper link. Counters: the lines written and the longest.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakes/helper/helper_harness.h"
#include "helper/sim/sim_media.h"
#include "phone/helper/helper_link.h"

namespace {

using qv::testing::HelperHarness;

std::vector<qv::CameraItemPtr> photos(int64_t count) {
  qv::SimMediaBuilder media;
  for (int64_t i = 0; i < count; ++i)
    media.add_file("DCIM/" + std::to_string(100 + i / 1000) + "APPLE/IMG_" + std::to_string(i) + ".HEIC", "x");
  return media.items();
}

// The helper's event lines for one phone of `count` files, from its plugging in to its catalogue.
std::vector<nlohmann::json> catalogue_events(int64_t count, double* seconds = nullptr) {
  HelperHarness harness;
  auto camera = harness.make_camera(qv::testing::usb_phone_facts("big"));
  camera->set_media(photos(count));
  harness.browser.plug(camera);
  harness.loop.run_until_idle();
  const auto start = std::chrono::steady_clock::now();
  harness.advance(std::chrono::seconds(6));
  if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return harness.events();
}

void BM_HelperWritesTheCatalogue(benchmark::State& state) {
  size_t lines = 0, longest = 0;
  for (auto _ : state) {
    double seconds = 0;
    const auto events = catalogue_events(state.range(0), &seconds);
    state.SetIterationTime(seconds);
    lines = events.size();
    for (const auto& event : events) longest = std::max(longest, event.dump().size() + 1);
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["longest_line_bytes"] = static_cast<double>(longest);
}
BENCHMARK(BM_HelperWritesTheCatalogue)->Arg(100000)->Arg(1000000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LinkTakesTheCatalogueInPieces(benchmark::State& state) {
  std::vector<std::string> lines;
  for (const auto& event : catalogue_events(state.range(0))) lines.push_back(event.dump());
  for (auto _ : state) {
    qv::HelperLink link;
    for (const std::string& line : lines) qv::apply_helper_event(link, nlohmann::json::parse(line));
    benchmark::DoNotOptimize(link.devices.at("big").catalog->size());
  }
}
BENCHMARK(BM_LinkTakesTheCatalogueInPieces)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
