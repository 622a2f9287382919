// The backup's speed against the tools a user would pick instead, side by side in one run:
//   - a "nothing changed" pass against `rsync -a --dry-run`,
//   - a first copy (with a timed final sync) against `cp -a`,
//   - building the backup index (time and peak memory) against a fresh locate database (`updatedb`),
//   - finding files as the user types (p99 of the typed queries) against `plocate -i`.
// Every measure runs in a child process of its own (ours re-runs this program), so the peak memory
// is that measure's alone, and each pair runs alternately, repeated, and is compared by medians.
//
//   bench_speed_against_tools [--files 100000,1000000] [--repeats 3] [--no-mix] [--dir FOLDER] [--ours PROGRAM]
//                             [--locate-every N] [--only copy,unchanged,index,find,memory] [--names repeated,distinct]
//                             [--memory-later SECONDS]
//
// --only runs those measures alone (with neither copy nor unchanged, the tree is made straight in the
// backup folder, so `--only index,find` prints the index and finder rows without the copy's time).
// --only memory (never run unless named) weighs our process after a first backup and one search, and
// again --memory-later seconds (600) later.
// --locate-every N times plocate on every Nth typed query only (each one is a process of its own
// and slow on a busy machine); ours always runs all of them.
// --names picks the trees: "repeated" names from a small vocabulary (as a home's repeat), "distinct"
// names each one of its own; both by default, one after the other at each size.
// The run prints the cores it may use and the threads the backup uses for them: run it under
// `taskset -c 0,1` to see a 2-core machine.
// --ours runs our side from another build of this program (an older commit, to compare before and after).
// `--child make-tree FOLDER COUNT QUERIES` writes one tree of small files and its typed queries and
// keeps them, to profile one measure by hand (`--child index FOLDER`, `--child find FOLDER QUERIES`;
// `--child settings SOURCE DRIVE` under a HOME of one's own, then `--child backup` and `--child scan DRIVE/Backup`).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/app_state.h"
#include "app/settings.h"
#include "engine/index/backup_index.h"
#include "engine/backup/backup_job.h"
#include "engine/place/backup_sources.h"
#include "engine/find/file_finder.h"
#include "engine/scan/scan.h"
#include "engine/threads/worker_threads.h"
#include "fakes/app/test_home.h"
#include "fakes/common/measured_pairs.h"
#include "fakes/common/temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using qv::test::median;
using qv::test::run_pair;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// ---------------------------------------------------------------------------------------------
// Trees.

const std::vector<std::string> kTops = {"Documents", "Pictures", "Music", "Projects", "Downloads", "Desktop", "Movies", "Notes"};
const std::vector<std::string> kWords = {
    "Taxes",   "Invoices", "Holiday", "Family",  "Work",    "School",  "Recipes", "Garden", "Car",     "House",
    "Wedding", "Rome",     "Birthday", "Receipts", "Scans", "Letters", "Budget",  "Drafts", "Archive", "Camera",
    "Report",  "Summer",   "Winter",  "Kitchen", "Bank",    "Insurance", "Contract", "Photos", "Notes", "Plan"};

class Names {
 public:
  explicit Names(uint64_t seed) : random_(seed) {}
  size_t pick(size_t n) { return static_cast<size_t>(random_() % n); }
  const std::string& word() { return kWords[pick(kWords.size())]; }
  std::string number(int width, unsigned limit) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*u", width, static_cast<unsigned>(pick(limit)));
    return text;
  }
  std::string folder(size_t index) {
    return kTops[index % kTops.size()] + "/" + word() + " " + std::to_string(2010 + pick(16)) + "/" + word() +
           " " + std::to_string(index);
  }
  std::string file() {
    switch (pick(7)) {
      case 0: return "IMG_" + number(4, 10000) + ".JPG";
      case 1: return "DSC" + number(5, 100000) + ".jpg";
      case 2: return word() + " " + word() + " " + std::to_string(2010 + pick(16)) + ".pdf";
      case 3: return word() + "-" + word() + ".docx";
      case 4: return word() + " notes " + number(3, 1000) + ".txt";
      case 5: return "Screenshot 2024-" + number(2, 12) + "-" + number(2, 28) + " at " + number(2, 24) + "." +
                     number(2, 60) + ".png";
      default: return "track " + number(2, 20) + " - " + word() + ".mp3";
    }
  }

 private:
  std::mt19937_64 random_;
};

