/*
 * Tests the folder picker hook: with none set a request comes back as no folder, and a set one
 * gets the title and start passed in.
 */
#include "app/shell_hooks.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(ShellHooks, FolderPickerIsCancelledWithoutAShellAndReachesTheShellOnceSet) {
  set_folder_picker(nullptr);
  EXPECT_EQ(pick_folder_with_shell({"Pick", std::nullopt}), std::nullopt);

  FolderDialogRequest seen;
  set_folder_picker([&seen](const FolderDialogRequest& request) {
    seen = request;
    return std::optional<std::string>("/picked");
  });
  EXPECT_EQ(pick_folder_with_shell({"Pick a folder", "/start"}), "/picked");
  EXPECT_EQ(seen.title, "Pick a folder");
  EXPECT_EQ(seen.start, "/start");
  // The hook outlives the test, and the lambda refers to the local seen.
  set_folder_picker(nullptr);
}

}  // namespace
}  // namespace qv
