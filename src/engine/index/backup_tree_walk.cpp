#include "engine/index/backup_tree_walk.h"

#include <dirent.h>
#include <fcntl.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "common/ascii_case.h"
#include "engine/place/junk_rules.h"
#include "engine/threads/ordered_tasks.h"
#include "engine/scan/scan.h"
#include "engine/threads/worker_threads.h"

namespace qv {
namespace {

// Folders are listed ahead on the calling thread until the tree is split into this many parts.
constexpr size_t kParts = 64;
constexpr int kSplitDepth = 3;

// Entries as one folder's or one subtree's walk met them, replayed to the visitor later in order.
// Folders are numbered as met: 0 is the walked folder itself, then 1, 2, ...
struct Recording {
  struct Entry {
    uint64_t size;
    int64_t modified;
    uint32_t parent;
    uint32_t name_end;  // in names
    bool folder;
  };
  std::vector<Entry> entries;
  std::string names;
  uint32_t folders = 1;

  std::string_view name(size_t i) const {
    const uint32_t begin = i == 0 ? 0 : entries[i - 1].name_end;
    return std::string_view(names).substr(begin, entries[i].name_end - begin);
  }

  void replay(uint32_t id, TreeVisitor& visitor) const {
    std::vector<uint32_t> ids(folders);
    ids[0] = id;
    uint32_t next = 1;
    for (size_t i = 0; i < entries.size(); ++i) {
      const Entry& entry = entries[i];
      if (entry.folder) ids[next++] = visitor.folder(ids[entry.parent], name(i));
      else visitor.file(ids[entry.parent], name(i), entry.size, entry.modified);
    }
  }
};

// Lists one folder into the recording as the folder numbered `number`; its folders are handed to
// `pushed` with their paths and numbers, in listing order. `skip` is given only for the walk's top.
template <typename Pushed>
void list_folder(const std::string& path, uint32_t number, const std::optional<std::string>* skip, Recording& out,
                 Pushed&& pushed) {
  DIR* dir = opendir(path.c_str());
  if (!dir) return;
  const int dir_fd = dirfd(dir);
  std::string child = path;
  if (!child.ends_with('/')) child.push_back('/');
  const size_t base = child.size();
  while (const dirent* entry = readdir(dir)) {
    const char* raw = entry->d_name;
    if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0) continue;
    const std::string_view name = raw;
    if (skip && *skip && ascii_iequals(name, **skip)) continue;
    // A folder needs no status of its own: one that cannot be read is skipped when it is opened.
    struct stat status {};
    if (entry->d_type != DT_DIR && fstatat(dir_fd, raw, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const bool folder = entry->d_type == DT_DIR || S_ISDIR(status.st_mode);
    if (!folder && is_backup_own_file(name, skip != nullptr)) continue;
    out.names.append(name);
    out.entries.push_back({static_cast<uint64_t>(status.st_size), modified_secs(status), number,
                           static_cast<uint32_t>(out.names.size()), folder});
    if (folder) {
      child.resize(base);
      child.append(name);
      pushed(child, out.folders++);
    }
  }
  closedir(dir);
}

// The whole subtree below a folder, in the order of a depth-first walk with a stack.
void record_subtree(const std::string& path, const std::optional<std::string>* skip, Recording& out) {
  std::vector<std::pair<std::string, uint32_t>> stack{{path, 0}};
  while (!stack.empty()) {
    auto [folder, number] = std::move(stack.back());
    stack.pop_back();
    list_folder(folder, number, number == 0 ? skip : nullptr, out,
                [&](const std::string& child, uint32_t child_number) { stack.emplace_back(child, child_number); });
  }
}

// A folder listed ahead on the calling thread, whose folders are either listed ahead too or
// recorded whole by a worker.
struct Part {
  Recording listing;                    // this folder's own entries only
  std::vector<std::string> child_paths;  // its folders, in listing order
  std::vector<int> children;            // per folder: the part listed ahead, or -1 - the task's number
};

class SplitWalk {
 public:
  SplitWalk(const std::string& top, const std::optional<std::string>* skip) { plan(top, skip); }

  void run(uint32_t id, TreeVisitor& visitor) {
    OrderedTasks<Recording> running(std::move(tasks_), worker_threads());
    replay(0, id, running, visitor);
  }

 private:
  void plan(const std::string& top, const std::optional<std::string>* skip) {
    parts_.push_back({});
    list_part(0, top, skip);
    // Breadth first, so the parts split the tree evenly; each level's folders become parts of
    // their own until there are enough to share among the threads.
    std::vector<int> level{0};
    for (int depth = 0; depth < kSplitDepth && !level.empty(); ++depth) {
      size_t pending = 0;
      for (int part : level) pending += parts_[part].child_paths.size();
      if (pending >= kParts) break;
      std::vector<int> next;
      for (int part : level) {
        for (size_t i = 0; i < parts_[part].child_paths.size(); ++i) {
          const int child = static_cast<int>(parts_.size());
          parts_.push_back({});
          parts_[part].children[i] = child;
          list_part(child, parts_[part].child_paths[i], nullptr);
          next.push_back(child);
        }
      }
      level = std::move(next);
    }
    number_tasks(0);
  }

  void list_part(int part, const std::string& path, const std::optional<std::string>* skip) {
    Part& p = parts_[part];
    list_folder(path, 0, skip, p.listing, [&](const std::string& child, uint32_t) {
      p.child_paths.push_back(child);
      p.children.push_back(kUnplanned);
    });
  }

  // The folders not listed ahead become tasks, listed in the order the replay needs them.
  void number_tasks(int part) {
    for (size_t i = parts_[part].children.size(); i-- > 0;) {
      int& child = parts_[part].children[i];
      if (child == kUnplanned) {
        tasks_.push_back([path = std::move(parts_[part].child_paths[i])] {
          Recording recording;
          record_subtree(path, nullptr, recording);
          return recording;
        });
        child = -static_cast<int>(tasks_.size());
      } else {
        number_tasks(child);
      }
    }
  }

  void replay(int part, uint32_t id, OrderedTasks<Recording>& running, TreeVisitor& visitor) {
    const Part& p = parts_[part];
    std::vector<uint32_t> ids;
    const Recording& listing = p.listing;
    for (size_t i = 0; i < listing.entries.size(); ++i) {
      const auto& entry = listing.entries[i];
      if (entry.folder) ids.push_back(visitor.folder(id, listing.name(i)));
      else visitor.file(id, listing.name(i), entry.size, entry.modified);
    }
    for (size_t i = p.children.size(); i-- > 0;) {
      const int child = p.children[i];
      if (child >= 0) replay(child, ids[i], running, visitor);
      else running.take(static_cast<size_t>(-child - 1)).replay(ids[i], visitor);
    }
  }

  static constexpr int kUnplanned = INT32_MIN;
  std::vector<Part> parts_;
  std::vector<std::function<Recording()>> tasks_;
};

}  // namespace

int64_t modified_secs(const struct stat& status) {
  return mtime_millis(status.st_mtim.tv_sec, status.st_mtim.tv_nsec) / 1000;
}

void walk_backup_tree(const std::filesystem::path& folder, uint32_t folder_id, const std::optional<std::string>& skip,
                      TreeVisitor& visitor) {
  SplitWalk(folder.native(), &skip).run(folder_id, visitor);
}

}  // namespace qv