// Varied bytes, so no file system could take the files for holes or duplicates. Small, because a
// child's peak memory as the system counts it starts from this program's own.
const std::string& noise() {
  static const std::string bytes = [] {
    std::string text(8u << 20, '\0');
    std::mt19937_64 random(7);
    for (size_t at = 0; at + 8 <= text.size(); at += 8) {
      const uint64_t value = random();
      std::memcpy(text.data() + at, &value, 8);
    }
    return text;
  }();
  return bytes;
}

// `size` bytes of the noise from `offset` on, wrapping around at its end.
void write_file(const fs::path& path, size_t offset, size_t size) {
  const std::string& bytes = noise();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + path.string());
  for (size_t done = 0; done < size;) {
    const size_t at = (offset + done) % bytes.size();
    ssize_t put = ::write(fd, bytes.data() + at, std::min(size - done, bytes.size() - at));
    if (put <= 0) throw std::runtime_error("cannot write " + path.string());
    done += static_cast<size_t>(put);
  }
  ::close(fd);
}

struct Tree {
  size_t files = 0;
  uint64_t bytes = 0;
  std::vector<std::string> sample_rels;  // a few rels to type queries from
};

// A name made distinct in the whole tree by the file's number, put before its extension.
std::string distinct_name(const std::string& name, size_t number) {
  const size_t dot = name.rfind('.');
  const std::string mark = " " + std::to_string(number);
  return dot == std::string::npos ? name + mark : name.substr(0, dot) + mark + name.substr(dot);
}

// `count` files of `size_for(i)` bytes in home-like folders of 40 to 160 files. Their names repeat a
// small vocabulary, as a home's do, or with `distinct` every file name is one of its own.
Tree generate_tree(const fs::path& root, size_t count, const std::function<size_t(size_t, Names&)>& size_for,
                   bool distinct = false) {
  Names names(count);
  Tree tree;
  size_t folder_index = 0;
  while (tree.files < count) {
    const std::string folder = names.folder(folder_index++);
    fs::create_directories(root / folder);
    const size_t in_folder = std::min(count - tree.files, 40 + names.pick(121));
    std::set<std::string> taken;
    for (size_t i = 0; i < in_folder; ++i) {
      std::string name = distinct ? distinct_name(names.file(), tree.files) : names.file();
      while (!taken.insert(name).second) name = std::to_string(names.pick(100)) + " " + name;
      const size_t size = size_for(tree.files, names);
      write_file(root / folder / name, names.pick(noise().size()), size);
      if (names.pick(count / 200 + 1) == 0) tree.sample_rels.push_back(folder + "/" + name);
      tree.files += 1;
      tree.bytes += size;
    }
  }
  return tree;
}

Tree generate_tree_of_small_files(const fs::path& root, size_t count, bool distinct) {
  return generate_tree(root, count, [](size_t, Names&) -> size_t { return 4096; }, distinct);
}

// 41,004 files of about 3.1 GB: documents and code, photos, a few videos.
Tree generate_home_mix(const fs::path& root) {
  return generate_tree(root, 41004, [](size_t i, Names& names) -> size_t {
    if (i % 10251 == 5000) return 125u << 20;                   // 4 videos
    if (i % 10 == 0) return (300 + names.pick(600)) << 10;      // ~4,100 photos, 300-900 KiB
    if (i % 3 == 0) return (1 + names.pick(32)) << 10;          // documents
    return 512 + names.pick(8192);                              // small files
  });
}

// Typed queries: each sample typed letter by letter, as a name, a name's word, or folder and name words.
std::vector<std::string> typed_queries(const std::vector<std::string>& rels, size_t want) {
  std::vector<std::string> queries;
  std::mt19937_64 random(11);
  for (size_t i = 0; queries.size() < want && !rels.empty(); ++i) {
    const std::string& rel = rels[random() % rels.size()];
    const std::string name = rel.substr(rel.rfind('/') + 1);
    std::string text;
    switch (random() % 3) {
      case 0: text = name.substr(0, name.rfind('.')); break;
      case 1: text = name.substr(0, name.find_first_of(" -_.")); break;
      default: {
        const std::string folder = rel.substr(rel.find('/') + 1);
        text = folder.substr(0, folder.find(' ')) + " " + name.substr(0, name.find_first_of(" -_."));
      }
    }
    for (size_t length = 1; length <= text.size() && queries.size() < want; ++length) {
      if (text[length - 1] == ' ') continue;
      queries.push_back(text.substr(0, length));
    }
  }
  return queries;
}

