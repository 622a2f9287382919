/*
 * Runs the reading commands by name with JSON arguments, as the command table receives them, and
 * checks the values and refusals that come back. The fixture supplies the backup and settings, and
 * CommandHarness makes the calls and exposes the state the commands share. Some tests change that
 * state, the saved destination or the folder picker first, and the calls after it must see the
 * change.
 */
#include <gtest/gtest.h>

#include "app/shell_hooks.h"
#include "fakes/app/command_harness.h"
#include "fakes/reading/backup_fixture.h"

namespace qv {
namespace {

using test::BackupFixture;
using test::CommandHarness;

TEST(ReadingCommands, AnswerThroughTheCommandTable) {
  BackupFixture fixture;
  CommandHarness commands;
  const auto found = commands.call("find_files", {{"query", "plan"}});
  ASSERT_TRUE(found.ok) << found.refusal();
  EXPECT_EQ(found.value["total"], 2);

  const auto listed = commands.call("browse", {{"path", ""}});
  ASSERT_TRUE(listed.ok) << listed.refusal();
  EXPECT_EQ(listed.value["root"], fixture.backup_text());

  const auto home = commands.call("home_files");
  ASSERT_TRUE(home.ok) << home.refusal();
  EXPECT_EQ(home.value["files"], 58);

  const auto size = commands.call("folder_size", {{"path", (fixture.backup() / "Sort").string()}});
  // The Sort folder also holds a folder and a link, but only its two files count, with 2 bytes
  // between them.
  EXPECT_EQ(size.value.dump(), R"({"bytes":2,"files":2})");

  // One letter is too short to search for, so the answer is empty and finished whatever folders
  // exist.
  const auto folders = commands.call("find_folders", {{"query", "x"}});
  EXPECT_EQ(folders.value.dump(), R"({"folders":[],"finished":true})");

  EXPECT_TRUE(commands.call("user_folders").value.is_array());
  // Without a shell the folder dialog answers "cancelled".
  const auto cancelled = commands.call("pick_folder", {{"start", nullptr}, {"title", "Pick a folder"}});
  ASSERT_TRUE(cancelled.ok);
  EXPECT_TRUE(cancelled.value.is_null());
}

TEST(ReadingCommands, PickFolderOpensTheShellsDialogWhereTheFolderExists) {
  BackupFixture fixture;
  std::vector<FolderDialogRequest> asked;
  // Stands in for the shell's dialog: it keeps each request and answers with a fixed folder. It
  // refers to `asked` and `fixture`, so both must live for as long as it is set.
  set_folder_picker([&](const FolderDialogRequest& request) {
    asked.push_back(request);
    return std::optional<std::string>(fixture.projects().string());
  });
  CommandHarness commands;
  const auto picked = commands.call("pick_folder", {{"start", fixture.home().string()}, {"title", "Add a folder"}});
  const auto moved = commands.call("pick_folder", {{"start", (fixture.root() / "gone").string()}, {"title", nullptr}});
  // The picker outlasts the harness, so it is cleared here; otherwise a later call could reach
  // locals that are gone.
  set_folder_picker(nullptr);
  EXPECT_EQ(picked.value, fixture.projects().string());
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].start, fixture.home().string());
  EXPECT_EQ(asked[0].title, "Add a folder");
  EXPECT_EQ(asked[1].start, std::nullopt);  // a start that no longer exists opens the default place
  EXPECT_EQ(asked[1].title, std::nullopt);
  EXPECT_EQ(moved.value, fixture.projects().string());
}

TEST(ReadingCommands, EveryReaderOfTheBackupRefusesWithTheGateSentence) {
  BackupFixture fixture;
  // Comes before the calls, so each command meets settings that name no destination.
  fixture.forget_destination();
  CommandHarness commands;
  const std::pair<const char*, nlohmann::ordered_json> calls[] = {
      {"find_files", {{"query", "   "}}},  // even an empty query, once the backup cannot be read
      {"browse", {{"path", ""}}},
      {"home_files", nlohmann::ordered_json::object()},
  };
  // All three must give the same sentence, which shows that the destination is checked before the
  // arguments are looked at.
  for (const auto& [name, args] : calls) {
    EXPECT_EQ(commands.call(name, args).refusal(), "Pick where the backup is kept first.") << name;
  }
}

TEST(ReadingCommands, RefusalsAndBadArguments) {
  BackupFixture fixture;
  CommandHarness commands;
  {
    // The lock is held only within this block. A command that takes the same mutex would otherwise
    // wait for this thread without end.
    std::lock_guard lock(commands.state().job->mutex);
    commands.state().job->value.running = true;
  }
  // The running job is enough for a refusal; the restore is not started.
  const auto restore = commands.call("start_restore", {{"path", fixture.backup_text()}, {"name", "x"}, {"into", nullptr}});
  EXPECT_EQ(restore.refusal(), "A backup or restore is already running.");

  const auto missing = commands.call("browse");
  // A missing argument is refused by a message that names both the argument and the command.
  EXPECT_FALSE(missing.ok);
  EXPECT_TRUE(missing.refusal().starts_with("invalid args `path` for command `browse`")) << missing.refusal();

  // The fixture's root lies outside the backup folder, so browse refuses it although it exists.
  const auto outside = commands.call("browse", {{"path", fixture.root().string()}});
  EXPECT_EQ(outside.refusal(), "That is not in the backup.");
}

}  // namespace
}  // namespace qv
