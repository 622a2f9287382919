/*
 * Makes a usable folder name from whatever a phone calls itself, and joins it to the phones
 * folder. A stored folder name wins over one made from the phone's name, so renaming the phone
 * does not move its backup.
 */
#include "phone/copy/phone_folder_name.h"

#include "common/text.h"
#include "engine/copy/name_fit.h"

namespace qv {

std::string sanitize_name(std::string_view name) {
  std::string cleaned;
  cleaned.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    // U+0080 to U+009F are the two bytes C2 80 to C2 9F.
    if (byte == 0xC2 && i + 1 < name.size()) {
      // The pair becomes a single "_" and its second byte is skipped. Other bytes from 0x80 up
      // pass unchanged, which keeps accented letters whole.
      const auto next = static_cast<unsigned char>(name[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        cleaned.push_back('_');
        ++i;
        continue;
      }
    }
    const bool control = byte < 0x20 || byte == 0x7F;
    const bool reserved = std::string_view("<>:/\\|?*\"").find(static_cast<char>(byte)) != std::string_view::npos;
    cleaned.push_back(control || reserved ? '_' : static_cast<char>(byte));
  }
  std::string trimmed = trim_unicode(cleaned);
  while (!trimmed.empty() && trimmed.back() == '.') trimmed.pop_back();
  return trimmed;
}

// A name of dots alone, such as "...", is cleaned to nothing and gives "Phone".
std::string phone_folder_base(std::string_view name) {
  std::string base = sanitize_name(name);
  // Cut, the name may end in blanks or dots again.
  if (base.size() > kMaxNameBytes) base = sanitize_name(fit_name(base, ""));
  return base.empty() ? "Phone" : base;
}

std::string phone_folder_name(std::string_view name, std::string_view folder) {
  // The stored name is used as it is, without cleaning or cutting.
  return folder.empty() ? phone_folder_base(name) : std::string(folder);
}

std::string phone_folder_path(const std::optional<std::filesystem::path>& phones_folder, std::string_view name,
                              std::string_view folder) {
  if (!phones_folder) return {};
  return path_text(*phones_folder / phone_folder_name(name, folder));
}

bool is_plain_folder_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace qv
