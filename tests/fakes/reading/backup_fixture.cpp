#include "fakes/reading/backup_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <stdexcept>

#include "app/flags.h"
#include "app/settings.h"

namespace qv::test {
namespace fs = std::filesystem;

void write_file(const fs::path& path, std::string_view bytes, int64_t modified) {
  write_test_file(path, bytes);
  if (modified > 0) {
    const timespec times[2] = {{modified, 0}, {modified, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
}

BackupFixture::BackupFixture() {
  fs::create_directories(home() / "Desktop");
  fs::create_directories(home() / "Documents");
  fs::create_directories(projects());

  const fs::path b = backup();
  const int64_t day = 86400, base = 1'765'000'000;  // early December 2025
  // Current copies: the home folder's files at the top, the extra folder under its own name.
  write_file(b / "Documents/report.pdf", "report, current", base + 9 * day);
  write_file(b / "Documents/Reports/report-final.pdf", "final report", base + 5 * day);
  write_file(b / "Documents/old-report.pdf", "old report", base + 8 * day);
  write_file(b / "Taxes/2023/report.pdf", "tax report", base + 1 * day);
  write_file(b / "Desktop/plan.txt", "desktop plan", base + 2 * day);
  write_file(b / "Projects/plan.txt", "project plan", base + 3 * day);
  write_file(b / "Phones/iPhone/DCIM/IMG_1.JPG", "jpeg bytes", base + 4 * day);
  write_file(b / "Documents/Older copies/kept.txt", "a folder named like the sets, deeper down", base);
  write_file(b / "Documents/NOTES.QUORVALE-COPY", "capital suffix: a real file", base);
  write_file(b / "Documents/report.pdf.quorvale-copy", "half a copy", base);
  write_file(b / ".DS_Store", "finder", base);
  write_file(b / ".quorvale-backup-folder", "5f0c2d9e8a7b41c3a6e2d1f09b8c7a65\n", base);  // the folder's mark
  write_file(b / "Sort/b.txt", "b", base);
  write_file(b / "Sort/A.txt", "A", base);
  fs::create_directories(b / "Sort/z");
  for (int i = 0; i < 45; ++i) {
    write_file(b / "Many" / ("item-" + std::to_string(100 + i) + ".txt"), "item " + std::to_string(i),
               base + i * 60);
  }
  fs::create_symlink(home(), b / "Sort/outside-link");
  const timespec link_times[2] = {{base, 0}, {base, 0}};
  utimensat(AT_FDCWD, (b / "Sort/outside-link").c_str(), link_times, AT_SYMLINK_NOFOLLOW);
  // Dated sets of older copies, one name that is not a set, and a set holding a file gone since.
  write_file(b / "Older copies/2025-12-01 09.00 AM/Documents/report.pdf", "report, oldest", base - 3 * day);
  write_file(b / "Older copies/2025-12-03 08.30 PM/Documents/report.pdf", "report, older", base - day);
  write_file(b / "Older copies/2025-12-03 08.30 PM/Documents/gone.txt", "deleted since", base - day);
  write_file(b / "Older copies/old stuff/Documents/ignored.txt", "not a set", base);
  use_destination();
}

BackupFixture::~BackupFixture() { forget_backup_index(); }

void BackupFixture::use_destination() const {
  Settings settings = default_settings();
  settings.setup_done = true;
  settings.extra = {projects().string()};
  settings.dest = Dest{drive().string(), "removable", "Test Drive", "Backup"};
  if (auto error = write_settings(settings)) throw std::runtime_error(*error);
  forget_backup_index();
}

void BackupFixture::forget_destination() const {
  Settings settings = default_settings();
  if (auto error = write_settings(settings)) throw std::runtime_error(*error);
  forget_backup_index();
}

}  // namespace qv::test
