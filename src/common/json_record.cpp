#include "common/json_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "common/local_time.h"

namespace qv {

namespace {

// strerror_r comes in two flavours; these pick the message out of either.
[[maybe_unused]] const char* error_message(int rc, const char* buffer) { return rc == 0 ? buffer : "Unknown error"; }
[[maybe_unused]] const char* error_message(const char* message, const char*) { return message; }

// nlohmann's messages start with "[json.exception.parse_error.101] "; the rest reads well alone.
std::string without_exception_tag(const char* what) {
  std::string text = what;
  if (!text.empty() && text.front() == '[') {
    const auto end = text.find("] ");
    if (end != std::string::npos) text.erase(0, end + 2);
  }
  return text;
}

// Builds the value from the parser's events with an explicit stack, so that no step recurses. A
// problem inside a member of a top-level object drops that member (it reads as null) and skips the
// rest of it; any other problem ends the reading.
class StrictBuilder final : public nlohmann::json_sax<ojson> {
 public:
  explicit StrictBuilder(int max_depth) : max_depth_(max_depth) {}

  bool null() override { return add(nullptr); }
  bool boolean(bool value) override { return add(value); }
  bool number_integer(number_integer_t value) override { return add(value); }
  bool number_unsigned(number_unsigned_t value) override { return add(value); }
  bool number_float(number_float_t value, const string_t&) override { return add(value); }
  bool string(string_t& value) override { return add(std::move(value)); }
  bool binary(binary_t& value) override { return add(ojson::binary(value)); }
  bool start_object(std::size_t) override { return open(ojson::object()); }
  bool start_array(std::size_t) override { return open(ojson::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& key) override {
    if (skipping_ > 0) return true;
    if (open_.size() == 1) member_ = key;
    auto& keys = open_.back().keys;
    const auto [seen, is_new] = keys.emplace(key, keys.size());
    if (!is_new) {
      std::string description = "the key \"" + key + "\" is repeated in one object";
      if (open_.size() > 1) return problem(open_.size(), std::move(description));
      return repeated_member(seen->second, std::move(description));
    }
    key_ = std::move(key);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    return problem(0, without_exception_tag(error.what()));
  }

  StrictJson result() && {
    StrictJson out;
    if (whole_text_failed_) out.value = nullptr;
    else out.value = std::move(root_);
    out.problem = std::move(problem_);
    out.problem_member = std::move(problem_member_);
    return out;
  }

 private:
  struct Open {
    ojson* container;
    // For objects: the keys seen so far, each with the place of its member.
    std::unordered_map<std::string, std::size_t> keys;
  };

  // Places a value where the parser is: the root, the end of the open list, or the open object
  // under the last key (known to be new, so the object's own insert, which searches, is not needed).
  ojson* place(ojson value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    ojson& container = *open_.back().container;
    if (container.is_array()) {
      container.push_back(std::move(value));
      return &container.back();
    }
    auto& members = container.get_ref<ojson::object_t&>();
    members.emplace_back(std::move(key_), std::move(value));
    return &members.back().second;
  }

  bool add(ojson value) {
    if (skipping_ > 0) return true;
    if (dropping_value_) dropping_value_ = false;
    else place(std::move(value));
    return true;
  }

  bool open(ojson container) {
    if (skipping_ > 0 || dropping_value_) {
      dropping_value_ = false;
      ++skipping_;
      return true;
    }
    const size_t level = open_.size() + 1;
    if (level > static_cast<size_t>(std::max(max_depth_, 0))) {
      return problem(level, "the value is nested more than " + std::to_string(max_depth_) + " levels deep");
    }
    open_.push_back(Open{place(std::move(container)), {}});
    return true;
  }

  bool close() {
    if (skipping_ > 0) --skipping_;
    else open_.pop_back();
    return true;
  }

  // level: how deep the problem lies (1 for the top-level value itself, 0 for the text as a whole).
  bool problem(size_t level, std::string description) {
    const bool in_member = level >= 2 && root_.is_object() && !open_.empty();
    if (!in_member) {
      whole_text_failed_ = true;
      problem_ = std::move(description);
      problem_member_.clear();
      return false;
    }
    if (problem_.empty()) {
      problem_ = std::move(description);
      problem_member_ = member_;
    }
    // The member reads as null; what is still open inside it (and what opens now) is skipped.
    if (open_.size() == 1) place(nullptr);
    else root_.get_ref<ojson::object_t&>().back().second = nullptr;
    skipping_ = level - 1;
    open_.resize(1);
    return true;
  }

  // A top-level member named twice: neither value can be trusted, so the member reads as null,
  // the value that follows is dropped, and the member is named as the problem.
  bool repeated_member(std::size_t place, std::string description) {
    if (problem_.empty()) {
      problem_ = std::move(description);
      problem_member_ = member_;
    }
    std::next(root_.get_ref<ojson::object_t&>().begin(), static_cast<std::ptrdiff_t>(place))->second = nullptr;
    dropping_value_ = true;
    return true;
  }

  int max_depth_;
  ojson root_;
  std::vector<Open> open_;
  std::string key_;     // the key of the member whose value comes next
  std::string member_;  // the top-level member being read
  size_t skipping_ = 0;
  bool dropping_value_ = false;  // the next value, of a repeated top-level member, is not kept
  bool whole_text_failed_ = false;
  std::string problem_;
  std::string problem_member_;
};

// The code unit of the four hex digits at `at`, or -1.
int escaped_unit(std::string_view text, size_t at) {
  if (at + 4 > text.size()) return -1;
  int unit = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool is_high_surrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

class TempFileGuard {
 public:
  explicit TempFileGuard(std::filesystem::path path) : path_(std::move(path)) {}
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  ~TempFileGuard() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  void release() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

std::filesystem::path temp_path_beside(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  auto name = "." + path.filename().string() + ".tmp-" + std::to_string(getpid()) + "-" +
              std::to_string(counter.fetch_add(1));
  return path.parent_path() / name;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Makes a finished rename survive a power cut; a folder that cannot be synced changes nothing.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string os_error_text(int errnum) {
  char buffer[256] = {};
  const char* message = error_message(strerror_r(errnum, buffer, sizeof buffer), buffer);
  return std::string(message) + " (os error " + std::to_string(errnum) + ")";
}

StrictJson read_json_strict(std::string_view text, int max_depth) {
  StrictJson out;
  // nlohmann skips a byte-order mark by itself; a record file must not start with one.
  if (text.starts_with("\xEF\xBB\xBF")) {
    out.problem = "a byte-order mark precedes the JSON value";
    return out;
  }
  // nlohmann takes a NUL byte for the end of the text; JSON allows none anywhere.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    out.problem = "a NUL byte at offset " + std::to_string(nul) + " is not JSON";
    return out;
  }
  StrictBuilder builder(max_depth);
  ojson::sax_parse(text.begin(), text.end(), &builder);
  return std::move(builder).result();
}

std::string with_lone_surrogates_replaced(std::string_view text) {
  std::string out(text);
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      in_string = !in_string;
      continue;
    }
    if (!in_string || text[i] != '\\' || i + 1 == text.size()) continue;
    if (text[i + 1] != 'u') {
      ++i;  // an escaped quotation mark or backslash neither ends the string nor escapes what follows
      continue;
    }
    const int unit = escaped_unit(text, i + 2);
    const bool pair = is_high_surrogate(unit) && text.substr(i + 6, 2) == "\\u" &&
                      is_low_surrogate(escaped_unit(text, i + 8));
    if (pair) {
      i += 11;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      out.replace(i, 6, "\\ufffd");
      i += 5;
    }
  }
  return out;
}

std::variant<ojson, std::string> parse_json_strict(std::string_view text) {
  StrictJson read = read_json_strict(text);
  if (!read.problem.empty()) return std::move(read.problem);
  return std::move(read.value);
}

FileText read_file_text(const std::filesystem::path& path) {
  FileText result;
  // O_NONBLOCK: opening a named pipe put in place of a record must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    result.missing = errno == ENOENT;
    result.text = os_error_text(errno);
    return result;
  }
  // Records are read only from regular files; anything else reads as unusable.
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    result.text = os_error_text(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    ::close(fd);
    return result;
  }
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      result.text = os_error_text(errno);
      ::close(fd);
      return result;
    }
  }
  ::close(fd);
  result.ok = true;
  result.text = std::move(text);
  return result;
}

