/*
 * Chooses which edition of the terms applies and records which one the user accepted. Each call to
 * load_terms parses the text built into the program, then lets a stored file replace it only if
 * that file is complete and newer. Parsing is all or nothing: open_complete asks for the full set
 * of fields before their values are read. Acceptance goes into the settings through
 * update_settings.
 */
#include "app/terms.h"

#include <algorithm>
#include <stdexcept>

#include "app/record_fields.h"
#include "app/settings.h"
#include "common/json_record.h"

// The built-in edition, legal/terms.json, is assembled into the program as it stands
// (the project folder is on the include path, which the compiler hands to the assembler).
asm(".section .rodata\n"
    ".global qv_builtin_terms_begin\n"
    "qv_builtin_terms_begin:\n"
    ".incbin \"legal/terms.json\"\n"
    ".global qv_builtin_terms_end\n"
    "qv_builtin_terms_end:\n"
    ".byte 0\n"
    ".previous\n");
// Declared as arrays so that the names stand for the label addresses; a pointer declaration would
// read the text's own bytes as an address.
extern "C" const char qv_builtin_terms_begin[];
extern "C" const char qv_builtin_terms_end[];

namespace qv {

using ojson = nlohmann::ordered_json;

namespace {

// Every field must be there: an object with all keys, or an array of exactly that many values.
std::optional<RecordFields> open_complete(const ojson& value, std::initializer_list<std::string_view> names) {
  auto fields = RecordFields::open(value, names);
  if (!fields || !fields->all_present()) return std::nullopt;
  if (value.is_array() && value.size() != names.size()) return std::nullopt;
  return fields;
}

bool read_section(const ojson& value, Section& out) {
  const auto f = open_complete(value, {"heading", "paras"});
  return f && read_field((*f)[0], out.heading) && read_field((*f)[1], out.paras);
}

}  // namespace

std::string_view builtin_terms_text() {
  // The zero byte comes after the end label, so it is not part of the length.
  return {qv_builtin_terms_begin, static_cast<size_t>(qv_builtin_terms_end - qv_builtin_terms_begin)};
}

std::optional<Terms> parse_terms(std::string_view text) {
  const auto json = parse_record_text(text);
  if (!json) return std::nullopt;
  const auto f = open_complete(*json, {"version", "updated", "title", "intro", "sections"});
  Terms terms;
  if (!f || !read_field((*f)[0], terms.version) || !read_field((*f)[1], terms.updated) ||
      !read_field((*f)[2], terms.title) || !read_field((*f)[3], terms.intro) ||
      !read_list((*f)[4], terms.sections, read_section))
    return std::nullopt;
  return terms;
}

// Empty `updated`, `intro` or section paragraphs are let through; only the version, title,
// sections and headings count.
bool terms_complete(const Terms& terms) {
  return terms.version != 0 && !terms.title.empty() && !terms.sections.empty() &&
         std::none_of(terms.sections.begin(), terms.sections.end(),
                      [](const Section& section) { return section.heading.empty(); });
}

std::filesystem::path terms_path() { return data_dir() / "terms.json"; }

Terms load_terms() {
  auto builtin = parse_terms(builtin_terms_text());
  if (!builtin) throw std::logic_error("legal/terms.json is built into the app");
  const FileText file = read_file_text(terms_path());
  if (!file.ok) return *builtin;
  auto stored = parse_terms(file.text);
  // With edition 3 built in, a complete stored 4 wins, while a stored 3 or 2 is ignored.
  if (stored && terms_complete(*stored) && stored->version > builtin->version) return *stored;
  return *builtin;
}

std::optional<std::string> record_terms_accepted(uint32_t version) {
  const uint32_t current = load_terms().version;
  return update_settings([&](Settings& settings) {
    // The version is capped at the current one and cannot lower the stored one: with 2 stored and
    // 3 current, 9 records 3 and 1 leaves 2.
    settings.terms_accepted = std::max(settings.terms_accepted, std::min(version, current));
  });
}

ojson terms_json(const Terms& terms) {
  ojson sections = ojson::array();
  for (const auto& section : terms.sections)
    sections.push_back(ojson{{"heading", section.heading}, {"paras", section.paras}});
  return ojson{{"version", terms.version},
               {"updated", terms.updated},
               {"title", terms.title},
               {"intro", terms.intro},
               {"sections", std::move(sections)}};
}

}  // namespace qv
