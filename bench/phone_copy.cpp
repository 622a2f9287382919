// The phone copy through the real camera helper against `cp -a` of the same media folder, in one
// run: 2,000 simulated photos of 2 MB by default, in alternating pairs (cp first, then ours first,
// ...), each side timed with its final sync. Prints every pair, the ratio of the medians, and the
// cost of one file's round trip (get, got, rename) from a copy of as many files of one byte.
//
//   bench_phone_copy [--files 2000] [--size 2097152] [--pairs 3] [--dir FOLDER]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/settings.h"
#include "fakes/app/job_wait.h"
#include "fakes/app/test_home.h"
#include "fakes/common/build_folders.h"
#include "fakes/common/scoped_env.h"
#include "fakes/common/measured_pairs.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/plain_folder_drives.h"
#include "phone/helper/connected_phones.h"
#include "phone/helper/helper_link.h"
#include "phone/copy/phone_copy.h"
#include "phone/job/phone_job.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using qv::test::median;
using qv::test::run_pair;

double seconds_of(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void run_shell(const std::string& line) {
  if (std::system(line.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", line.c_str());
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// A simulated phone of `count` photos of `size` bytes in four DCIM folders.
void make_phone(const fs::path& phone, const std::string& id, size_t count, size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  for (size_t n = 0; n < count; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "DCIM/%zuAPPLE/IMG_%05zu.JPG", 100 + n % 4, n);
    const fs::path file = phone / "media" / name;
    fs::create_directories(file.parent_path());
    std::memcpy(bytes.data(), &n, std::min(sizeof n, size));  // every photo differs
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
  }
  std::ofstream(phone / "device.json") << R"({"name":")" << id << R"(","persistent_id":")" << id
                                       << R"(","vendor_id":1452,"product_id":4776,"product":"iPhone"})";
}

qv::ConnectedPhone wait_for_ready_phone(const std::string& key) {
  for (;;) {
    if (auto phone = qv::connected_phone_with_key(qv::connected_phones(), key); phone && qv::phone_ready(phone->id))
      return *phone;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Runs the phone job for the key and then `after`, and gives their time; the phone is ready before
// the clock starts.
double time_phone_job(const std::string& key, uint64_t expected_files, const std::function<void()>& after) {
  wait_for_ready_phone(key);
  qv::AppState state = qv::new_app_state();
  qv::Job ended;
  const double seconds = seconds_of([&] {
    if (auto refusal = qv::start_phone_job(state.job, state.progress, key)) std::fprintf(stderr, "%s\n", refusal->c_str());
    ended = qv::test::wait_for_job_end(state.job, std::chrono::seconds(3600)).value_or(qv::Job{});
    after();
  });
  const uint64_t files = ended.result ? (*ended.result)["phone"]["files"].get<uint64_t>() : 0;
  if (ended.error || files != expected_files)
    std::fprintf(stderr, "the phone job copied %llu of %llu files: %s\n", static_cast<unsigned long long>(files),
                 static_cast<unsigned long long>(expected_files), ended.error ? ended.error->c_str() : "");
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  size_t count = 2000, size = 2u << 20, pairs = 3;
  std::string base;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--files")) count = std::strtoul(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--size")) size = std::strtoul(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--pairs")) pairs = std::max(1ul, std::strtoul(argv[i + 1], nullptr, 10));
    if (!std::strcmp(argv[i], "--dir")) base = argv[i + 1];
  }
  if (!base.empty()) setenv("TMPDIR", base.c_str(), 1);
  qv::test::TestHome home;
  qv::test::TempFolder dir("qv-bench-phone");
  // The drive is a plain folder on the computer's own disk.
  qv::test::PlainFolderDrives drives;
  const fs::path sim = dir / "sim", drive = dir / "Drive", cp_copy = dir / "cp-copy";
  qv::test::ScopedEnv helper("QV_HELPER_PATH", qv::test::program_folder() + "/qv-phone");
  qv::test::ScopedEnv sim_env("QV_PHONE_SIM_DIR", sim.string());
  fs::create_directories(drive);
  fs::create_directories(sim);
  qv::update_settings([&](qv::Settings& settings) { settings.dest = qv::Dest{drive.string(), "fixed", "Drive", "Backup"}; });

  std::printf("making a phone of %zu photos of %zu bytes...\n", count, size);
  make_phone(dir / "phone-src", "BENCH", count, size);
  run_shell("sync");

  // Plugged in only after cp's first run, so the helper's folder reads do not run beside it.
  const fs::path media = sim / "phone/media";
  const fs::path phone_folder = drive / "Backup" / "Phones";
  std::vector<double> cp_times, our_times;
  for (size_t pair = 0; pair < pairs; ++pair) {
    const auto measure_cp = [&] {
      const fs::path from = fs::exists(media) ? media : dir / "phone-src/media";
      cp_times.push_back(seconds_of([&] {
        run_shell("cp -a " + quoted(from) + " " + quoted(cp_copy));
        run_shell("sync");
      }));
      fs::remove_all(cp_copy);
      run_shell("sync");
    };
    const auto measure_ours = [&] {
      if (!fs::exists(sim / "phone")) fs::rename(dir / "phone-src", sim / "phone");
      our_times.push_back(time_phone_job("mac-BENCH", count, [] { run_shell("sync"); }));
      fs::remove_all(phone_folder);
      run_shell("sync");
    };
    run_pair(pair, measure_cp, measure_ours);
    std::printf("pair %zu (%s first): cp -a and sync %.2f s, phone copy and sync %.2f s, ratio %.2f\n", pair + 1,
                pair % 2 == 0 ? "cp" : "ours", cp_times.back(), our_times.back(), our_times.back() / cp_times.back());
    std::fflush(stdout);
  }

  // The same number of files of one byte: what one file costs apart from its bytes.
  make_phone(sim / "tiny", "TINY", count, 1);
  const double tiny = time_phone_job("mac-TINY", count, [] {});

  const double megabytes = static_cast<double>(count) * static_cast<double>(size) / 1e6;
  const double cp = median(cp_times), ours = median(our_times);
  std::printf("cp -a with sync:      %8.2f s (%7.1f MB/s), median of %zu\n", cp, megabytes / cp, pairs);
  std::printf("phone copy with sync: %8.2f s (%7.1f MB/s), median of %zu\n", ours, megabytes / ours, pairs);
  std::printf("ratio ours / cp -a:   %8.2f\n", ours / cp);
  std::printf("one file's round trip (get, got, rename of a 1-byte file): %.2f ms\n", tiny * 1000 / count);
  return 0;
}