namespace {

int rename_over(const char* from, const char* to) { return ::rename(from, to) == 0 ? 0 : errno; }

// Puts `from` at `to` only while no entry has that name. A file system without the no-replace
// rename (FUSE exFAT answers EINVAL, and takes no hard link either) gets the name claimed by an
// exclusive create, which it refuses for a name it already holds, and the file renamed over that
// claim of ours.
int rename_onto_free_name(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  const int claim = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (claim < 0) return errno;
  struct stat claimed {};
  const bool known = ::fstat(claim, &claimed) == 0;
  ::close(claim);
  if (::rename(from, to) == 0) return 0;
  const int error = errno;
  // The empty claim goes again, unless something else has taken its name meanwhile.
  struct stat now {};
  if (known && ::lstat(to, &now) == 0 && now.st_dev == claimed.st_dev && now.st_ino == claimed.st_ino) ::unlink(to);
  return error;
}

// The bytes written to a temporary file beside path and flushed to disk, then put at path by
// `place` (0 or an errno).
std::string write_then_place(const std::filesystem::path& path, std::string_view bytes,
                             int (*place)(const char* from, const char* to)) {
  const auto folder = path.parent_path();
  if (!folder.empty()) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return os_error_text(error.value());
  }
  const auto temp = temp_path_beside(path);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return os_error_text(errno);
  TempFileGuard guard(temp);
  // A replaced file keeps its permissions.
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) ::fchmod(fd, existing.st_mode & 07777);
  const bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
  const int write_errno = errno;
  if (::close(fd) != 0 && written) return os_error_text(errno);
  if (!written) return os_error_text(write_errno);
  if (const int error = place(temp.c_str(), path.c_str()); error != 0) return os_error_text(error);
  guard.release();
  sync_folder(folder);
  return {};
}

}  // namespace

std::string write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  return write_then_place(path, bytes, rename_over);
}

std::string write_file_new(const std::filesystem::path& path, std::string_view bytes) {
  return write_then_place(path, bytes, rename_onto_free_name);
}

std::filesystem::path keep_aside(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return {};
  const auto base = path.string() + ".unreadable-" + std::to_string(now_secs());
  for (int n = 1; n < 1000; ++n) {
    const std::string target = n == 1 ? base : base + "-" + std::to_string(n);
    // Never over an earlier file kept aside in the same second.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
    if (errno == EINVAL) {
      // A file system without the no-replace rename: a hard link refuses an existing name too.
      if (::link(path.c_str(), target.c_str()) == 0) {
        ::unlink(path.c_str());
        return target;
      }
    }
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

std::string keep_aside_before_replacing(const std::filesystem::path& path) {
  errno = 0;
  if (!keep_aside(path).empty()) return {};
  const int reason = errno;
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return {};
  return os_error_text(reason ? reason : EIO);
}

}  // namespace qv
