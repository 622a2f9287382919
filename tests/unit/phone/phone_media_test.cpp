/*
 * Checks the steps between a phone's file list and its backup folder: choosing which files count,
 * reading months out of paths, adding up totals, and making a folder name from the phone's name.
 * The cases pair literal inputs with exact results, so they need no phone and no drive. The folder
 * name rules build on each other: a name is sanitized, then cut to length with a fallback, then
 * numbered against the folders already taken.
 */
#include <gtest/gtest.h>

#include "common/text.h"
#include "phone/copy/phone_folder_name.h"
#include "phone/copy/phone_media.h"
#include "phone/job/phone_settings.h"

namespace qv {
namespace {

std::vector<CatalogEntry> catalogue(std::initializer_list<const char*> paths) {
  std::vector<CatalogEntry> entries;
  uint64_t index = 10;  // positions need not start at 0 once entries were dropped
  for (const char* path : paths) entries.push_back({path, 100, 5, index++});
  return entries;
}

std::vector<std::string> picked(const std::vector<CatalogEntry>& entries, const char* kind) {
  std::vector<std::string> paths;
  for (const PhoneFile& file : phone_media_files(entries, kind)) paths.push_back(file.path);
  return paths;
}

using Paths = std::vector<std::string>;

// On an iPhone every file counts unless a piece of its path is hidden, even one at the top. On
// Android known top folders such as DCIM and Pictures are taken first, in upper or lower case, and
// a file without a folder is left out.
TEST(PhoneMediaFiles, WhichFilesCount) {
  EXPECT_EQ(picked(catalogue({"DCIM/100APPLE/IMG_0001.HEIC", ".Trashes/x.jpg", "DCIM/.thumbs/y.jpg", "top.jpg"}), "iphone"),
            (Paths{"DCIM/100APPLE/IMG_0001.HEIC", "top.jpg"}));
  EXPECT_EQ(picked(catalogue({"DCIM/Camera/a.jpg", "Android/data/app/b.jpg", "dcim/x.jpg", "PICTURES/s.png"}), "android"),
            (Paths{"DCIM/Camera/a.jpg", "dcim/x.jpg", "PICTURES/s.png"}));
  EXPECT_EQ(picked(catalogue({"Android/data/app/b.jpg", "Notes/c.txt", ".hidden/d.jpg"}), "android"), (Paths{"Notes/c.txt"}))
      << "the fallback: any folder but Android/";
  EXPECT_EQ(picked(catalogue({"top.jpg"}), "android"), Paths{});
  // The WhatsApp media folder is the exception inside Android/, and its case must match.
  // `Music/song.mp3` stays out although `Notes/c.txt` was taken above, because the fallback
  // applies only when the first choice finds nothing.
  EXPECT_EQ(picked(catalogue({"Android/media/com.whatsapp/WhatsApp/Media/WhatsApp Images/IMG-1.jpg",
                              "android/media/com.whatsapp/WhatsApp/Media/x.jpg", "Music/song.mp3"}),
                   "android"),
            (Paths{"Android/media/com.whatsapp/WhatsApp/Media/WhatsApp Images/IMG-1.jpg"}));
  EXPECT_EQ(picked(catalogue({"DCIM//a.jpg", "/DCIM/b.jpg"}), "android"), (Paths{"DCIM//a.jpg"}))
      << "empty pieces are no hidden pieces; \"/DCIM\" has an empty top folder";
  // Only the exact pieces "." and ".." are exempt from the hidden rule, so "..." and "..x.jpg"
  // still count as hidden.
  EXPECT_EQ(picked(catalogue({"../x.jpg", "DCIM/./w.jpg", "DCIM/../../y.jpg", ".thumbs/x.jpg", "DCIM/.hidden.jpg",
                              "DCIM/.../z.jpg", "DCIM/..x.jpg"}),
                   "iphone"),
            (Paths{"../x.jpg", "DCIM/./w.jpg", "DCIM/../../y.jpg"}))
      << "\".\" and \"..\" are no hidden names: the copy fails such paths on their own lines";
}

TEST(PhoneMediaFiles, KeepTheirCatalogueIndex) {
  auto files = phone_media_files(catalogue({".hidden.jpg", "DCIM/a.jpg"}), "iphone");
  ASSERT_EQ(files.size(), 1u);
  // The hidden file had index 10 and was dropped, so this one keeps 11 instead of being
  // renumbered. The index comes last in `CatalogEntry` but second in `PhoneFile`.
  EXPECT_EQ(files[0], (PhoneFile{"DCIM/a.jpg", 11, 100, 5}));
}

TEST(MediaStats, MonthsFromRunsOfDigits) {
  // Year and month must stand in one run of digits: "202405" is enough, while "2100-12-01" splits
  // into runs of 4, 2 and 2 digits and gives nothing. The year 1994 is refused and 2100 is
  // accepted.
  const struct {
    const char* path;
    const char* month;
  } cases[] = {
      {"DCIM/Camera/IMG_20230415_101010.jpg", "2023-04"},
      {"DCIM/100APPLE/IMG_0001.HEIC", ""},
      {"VID_19940101.mp4", ""},
      {"PXL_20231315_1.jpg", ""},            // month 13
      {"x/20231315_20220101.jpg", "2022-01"},  // the first run fails, the next one counts
      {"2024/05/a.jpg", ""},                  // a run never spans two pieces
      {"202405/a.jpg", "2024-05"},
      {"Screenshot_2100-12-01.png", ""},
      {"IMG_21001201.png", "2100-12"},
  };
  for (const auto& c : cases) EXPECT_EQ(month_of_path(c.path), c.month) << c.path;
}

TEST(MediaStats, CountsFilesMediaAndTheMonthRange) {
  std::vector<PhoneFile> files{
      {"DCIM/IMG_20230415.jpg", 0, 10, 0},  {"DCIM/VID_20211201.MOV", 1, 20, 0},
      {"DCIM/IMG_0001.HEIC", 2, 30, 0},     {"Documents/notes_20200101.txt", 3, 40, 0},
      {"DCIM/noext", 4, 50, 0},
  };
  // All five files count towards `files` and the 150 bytes, but only the .jpg, .MOV and .HEIC are
  // media. The .HEIC has no month in its path, so it counts as media without touching the range.
  const PhoneLook look = media_stats(files);
  EXPECT_EQ(look.files, 5u);
  EXPECT_EQ(look.bytes, 150u);
  EXPECT_EQ(look.media, 3u);
  EXPECT_EQ(look.oldest, "2021-12") << "the text file's month does not count";
  EXPECT_EQ(look.newest, "2023-04");
  EXPECT_GT(look.at, 0);

  const PhoneLook undated = media_stats({{"DCIM/100APPLE/IMG_0001.HEIC", 0, 1, 0}});
  EXPECT_EQ(undated.media, 1u);
  EXPECT_EQ(undated.oldest, "");
  EXPECT_EQ(undated.newest, "");
}

TEST(PhoneFolderName, SanitizedNames) {
  // Each forbidden or control character becomes one underscore, even U+0085 with its two bytes;
  // white space and dots are then cut from both ends. "c1\xC2\x85" and "control" are separate
  // literals because a hex escape would otherwise swallow the "c" that follows.
  const struct {
    const char* name;
    const char* folder;
  } cases[] = {
      {"My iPhone: 2?", "My iPhone_ 2_"},
      {" Ann's iPhone. ", "Ann's iPhone"},
      {"...", ""},
      {"   ", ""},
      {"???", "___"},
      {"a<b>c|d*e\\f/g\"h", "a_b_c_d_e_f_g_h"},
      {"tab\there\x7f", "tab_here_"},
      {"c1\xC2\x85" "control", "c1_control"},
      {"\xC2\xA0" "Émilie\xE2\x80\x83", "Émilie"},  // no-break and em spaces are white space
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_name(c.name), c.folder) << c.name;
}

TEST(PhoneFolderName, FolderPaths) {
  // With no phones folder there is no path to show. Otherwise a saved folder name is used
  // unchanged, and only when it is empty is one made from the phone's name.
  EXPECT_EQ(phone_folder_path(std::nullopt, "iPhone", ""), "");
  EXPECT_EQ(phone_folder_path(std::filesystem::path("/B/Phones"), "My: iPhone", ""), "/B/Phones/My_ iPhone");
  EXPECT_EQ(phone_folder_path(std::filesystem::path("/B/Phones"), "My: iPhone", "Kept: as is"), "/B/Phones/Kept: as is");
  EXPECT_EQ(phone_folder_path(std::filesystem::path("/B/Phones"), "..", ""), "/B/Phones/Phone") << "as the copy names it";
  EXPECT_TRUE(is_plain_folder_name("iPhone (2)"));
  for (const char* bad : {"", ".", "..", "a/b"}) EXPECT_FALSE(is_plain_folder_name(bad)) << bad;
  // The length is given because a plain C string would end at the zero byte and test just "a".
  EXPECT_FALSE(is_plain_folder_name(std::string_view("a\0b", 3)));
}

TEST(PhoneLookJson, KeysInOrder) {
  // The numbers all differ, so two swapped fields would show, and comparing the dumped text also
  // fixes the order of the keys.
  PhoneLook look{1, 2, 3, "2020-01", "2021-02", 4, 5, "", 6};
  EXPECT_EQ(phone_look_json(look).dump(),
            R"({"files":1,"bytes":2,"media":3,"oldest":"2020-01","newest":"2021-02","storage_total":4,"storage_free":5,"problem":"","at":6})");
}

TEST(PhoneFolderName, LongNamesAreCutToOneNameAtALetter) {
  std::string letters;  // two bytes each
  for (int i = 0; i < 5000; ++i) letters += "\xC3\x96";
  const std::string base = phone_folder_base(letters);
  // A name may take 255 bytes. 127 letters of two bytes make 254, and a 128th would need 256, so
  // the cut falls before it.
  EXPECT_EQ(base.size(), 254u) << "127 whole letters";
  // Cutting at 255 bytes leaves the 254 letters and a blank, and the blank is then trimmed too.
  EXPECT_EQ(phone_folder_base(std::string(254, 'a') + " .b"), std::string(254, 'a')) << "no blank or dot at the end";
  EXPECT_EQ(phone_folder_base(" ? "), "_");
  EXPECT_EQ(phone_folder_base(""), "Phone");

  std::vector<PhoneSetting> phones;
  for (int i = 0; i < 3; ++i) {
    PhoneSetting setting;
    // All three names start from the same long text, so the second and third need a number. The
    // base is cut further to make room for it, again between whole letters, or the UTF-8 check
    // below would fail.
    setting.folder = new_phone_folder_name(letters, phones);
    EXPECT_LE(setting.folder.size(), 255u);
    phones.push_back(setting);
  }
  EXPECT_EQ(phones[2].folder.substr(phones[2].folder.size() - 4), " (3)") << "the numbering is kept whole";
  EXPECT_TRUE(is_valid_utf8(phones[2].folder));
}

}  // namespace
}  // namespace qv
