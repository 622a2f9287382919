/*
 * Checks the listing and the refusals of browse against a backup folder that BackupFixture builds
 * on disk. Each test asks for a path and gets either a JSON listing or a refusal text; listed()
 * turns an unexpected refusal into a test failure, and names_of() reduces a listing to its names
 * in order. The refusal test reads the variant itself, because there the text is the result.
 */
#include "engine/find/browse.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "engine/find/backup_path.h"
#include "fakes/reading/backup_fixture.h"

namespace qv {
namespace {

using test::BackupFixture;
using ojson = nlohmann::ordered_json;

std::vector<std::string> names_of(const ojson& answer) {
  std::vector<std::string> names;
  for (const auto& entry : answer["entries"]) names.push_back(entry["name"]);
  return names;
}

// Records a failure and answers a null value on refusal, so the expectations that follow still
// run. The reference points into `outcome`; callers pass a temporary and must therefore copy the
// result, as `const ojson top` does, within the same statement.
const ojson& listed(const std::variant<ojson, std::string>& outcome) {
  if (auto* refusal = std::get_if<std::string>(&outcome)) ADD_FAILURE() << *refusal;
  static const ojson none;
  return std::holds_alternative<ojson>(outcome) ? std::get<ojson>(outcome) : none;
}

TEST(Browse, ListsFoldersFirstThenNamesWithHiddenOnesAndNoTemporaryCopies) {
  BackupFixture fixture;
  const ojson top = listed(browse(""));
  EXPECT_EQ(top["root"], fixture.backup_text());
  EXPECT_EQ(top["path"], fixture.backup_text());
  EXPECT_EQ(names_of(top), (std::vector<std::string>{"Desktop", "Documents", "Many", "Older copies", "Phones",
                                                     "Projects", "Sort", "Taxes", ".DS_Store"}));

  const ojson sort = listed(browse(fixture.backup_text() + "/Sort"));
  // The folder "z" comes before the files, and letter case does not count in the order of A.txt
  // and b.txt. The link points to a folder but is listed among the files.
  EXPECT_EQ(names_of(sort), (std::vector<std::string>{"z", "A.txt", "b.txt", "outside-link"}));
  const ojson& link = sort["entries"][3];
  EXPECT_EQ(link["is_dir"], false);
  EXPECT_EQ(link["size"], fixture.home().string().size());  // the link's own size
  EXPECT_EQ(link["path"], fixture.backup_text() + "/Sort/outside-link");
  EXPECT_EQ(sort["entries"][0]["size"], 0);

  const ojson docs = listed(browse(fixture.backup_text() + "/Documents"));
  const auto names = names_of(docs);
  // Only the exact lower-case ending marks a temporary copy, so the upper-case name stays in the
  // list.
  EXPECT_EQ(std::count(names.begin(), names.end(), "report.pdf.quorvale-copy"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "NOTES.QUORVALE-COPY"), 1);
  for (const auto& entry : docs["entries"]) {
    if (entry["name"] == "report.pdf") {
      EXPECT_EQ(entry["modified"], 1'765'000'000 + 9 * 86400);
    }
  }
}

TEST(Browse, TheBackupFolderInOtherLetterCaseIsListedUnderThatText) {
  BackupFixture fixture;
  // The text ends in a slash, so an entry's path must be this text plus the name, with no second
  // slash.
  const std::string upper = fixture.drive().string() + "/BACKUP/Documents/";
  const ojson answer = listed(browse(upper));
  EXPECT_EQ(answer["path"], upper);
  EXPECT_EQ(answer["entries"][0]["path"], upper + answer["entries"][0]["name"].get<std::string>());
}

TEST(Browse, RefusesWhatIsNotInTheBackup) {
  BackupFixture fixture;
  std::filesystem::create_directories(fixture.drive() / "Backup old");
  std::filesystem::create_symlink(fixture.home(), fixture.backup() / "home-link");
  const std::string refusal(kNotInBackup);
  const std::string b = fixture.backup_text();
  struct Case {
    std::string path;
    std::string answer;
  };
  // Two kinds of answer: the fixed refusal for a path outside the backup, and the system's error
  // for a path inside it that cannot be listed. The length 12 covers the 10 characters of
  // "/Documents", the null byte and the "x"; without it the string would end at the null and name
  // a valid folder.
  const Case cases[] = {
      {b + "/Documents/../..", refusal},
      {b + "/Documents/..", refusal},
      {fixture.drive().string() + "/Backup old", refusal},
      {fixture.drive().string(), refusal},
      {"Documents", refusal},
      {b + "/Sort/outside-link", refusal},
      {b + std::string("/Documents\0x", 12), refusal},
      {b + "/home-link/Desktop", refusal},
      {b + "/Sort/A.txt", "Could not open " + b + "/Sort/A.txt: Not a directory (os error 20)"},
      {b + "/Nowhere", "Could not open " + b + "/Nowhere: No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    const auto outcome = browse(c.path);
    ASSERT_TRUE(std::holds_alternative<std::string>(outcome)) << c.path;
    EXPECT_EQ(std::get<std::string>(outcome), c.answer) << c.path;
  }
}

TEST(Browse, ALinkThatStaysInsideTheBackupIsFollowed) {
  BackupFixture fixture;
  std::filesystem::create_directory_symlink(fixture.backup() / "Sort", fixture.backup() / "Sorted");
  const ojson answer = listed(browse(fixture.backup_text() + "/Sorted"));
  EXPECT_EQ(answer["entries"].size(), 4u);
}

}  // namespace
}  // namespace qv
