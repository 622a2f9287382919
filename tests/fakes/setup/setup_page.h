#pragma once
// What the backup-plan screens' end-to-end tests add to the page driver: the folder dialog (or any
// command) stood in for, the page's clock held still, message dialogs closed, and the settings as stored.
//
//   qv::test::PageDriver page(app);
//   qv::test::accept_terms(page);
//   qv::test::stub_folder_picker(page, "/somewhere/Projects");   // the next dialogs answer this
//   qv::test::press(page, "#add-extra");
//   auto stored = qv::test::stored_settings(page);               // what the main program has on disk
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/page/page_driver.h"

namespace qv::test {

// Waits for the first overview, accepts the terms as the gate does and shows the screens.
void accept_terms(PageDriver& page);
// Clicks the element the selector finds (enabled or not, as a user's click would reach it).
void press(PageDriver& page, const std::string& selector);
bool exists(PageDriver& page, const std::string& selector);
// From now on the page's `invoke` answers the command itself, with the value or with the refusal;
// every other command still goes to the main program. unstub_command ends it.
void stub_command(PageDriver& page, const std::string& name, const nlohmann::ordered_json& answer);
void refuse_command(PageDriver& page, const std::string& name, const std::string& refusal);
void unstub_command(PageDriver& page, const std::string& name);
// The folder dialog answers this path (null: the user cancelled).
void stub_folder_picker(PageDriver& page, const std::optional<std::string>& path);
// Holds the page's clock (Date and Date.now) at Unix milliseconds.
void fix_page_clock(PageDriver& page, int64_t unix_millis);
// Waits for a message dialog holding the text and closes every open one.
void dismiss_message(PageDriver& page, const std::string& containing);
nlohmann::ordered_json stored_settings(PageDriver& page);
// Keeps the backup in a named folder on a drive picked on Where it is kept, as a user does, and
// goes back to Home.
void keep_backup_in(PageDriver& page, const std::filesystem::path& folder, const std::string& name);
// Runs a backup from Home's "Back up now", waits for it to finish and dismisses its result note;
// gives that note's text.
std::string run_backup_from_home(PageDriver& page);
// The same, giving the run the history then holds first.
nlohmann::ordered_json backup_from_home(PageDriver& page);

}  // namespace qv::test
