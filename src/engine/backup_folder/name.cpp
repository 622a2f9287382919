/*
 * Turns typed text into one usable folder name, or into the reason why there is none. A single
 * cleaning routine drops characters, trims the ends and then tests what is left; both the name and
 * the refusal sentence come from it, so they can't disagree. Joining a stored name to a path is
 * separate: it refuses nothing and replaces what could lead elsewhere.
 */
#include "engine/backup_folder/name.h"

#include "common/ascii_case.h"
#include "common/local_time.h"
#include "common/text.h"

namespace qv {
namespace {

constexpr size_t kMaxNameChars = 80;

// Length of the UTF-8 sequence that starts with this byte (input is valid UTF-8).
size_t sequence_length(unsigned char lead) {
  // The high bits of the lead byte tell the length: 0xE2 >> 4 is 0xE, so three bytes.
  if (lead < 0x80) return 1;
  if (lead >> 5 == 0x6) return 2;
  if (lead >> 4 == 0xE) return 3;
  return 4;
}

uint32_t code_point(std::string_view seq) {
  // Goes through unsigned char because a plain char may be signed, and a byte like 0xE2 would
  // widen to a huge number. The bytes E2 82 AC give 0x2000 | 0x80 | 0x2C = 0x20AC.
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(seq[i])); };
  switch (seq.size()) {
    case 1: return b(0);
    case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    default: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
  }
}

bool dropped(uint32_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  constexpr std::string_view kForbidden = "\\/:*?\"<>|";
  // The range test must come before the cast: U+013A cut to one byte is 0x3A, a colon, and the
  // letter would be dropped.
  return c < 0x80 && kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

size_t count_chars(std::string_view text) {
  size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

bool reserved_device_name(std::string_view name) {
  // Only the part before the first dot counts: "nul.txt" is refused, as is "com1", while "COM10"
  // has five characters and passes.
  std::string head(name.substr(0, name.find('.')));
  for (char& c : head)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  if (head == "CON" || head == "PRN" || head == "AUX" || head == "NUL") return true;
  return head.size() == 4 && (head.starts_with("COM") || head.starts_with("LPT")) && head[3] >= '0' &&
         head[3] <= '9';
}

enum class NameProblem { none, characters, dots, length, older_copies, device };

struct CleanedName {
  std::string name;
  NameProblem problem = NameProblem::none;
};

// The name is non-empty exactly when the problem is none. Dropping comes before the tests, so
// "CON?" becomes "CON" and is still refused.
CleanedName clean(std::string_view typed) {
  std::string valid = utf8_lossy(typed);
  std::string kept;
  for (size_t i = 0; i < valid.size();) {
    size_t length = std::min(sequence_length(static_cast<unsigned char>(valid[i])), valid.size() - i);
    std::string_view seq(valid.data() + i, length);
    if (!dropped(code_point(seq))) kept.append(seq);
    i += length;
  }
  // Trimmed until no dot, blank or white space is left at the end, however they are mixed: a
  // final dot would be dropped by some file systems, and "." or ".." is no folder of its own.
  const std::string trimmed = trim_unicode(kept);
  std::string name = trimmed;
  // One pass isn't enough: taking a final dot may bare a Unicode blank, and taking that may bare
  // another dot. The loop ends when a pass changes nothing.
  for (std::string before; name != before;) {
    before = name;
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    name = trim_unicode(name);
  }
  // Something was typed and only the trimming took it all: it was dots (and blanks).
  if (name.empty()) return {"", trimmed.empty() ? NameProblem::characters : NameProblem::dots};
  // Tested on the trimmed name: 80 letters and a final dot fit, and "older copies." is caught
  // below.
  if (count_chars(name) > kMaxNameChars) return {"", NameProblem::length};
  if (ascii_iequals(name, "Older copies")) return {"", NameProblem::older_copies};
  if (reserved_device_name(name)) return {"", NameProblem::device};
  return {name};
}

}  // namespace

std::optional<std::string> clean_folder_name(std::string_view typed) {
  CleanedName cleaned = clean(typed);
  if (cleaned.problem != NameProblem::none) return std::nullopt;
  return std::move(cleaned.name);
}

// The date has dashes because "/" can't be in a folder name.
std::string default_backup_folder_name() { return "Quorvale Backup " + format_local(now_secs(), "%m-%d-%Y"); }

// Meant for a name clean_folder_name refused; a usable one would fall into the default sentence.
std::string folder_name_refusal(std::string_view typed) {
  const std::string example = "\"" + default_backup_folder_name() + "\"";
  switch (clean(typed).problem) {
    case NameProblem::dots:
      return "A folder name can't be only dots. Type a name for the backup folder, like " + example + ".";
    // The 80 in this sentence is written out, so it must change together with kMaxNameChars.
    case NameProblem::length:
      return "A folder name can have at most 80 characters. Type a shorter name for the backup folder, like " +
             example + ".";
    case NameProblem::older_copies:
      return "\"Older copies\" is the folder inside the backup that keeps older copies of your files. Type another "
             "name for the backup folder, like " + example + ".";
    case NameProblem::device:
      return "That name is kept for a device (like CON, AUX, NUL, COM1 or LPT1, also before a dot). Type another "
             "name for the backup folder, like " + example + ".";
    default:
      return "Type a name for the backup folder, like " + example + ". These can't be used: \\ / : * ? \" < > |";
  }
}

std::filesystem::path join_owned(const std::filesystem::path& path, std::string_view name) {
  // Stored names can be edited outside the program: keep them one plain component inside path.
  std::string component(name);
  // Replaced before joining, since operator/ lets an absolute right side take the place of the
  // whole path: "/etc" becomes "_etc" and "../x" becomes ".._x". Different stored names can so
  // meet in one folder, like "a/b" and "a_b".
  for (char& c : component)
    if (c == '/' || c == '\0') c = '_';
  if (component.empty() || component == "." || component == "..") component = "_";
  return path / std::filesystem::path(component);
}

}  // namespace qv
