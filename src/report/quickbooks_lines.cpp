/*
 * Searches Documents, Desktop and the public Documents folder for ".qbw" files, and gives one line
 * for each folder that holds some. The search fills a list of CompanyFolder records, and the lines
 * are made from it afterwards. All roots share one deadline; when it passes, the remaining roots
 * are skipped but the folders found so far are still reported.
 */
#include "report/quickbooks_lines.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "common/text.h"
#include "common/fold_case.h"
#include "report/folder_entries.h"
#include "report/report_text.h"

namespace qv {
namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kSearchLimit{4};
// The root has depth 0 and a folder at depth 5 may still push its children, so files are found up
// to six folders below the root and no deeper.
constexpr int kMaxDepth = 5;

struct CompanyFolder {
  std::string path;
  uint64_t files = 0;
};

std::vector<fs::path> search_roots(const ReportContext& context) {
  std::vector<fs::path> roots;
  for (const auto& folder : context.defaults)
    if (folder.name == "Documents" || folder.name == "Desktop") roots.emplace_back(folder.path);
  const char* shared = std::getenv("PUBLIC");
  roots.push_back(fs::path(shared ? shared : "C:\\Users\\Public") / "Documents");
  return roots;
}

// The first file in a folder inserts a record with 0 files, and the increment below makes it 1;
// later files find the same record by its path.
void count_in(std::vector<CompanyFolder>& found, const fs::path& folder) {
  std::string path = path_text(folder);
  auto known = std::find_if(found.begin(), found.end(), [&](const CompanyFolder& f) { return f.path == path; });
  if (known == found.end()) known = found.insert(found.end(), CompanyFolder{path, 0});
  known->files += 1;
}

// Searches one root until the deadline; false when the deadline passed.
bool search_root(const fs::path& root, std::chrono::steady_clock::time_point deadline, const ReportClock& clock,
                 std::vector<CompanyFolder>& found) {
  std::vector<std::pair<fs::path, int>> stack{{root, 0}};
  while (!stack.empty()) {
    // Folder and depth must be taken out before pop_back destroys the pair. The callback also
    // grows the stack, so a reference into it would not last.
    const fs::path folder = std::move(stack.back().first);
    const int depth = stack.back().second;
    stack.pop_back();
    if (clock.monotonic() > deadline) return false;
    for_each_entry(folder, [&](std::string_view raw, const struct stat& st) {
      // The lower-case name serves only the tests, so "BOOKS.QBW" matches too; paths are built
      // from the raw name.
      std::string name = lower_text(utf8_lossy(raw));
      if (S_ISDIR(st.st_mode)) {
        if (depth <= kMaxDepth && !name.starts_with(".")) stack.emplace_back(folder / raw, depth + 1);
      } else if (S_ISREG(st.st_mode) && name.ends_with(".qbw")) {
        count_in(found, folder);
      }
    });
  }
  return true;
}

}  // namespace

void add_quickbooks_lines(const ReportContext& context, std::vector<ReportLine>& lines) {
  std::vector<CompanyFolder> found;
  // Taken once before the loop, so the limit covers the whole search and not each root.
  const auto deadline = context.deadline(kSearchLimit);
  for (const auto& root : search_roots(context))
    if (!search_root(root, deadline, context.clock, found)) break;

  // A prefix is enough, so "qbw32.exe" counts as QuickBooks being open.
  const bool open = std::any_of(context.processes.begin(), context.processes.end(),
                                [](const std::string& name) { return name.starts_with("qbw"); });
  for (const auto& folder : found) {
    const bool in = context.in_backup(folder.path);
    ReportLine line("business", in && !open ? "ok" : "warn", "QuickBooks",
                    with_commas(folder.files) + " company " + (folder.files == 1 ? "file" : "files"));
    line.path = folder.path;
    add_backup_fact(line, in);
    line.add_fact("QuickBooks", open ? "Open now" : "Closed");
    if (open) line.text = "Close QuickBooks before a backup so the company file can be copied.";
    offer_add(line, in, folder.path);
    lines.push_back(std::move(line));
  }
}

}  // namespace qv
