#include <gtest/gtest.h>

#include <cmath>

#include "app/history.h"
#include "fakes/app/command_harness.h"
#include "fakes/app/test_home.h"
#include "fakes/common/temp_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;
using test::read_test_file;
using test::write_test_file;

Run run_at(int64_t when) {
  Run run;
  run.when = when;
  run.ok = true;
  run.message = "Finished";
  return run;
}

TEST(History, NoFileIsAnEmptyList) {
  test::TestHome home;
  test::CommandHarness commands;
  const auto reply = commands.call("history");
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.value, ojson::array());
}

TEST(History, FilesThatReadAsEmpty) {
  for (const char* text : {
           R"([{"when":1,"ok":true},{"when":2,"ok":true,)",  // torn in the middle of a write
           R"([{"ok":true,"ok":false}])",
           R"([{"files_new":-1}])",
           R"([{"total_bytes":"12"}])",
           R"([{"files_not_saved":-1}])",
           R"([{"when":1}] x)",
           R"({"when":1})",
           R"([{"phones":[{"last":1,"files":-2}]}])",
           R"([[1,true]])",
       }) {
    test::TestHome home;
    write_test_file(history_json_path(), text);
    EXPECT_TRUE(load_history().empty()) << text;
  }
}

TEST(History, ReadsOlderAndNewerFormsAlike) {
  test::TestHome home;
  write_test_file(history_json_path(),
                  "[ {\"when\": -3, \"ok\": true, \"seconds\": 12, \"note\": {\"x\": [null]}},\n"
                  "  {\"kind\": \"phone\", \"phones\": [{\"name\": \"Ann\", \"files\": 2}]} ]");
  const auto runs = load_history();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].when, -3);
  EXPECT_EQ(runs[0].seconds, 12.0);
  EXPECT_TRUE(runs[0].phones.empty());
  EXPECT_EQ(runs[0].snapshot, "");
  EXPECT_EQ(runs[1].kind, "phone");
  ASSERT_EQ(runs[1].phones.size(), 1u);
  EXPECT_EQ(runs[1].phones[0].files, 2u);
}

// A record of a release that did not count the files a run could not save keeps that unknown, also
// once a newer run is put before it; it never reads as every file saved.
TEST(History, FilesNotSavedStayUnknownInOlderRecords) {
  test::TestHome home;
  write_test_file(history_json_path(), R"([{"when":1,"ok":true,"problems":["x: could not be read"]}])");
  qv::Run counted = run_at(2);
  counted.files_not_saved = 2;
  append_history(counted);
  const auto runs = load_history();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].files_not_saved, 2u);
  EXPECT_EQ(runs[1].files_not_saved, std::nullopt);
  const std::string text = read_test_file(history_json_path());
  EXPECT_EQ(text.find("\"files_not_saved\""), text.rfind("\"files_not_saved\"")) << text;
  EXPECT_NE(write_run_json(counted).find(R"("phones":[],"files_not_saved":2})"), std::string::npos);
}

TEST(History, WritesTheCompactFileForm) {
  qv::Run run = run_at(1700000000);
  run.seconds = 2.5;
  run.problems = {"a \"b\""};
  run.phones = {PhoneRun{}};
  run.phones[0].name = "Ann";
  EXPECT_EQ(write_run_json(run),
            R"({"when":1700000000,"ok":true,"kind":"","message":"Finished","dest":"","snapshot":"","files_new":0,)"
            R"("files_changed":0,"total_files":0,"total_bytes":0,"bytes_added":0,"seconds":2.5,"problems":["a \"b\""],)"
            R"("ejected":false,"phones":[{"name":"Ann","files":0,"bytes":0,"kept":0,"media":0,"oldest":"","newest":"",)"
            R"("also_in_backup":0,"folder":"","on_phone_files":0,"on_phone_bytes":0,"storage_total":0,"storage_free":0,)"
            R"("problem":"","errors":[]}]})");
  EXPECT_EQ(history_json({}), "[]");
}

TEST(History, SecondsThatAreNotFiniteAreWrittenAsZero) {
  test::TestHome home;
  qv::Run run = run_at(1);
  run.seconds = std::nan("");
  append_history(run);
  run.seconds = INFINITY;
  append_history(run);
  const auto runs = load_history();
  ASSERT_EQ(runs.size(), 2u) << "the history stays readable";
  EXPECT_EQ(runs[0].seconds, 0.0);
  EXPECT_EQ(runs[1].seconds, 0.0);
}

TEST(History, KeepsTheNewest500) {
  test::TestHome home;
  std::vector<qv::Run> runs;
  for (int64_t when = 500; when >= 1; --when) runs.push_back(run_at(when));
  write_test_file(history_json_path(), history_json(runs));
  append_history(run_at(501));
  const auto stored = load_history();
  ASSERT_EQ(stored.size(), 500u);
  EXPECT_EQ(stored.front().when, 501);
  EXPECT_EQ(stored[1].when, 500);
  EXPECT_EQ(stored.back().when, 2);

  test::CommandHarness commands;
  const auto reply = commands.call("history");
  ASSERT_EQ(reply.value.size(), 500u);
  EXPECT_EQ(reply.value[0]["when"], 501);
  EXPECT_EQ(reply.value[0].dump(), write_run_json(stored[0]));
}

TEST(History, ATornFileIsKeptAsideBeforeTheNextRunReplacesIt) {
  test::TestHome home;
  const std::string torn = R"([{"when":1,"ok":true},{"when")";
  write_test_file(history_json_path(), torn);
  append_history(run_at(7));
  ASSERT_EQ(load_history(), std::vector<qv::Run>{run_at(7)});
  size_t kept = 0;
  for (const auto& entry : fs::directory_iterator(home.data_dir()))
    if (entry.path().filename().string().starts_with("history.json.unreadable-")) {
      ++kept;
      EXPECT_EQ(read_test_file(entry.path()), torn);
    }
  EXPECT_EQ(kept, 1u);
}

TEST(Recent, KeepsTheFirst500CopiedAndReadsBack) {
  test::TestHome home;
  std::vector<std::string> copied;
  for (int i = 0; i < 600; ++i) copied.push_back("Documents/" + std::to_string(i));
  write_recent("/Volumes/B/Quorvale", copied);
  const Recent recent = load_recent();
  EXPECT_EQ(recent.dir, "/Volumes/B/Quorvale");
  EXPECT_GT(recent.when, 0);
  ASSERT_EQ(recent.copied.size(), 500u);
  EXPECT_EQ(recent.copied.back(), "Documents/499");
  EXPECT_TRUE(read_test_file(recent_json_path()).starts_with(R"({"dir":"/Volumes/B/Quorvale","when":)"));

  write_recent("/Volumes/B/Quorvale", {});
  EXPECT_TRUE(load_recent().copied.empty());
  write_test_file(recent_json_path(), R"({"dir":7})");
  EXPECT_EQ(load_recent().dir, "");
}

}  // namespace
}  // namespace qv
