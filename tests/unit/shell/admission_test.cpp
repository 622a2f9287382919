/*
 * Runs page messages through admit and checks what becomes of them: dropped without a text,
 * refused with a text for the page, or passed on as an own command or a plugin command. The table
 * of allowed plugin commands is built once per test and shared by its calls. The key is judged
 * before the name, and the page's origin before an own command is let through.
 */
#include "shell/admission.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Twenty characters, as many as the wrong key in the table below, so that row fails on its content
// and not on its length.
constexpr const char* kKey = "0123456789abcdefghij";

// A bad key drops even plugin:window|title, which the right key admits. An own command is admitted
// without asking whether it exists, so no_such_command passes here. A plugin name is split at the
// bar, window|title giving "window" and "title"; with no bar, or in other letter case, it matches
// nothing and is refused.
TEST(Admission, FollowsKeyThenOwnCommandsThenTheTable) {
  static const ShellAcl acl = build_shell_acl();
  using K = Admission::Kind;
  struct Case {
    const char* key;
    const char* name;
    bool local;
    K kind;
    const char* refusal;
    const char* plugin;
    const char* command;
  } cases[] = {
      {"wrong-key-0123456789", "job_status", true, K::drop, "", "", ""},
      {"", "plugin:window|title", true, K::drop, "", "", ""},
      {kKey, "job_status", true, K::own_command, "", "", ""},
      {kKey, "no_such_command", true, K::own_command, "", "", ""},
      {kKey, "overview", false, K::refuse, "Command overview not allowed by ACL", "", ""},
      {kKey, "plugin:window|title", true, K::plugin_command, "", "window", "title"},
      {kKey, "plugin:app|shell_version", true, K::plugin_command, "", "app", "shell_version"},
      {kKey, "plugin:window|close", true, K::refuse, "Command plugin:window|close not allowed by ACL", "", ""},
      {kKey, "plugin:dialog|open", true, K::refuse, "Command plugin:dialog|open not allowed by ACL", "", ""},
      {kKey, "plugin:updater|check", true, K::refuse, "Command plugin:updater|check not allowed by ACL", "", ""},
      {kKey, "plugin:Window|Title", true, K::refuse, "Command plugin:Window|Title not allowed by ACL", "", ""},
      {kKey, "plugin:nosuch|x", true, K::refuse, "Command plugin:nosuch|x not allowed by ACL", "", ""},
      {kKey, "plugin:window", true, K::refuse, "Command plugin:window not allowed by ACL", "", ""},
      {kKey, "plugin:window|title", false, K::refuse, "Command plugin:window|title not allowed by ACL", "", ""},
  };
  for (const Case& c : cases) {
    BridgeMessage m{c.key, c.name, PageOrigin{c.local, c.local ? "" : "https://example.com/"}, "main", "main"};
    Admission a = admit(acl, kKey, m);
    EXPECT_EQ(a.kind, c.kind) << c.name;
    EXPECT_EQ(a.refusal, c.refusal) << c.name;
    EXPECT_EQ(a.plugin, c.plugin) << c.name;
    EXPECT_EQ(a.command, c.command) << c.name;
  }
}

// The empty origin counts as the local page: the table above shows the own command overview
// refused from elsewhere, and here it is admitted. The label "other" is therefore what refuses the
// plugin command.
TEST(Admission, OwnCommandsNeedNoWindowLabelButPluginCommandsDo) {
  static const ShellAcl acl = build_shell_acl();
  BridgeMessage own{kKey, "overview", {}, "other", "other"};
  EXPECT_EQ(admit(acl, kKey, own).kind, Admission::Kind::own_command);
  BridgeMessage plugin{kKey, "plugin:window|title", {}, "other", "other"};
  EXPECT_EQ(admit(acl, kKey, plugin).kind, Admission::Kind::refuse);
}

}  // namespace
}  // namespace qv
