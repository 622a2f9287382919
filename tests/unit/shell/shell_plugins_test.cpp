/*
 * Runs a table of plugin and command pairs through one registry and compares both the success flag
 * and the value of each answer.
 */
#include "shell/shell_plugins.h"

#include <gtest/gtest.h>

#include "shell/app_plugin.h"

namespace qv {
namespace {

TEST(ShellPlugins, UnknownPluginsAndCommandsAreRefusedWithTheirTexts) {
  ShellPlugins plugins;
  plugins.add(app_plugin(application_context(page_assets()), "2.50.0"));
  // Registered without commands, so menu|new gets the text about the command, while nosuch|x gets
  // the one about the plugin.
  plugins.add(ShellPlugin{"menu", {}});
  struct Case {
    const char* plugin;
    const char* command;
    bool ok;
    // A refusal carries its text in the same value field, so one comparison serves both outcomes.
    nlohmann::ordered_json value;
  } cases[] = {
      {"app", "name", true, "Quorvale Backup"},
      {"app", "version", true, "0.1.2"},
      {"app", "identifier", true, QV_APP_IDENTIFIER},
      {"app", "shell_version", true, "2.50.0"},
      {"app", "supports_multiple_windows", true, false},
      {"app", "register_listener", false, "Command register_listener not found"},
      {"menu", "new", false, "Command new not found"},
      {"nosuch", "x", false, "plugin nosuch not found"},
  };
  for (const Case& c : cases) {
    PluginAnswer a = plugins.run(c.plugin, c.command, nlohmann::ordered_json::object(), {});
    EXPECT_EQ(a.ok, c.ok) << c.plugin << "|" << c.command;
    EXPECT_EQ(a.value, c.value) << c.plugin << "|" << c.command;
  }
}

}  // namespace
}  // namespace qv