// ---------------------------------------------------------------------------------------------
// Children: one measure each, timed and weighed by the parent.

struct ChildRun {
  double seconds = 0;
  double peak_mib = 0;
  bool ok = false;
};

ChildRun run_child(const std::vector<std::string>& args, const std::string& stdout_file = "/dev/null") {
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ChildRun run;
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "could not start %s\n", argv[0]);
    posix_spawn_file_actions_destroy(&actions);
    return run;
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.seconds = since(start);
  run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!run.ok) std::fprintf(stderr, "failed: %s\n", args[0].c_str());
  return run;
}

// Settings that back up `source` into the folder "Backup" inside `drive`.
void write_settings(const fs::path& source, const fs::path& drive) {
  qv::Settings settings;
  settings.mode = "pick";
  settings.extra = {source.string()};
  settings.dest = qv::Dest{drive.string(), "folder", "Drive", "Backup"};  // a folder: a drive must not be on the system disk
  qv::write_settings(settings);
}

void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::syncfs(fd);
    ::close(fd);
  }
}

// Waits for the job to end; a failed one ends the child.
void wait_for_job_end(const qv::AppState& state) {
  for (;;) {
    {
      std::lock_guard lock(state.job->mutex);
      if (!state.job->value.running) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::lock_guard lock(state.job->mutex);
  if (state.job->value.error) {
    std::fprintf(stderr, "backup failed: %s\n", state.job->value.error->c_str());
    _exit(1);
  }
}

// This process's resident memory now, as the system counts it.
double resident_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// The child's side: "--child scan BACKUP" etc. Settings come from HOME, set by the parent.
int child_main(const std::vector<std::string>& args) {
  const std::string& what = args.at(0);
  if (what == "scan") {
    const qv::Settings settings = qv::load_settings();
    const qv::ScanResult result =
        qv::scan_sources(args.at(1), qv::backup_sources(settings), {}, qv::new_progress());
    std::printf("%zu to copy, %llu files\n", result.copy.size(), static_cast<unsigned long long>(result.total_files));
    std::fflush(stdout);
    _exit(result.copy.empty() ? 0 : 1);
  }
  if (what == "backup") {
    qv::AppState state = qv::new_app_state();
    qv::start_backup_job(state.job, state.progress);
    wait_for_job_end(state);
    _exit(0);
  }
  if (what == "index") {
    const qv::IndexHandle index = qv::build_backup_index(args.at(1), {});
    std::printf("%zu entries\n", index->entries.size());
    std::fflush(stdout);
    _exit(0);
  }
  if (what == "find") {
    // The index is built first and not timed: the measure is the latency of each typed query.
    const qv::IndexHandle index = qv::build_backup_index(args.at(1), {});
    std::ifstream in(args.at(2));
    std::vector<double> millis;
    for (std::string query; std::getline(in, query);) {
      const auto start = Clock::now();
      const auto answer = qv::find_in_index(*index, query);
      millis.push_back(since(start) * 1000.0);
      if (answer["files"].empty() && answer["total"].get<size_t>() != 0) _exit(1);
    }
    for (double ms : millis) std::printf("%.4f\n", ms);
    std::fflush(stdout);
    _exit(0);
  }
  if (what == "memory") {
    // The engine's share of the main process after a first backup as the program runs one (the
    // index made ready again in the background once the run is recorded) and one search; then
    // the same after a quiet while: memory QUERY LATER_SECONDS
    qv::keep_backup_index_ready();
    std::printf("before the backup: %.0f MiB\n", resident_mib());
    qv::AppState state = qv::new_app_state();
    qv::start_backup_job(state.job, state.progress);
    wait_for_job_end(state);
    const auto index = qv::backup_index();
    if (const auto* refusal = std::get_if<std::string>(&index)) {
      std::fprintf(stderr, "no index: %s\n", refusal->c_str());
      _exit(1);
    }
    const auto answer = qv::find_in_index(*std::get<qv::IndexHandle>(index), args.at(1));
    std::printf("after the backup and one search (%zu found): %.0f MiB\n", answer["total"].get<size_t>(), resident_mib());
    std::fflush(stdout);
    const int later = std::stoi(args.at(2));
    std::this_thread::sleep_for(std::chrono::seconds(later));
    std::printf("%d s later: %.0f MiB\n", later, resident_mib());
    std::fflush(stdout);
    _exit(0);
  }
  if (what == "settings") {
    // For profiling by hand under a HOME of one's own: settings SOURCE DRIVE
    write_settings(args.at(1), args.at(2));
    _exit(0);
  }
  if (what == "make-tree") {
    // A tree and its typed queries kept for profiling one measure at a time: make-tree FOLDER COUNT QUERIES [distinct]
    const Tree tree = generate_tree_of_small_files(args.at(1), std::stoul(args.at(2)),
                                                   args.size() > 4 && args.at(4) == "distinct");
    std::ofstream out(args.at(3));
    for (const auto& query : typed_queries(tree.sample_rels, 600)) out << query << '\n';
    out.close();
    _exit(out ? 0 : 1);
  }
  std::fprintf(stderr, "unknown child measure %s\n", what.c_str());
  return 2;
}

// ---------------------------------------------------------------------------------------------
// Measures.

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

struct Row {
  std::string measure, ours, reference;
  double ratio = 0;
  std::string goal;
};
std::vector<Row> table;

std::string fmt(const char* format, double a, double b = 0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

void print_table() {
  std::printf("\n%-52s %-26s %-40s %-8s %s\n", "measure (same tree, same run)", "ours", "reference", "ratio", "goal");
  for (const Row& row : table)
    std::printf("%-52s %-26s %-40s %-8s %s\n", row.measure.c_str(), row.ours.c_str(), row.reference.c_str(),
                row.ratio > 0 ? fmt("%.2fx", row.ratio).c_str() : "", row.goal.c_str());
  std::fflush(stdout);
}

struct Bench {
  std::string self;
  int repeats = 3;
  size_t locate_every = 1;
  int memory_later_seconds = 600;
  fs::path dir;
  std::set<std::string> only;  // the measures to run; empty for all

  bool runs(const std::string& measure) const { return only.empty() || only.count(measure) > 0; }

  std::vector<std::string> ours(std::vector<std::string> args) const {
    args.insert(args.begin(), {self, "--child"});
    return args;
  }

  // First copy with a final sync, ours against cp -a, alternating; leaves our backup in drive.
  void first_copy(const std::string& label, const fs::path& source, const fs::path& drive) {
    const fs::path cp_target = dir / "cp-copy";
    std::vector<double> mine, theirs;
    double peak = 0;
    for (int round = 0; round < repeats; ++round) {
      std::error_code ignored;
      fs::remove_all(drive / "Backup", ignored);
      fs::remove_all(cp_target, ignored);
      sync_folder(dir);
      const auto measure_ours = [&] {
        const auto start = Clock::now();
        const ChildRun run = run_child(ours({"backup"}));
        sync_folder(drive);
        mine.push_back(since(start));
        peak = std::max(peak, run.peak_mib);
      };
      const auto measure_cp = [&] {
        const auto start = Clock::now();
        run_child({"cp", "-a", source.string(), cp_target.string()});
        sync_folder(cp_target);
        theirs.push_back(since(start));
      };
      run_pair(round, measure_ours, measure_cp);
      std::printf("  %s round %d: ours %.2f s, cp -a %.2f s\n", label.c_str(), round + 1, mine.back(), theirs.back());
      std::fflush(stdout);
    }
    std::error_code ignored;
    fs::remove_all(cp_target, ignored);
    table.push_back({"first copy, " + label + " (final sync timed)", fmt("%.2f s, peak %.0f MiB", median(mine), peak),
                     fmt("cp -a %.2f s", median(theirs)), median(mine) / median(theirs), "0.7x or better"});
  }

  void nothing_changed(const std::string& label, const fs::path& source, const fs::path& backup) {
    std::vector<double> mine, theirs;
    double peak = 0;
    const std::string into = (backup / source.filename()).string() + "/";
    for (int round = 0; round < 2 * repeats + 1; ++round) {
      const auto measure_ours = [&] {
        const ChildRun run = run_child(ours({"scan", backup.string()}));
        mine.push_back(run.seconds);
        peak = std::max(peak, run.peak_mib);
      };
      const auto measure_rsync = [&] {
        theirs.push_back(run_child({"rsync", "-a", "--dry-run", source.string() + "/", into}).seconds);
      };
      run_pair(round, measure_ours, measure_rsync);
    }
    table.push_back({"\"nothing changed\" pass, " + label + " (median)",
                     fmt("%.2f s, peak %.0f MiB", median(mine), peak), fmt("rsync -a --dry-run %.2f s", median(theirs)),
                     median(mine) / median(theirs), "0.5x or better"});
  }

  fs::path locate_db() const { return dir / "locate.db"; }

  ChildRun make_locate_db(const fs::path& backup) const {
    std::error_code ignored;
    fs::remove(locate_db(), ignored);  // a fresh database: updatedb would reuse the folders of an old one
    return run_child({"updatedb", "-l", "0", "--prunepaths", "", "--prunenames", "", "--prunefs", "", "-U",
                      backup.string(), "-o", locate_db().string()});
  }

  void index_build(const std::string& label, const fs::path& backup) {
    std::vector<double> mine, theirs, mine_peak, their_peak;
    for (int round = 0; round < repeats; ++round) {
      const ChildRun a = run_child(ours({"index", backup.string()}));
      const ChildRun b = make_locate_db(backup);
      mine.push_back(a.seconds);
      mine_peak.push_back(a.peak_mib);
      theirs.push_back(b.seconds);
      their_peak.push_back(b.peak_mib);
    }
    table.push_back({"index of " + label + ": build", fmt("%.2f s", median(mine)),
                     fmt("updatedb (locate database) %.2f s", median(theirs)), median(mine) / median(theirs),
                     "under 3 s"});
    table.push_back({"index of " + label + ": peak memory", fmt("%.0f MiB", median(mine_peak)),
                     fmt("updatedb %.0f MiB", median(their_peak)), median(mine_peak) / median(their_peak),
                     "under 170 MiB"});
  }

  void find_typed(const std::string& label, const fs::path& backup, const std::vector<std::string>& queries) {
    const fs::path db = locate_db();
    if (!fs::exists(db)) make_locate_db(backup);
    const fs::path query_file = dir / "queries.txt", answers = dir / "latencies.txt";
    {
      std::ofstream out(query_file);
      for (const auto& query : queries) out << query << '\n';
    }
    run_child(ours({"find", backup.string(), query_file.string()}), answers.string());
    std::vector<double> mine;
    {
      std::ifstream in(answers);
      for (double ms; in >> ms;) mine.push_back(ms);
    }
    std::vector<double> theirs;
    for (size_t i = 0; i < queries.size(); i += locate_every) {
      const std::string& query = queries[i];
      std::vector<std::string> args = {"plocate", "-i", "-d", db.string()};
      std::istringstream words(query);
      for (std::string word; words >> word;) args.push_back(word);
      const ChildRun run = run_child(args);
      theirs.push_back(run.seconds * 1000.0);
    }
    table.push_back({"find_files over " + label + ", p99 of " + std::to_string(queries.size()) + " typed queries",
                     fmt("%.1f ms (p50 %.2f ms)", percentile(mine, 0.99), percentile(mine, 0.5)),
                     fmt("plocate -i %.1f ms p99 (p50 %.1f ms", percentile(theirs, 0.99), percentile(theirs, 0.5)) +
                         ", " + std::to_string(theirs.size()) + " queries)",
                     percentile(mine, 0.99) / percentile(theirs, 0.99), "under 50 ms p99"});
  }

  // Our memory after a first backup and one search, and after a quiet while (asked for by name only,
  // since it waits): the rows come from the child's lines.
  void memory_after_run(const std::string& label, const fs::path& drive, const std::string& query) {
    std::error_code ignored;
    fs::remove_all(drive / "Backup", ignored);
    const fs::path lines = dir / "memory.txt";
    run_child(ours({"memory", query, std::to_string(memory_later_seconds)}), lines.string());
    std::ifstream in(lines);
    for (std::string line; std::getline(in, line);) {
      const size_t colon = line.rfind(": ");
      table.push_back({"memory, " + label + ", " + line.substr(0, colon), line.substr(colon + 2), "", 0, ""});
    }
  }

  void at_size(size_t count, bool distinct) {
    const std::string label = (count >= 1000000 ? std::to_string(count / 1000000) + ",000,000 files"
                                                 : std::to_string(count / 1000) + ",000 files") +
                              (distinct ? " of distinct names" : "");
    const fs::path source = dir / "Documents", drive = dir / "Drive";
    std::printf("generating %s of 4 KiB...\n", label.c_str());
    std::fflush(stdout);
    const bool copies = runs("copy") || runs("unchanged") || only.count("memory");
    // Without a copy, the tree is made where the backup holds the source's files.
    Tree tree = generate_tree_of_small_files(copies ? source : drive / "Backup" / source.filename(), count, distinct);
    fs::create_directories(drive);
    write_settings(source, drive);
    if (runs("copy")) first_copy(label + " of 4 KiB", source, drive);
    else if (copies && (runs("unchanged") || runs("index") || runs("find"))) run_child(ours({"backup"}));
    if (runs("unchanged")) nothing_changed(label, source, drive / "Backup");
    std::error_code ignored;
    fs::remove(locate_db(), ignored);
    if (runs("index")) index_build(label, drive / "Backup");
    if (runs("find")) find_typed(label, drive / "Backup", typed_queries(tree.sample_rels, 600));
    if (only.count("memory")) memory_after_run(label, drive, typed_queries(tree.sample_rels, 600).back());
    print_table();
    fs::remove_all(source, ignored);
    fs::remove_all(drive, ignored);
  }

  void home_mix() {
    const fs::path source = dir / "Home mix", drive = dir / "Drive";
    std::printf("generating the home-like mix...\n");
    std::fflush(stdout);
    const Tree tree = generate_home_mix(source);
    fs::create_directories(drive);
    write_settings(source, drive);
    first_copy("home-like mix of " + std::to_string(tree.files) + " files, " +
                   fmt("%.1f GB", static_cast<double>(tree.bytes) / 1e9),
               source, drive);
    print_table();
    std::error_code ignored;
    fs::remove_all(source, ignored);
    fs::remove_all(drive, ignored);
  }
};

std::vector<size_t> parse_counts(const std::string& text) {
  std::vector<size_t> counts;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) counts.push_back(std::stoul(item));
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--child") return child_main({args.begin() + 1, args.end()});

  std::vector<size_t> counts = {100000, 1000000};
  std::vector<std::string> trees = {"repeated", "distinct"};
  bool mix = true;
  Bench bench;
  bench.self = fs::canonical("/proc/self/exe").string();
  std::optional<fs::path> parent;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--files" && i + 1 < args.size()) counts = parse_counts(args[++i]);
    else if (args[i] == "--repeats" && i + 1 < args.size()) bench.repeats = std::max(1, std::stoi(args[++i]));
    else if (args[i] == "--no-mix") mix = false;
    else if (args[i] == "--memory-later" && i + 1 < args.size()) bench.memory_later_seconds = std::max(0, std::stoi(args[++i]));
    else if (args[i] == "--names" && i + 1 < args.size()) {
      trees.clear();
      bool known = true;
      std::stringstream in(args[++i]);
      for (std::string kind; std::getline(in, kind, ',');) {
        known = known && (kind == "repeated" || kind == "distinct");
        trees.push_back(kind);
      }
      if (trees.empty() || !known) {
        std::fprintf(stderr, "--names takes repeated, distinct or both\n");
        return 2;
      }
    }
    else if (args[i] == "--locate-every" && i + 1 < args.size()) bench.locate_every = std::max(1, std::stoi(args[++i]));
    else if (args[i] == "--dir" && i + 1 < args.size()) parent = args[++i];
    else if (args[i] == "--ours" && i + 1 < args.size()) bench.self = fs::canonical(args[++i]).string();
    else if (args[i] == "--only" && i + 1 < args.size()) {
      std::stringstream in(args[++i]);
      for (std::string measure; std::getline(in, measure, ',');) bench.only.insert(measure);
    }
    else {
      std::fprintf(stderr, "usage: %s [--files 100000,1000000] [--repeats 3] [--no-mix] [--dir FOLDER] [--ours PROGRAM] "
                   "[--locate-every N] [--only copy,unchanged,index,find] [--names repeated,distinct] [--memory-later SECONDS]\n",
                   argv[0]);
      return 2;
    }
  }
  if (parent) setenv("TMPDIR", parent->c_str(), 1);
  qv::test::TestHome home;
  qv::test::TempFolder dir("qv-bench-speed");
  bench.dir = dir.path();
  std::printf("cores this run may use: %u; copy and scan threads: %u\n", qv::usable_cores(), qv::worker_threads());
  for (size_t count : counts)
    for (const std::string& kind : trees) bench.at_size(count, kind == "distinct");
  if (mix && bench.runs("copy")) bench.home_mix();
  return 0;
}
