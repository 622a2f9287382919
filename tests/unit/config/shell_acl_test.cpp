/*
 * Checks the access table that decides which commands a window's page may call. build_shell_acl()
 * yields manifests of permissions and the rows of allowed commands; the tests expand the
 * manifests' default grant again and compare it with those rows. Lookups then go through
 * admitting_grants(), which weighs the command key, the window and webview labels and the page's
 * origin, with denials before grants. The label patterns that grants rely on are tested on their
 * own at the end.
 */
#include "config/shell_acl.h"

#include <gtest/gtest.h>

#include <set>

#include "config/acl_manifests.h"

namespace qv {
namespace {

// Built at first use and shared by the tests that only read it. It is const, so a test that needs
// other rows builds a table of its own.
const ShellAcl& acl() {
  static const ShellAcl built = build_shell_acl();
  return built;
}

TEST(ShellAcl, BuiltDataHasTheExpectedCounts) {
  const ShellAcl& a = acl();
  std::vector<std::string> keys;
  size_t permissions = 0;
  for (const auto& [key, manifest] : a.manifests) {
    keys.push_back(key);
    permissions += manifest.permissions.size();
    EXPECT_EQ(manifest.default_set.identifier, "default") << key;
    EXPECT_EQ(manifest.default_set.description, "") << key;
    EXPECT_TRUE(manifest.permission_sets.empty()) << key;
    EXPECT_FALSE(manifest.global_scope_schema) << key;
  }
  // The vectors are compared in order, so iterating over the manifests must yield the keys sorted
  // as listed.
  EXPECT_EQ(keys, (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                            "core:resources", "core:tray", "core:webview", "core:window", "dialog",
                                            "updater"}));
  EXPECT_EQ(permissions, 348u);
  EXPECT_EQ(a.allowed.size(), 92u);
  EXPECT_TRUE(a.denied.empty());
  EXPECT_TRUE(a.global_scope.empty());
  EXPECT_TRUE(a.command_scope.empty());
  EXPECT_FALSE(a.own_commands_need_grant);
}

TEST(ShellAcl, EveryPermissionIsOneCommandAllowedOrDenied) {
  for (const auto& [key, manifest] : acl().manifests) {
    for (const auto& [id, p] : manifest.permissions) {
      EXPECT_EQ(id, p.identifier);
      const bool allow = id.starts_with("allow-");
      // The prefix picks the expected counts below, so an identifier with neither prefix ends the
      // test. "allow-ask" must have one allowed and no denied command, "deny-set-title" the
      // reverse.
      ASSERT_TRUE(allow || id.starts_with("deny-")) << id;
      EXPECT_EQ(p.commands_allowed.size(), allow ? 1u : 0u) << key << " " << id;
      EXPECT_EQ(p.commands_denied.size(), allow ? 0u : 1u) << key << " " << id;
      EXPECT_FALSE(p.version || p.description || p.scope_allowed || p.scope_denied || p.platforms) << id;
    }
  }
  // Three permissions stand for one command: allowing any of ask, confirm or message allows
  // "message". So a permission's identifier does not always spell its command.
  const auto& dialog = acl().manifests.at("dialog").permissions;
  for (const char* question : {"allow-ask", "allow-confirm", "allow-message"})
    EXPECT_EQ(dialog.at(question).commands_allowed, std::vector<std::string>{"message"});
  EXPECT_EQ(acl().manifests.at("core:window").permissions.at("deny-set-title").commands_denied,
            std::vector<std::string>{"set_title"});
}

TEST(ShellAcl, RowsAreExactlyTheExpandedDefaultGrantWithOneLocalMainGrantEach) {
  // "default" is looked up within the "core" manifest, and what it refers to is followed until
  // only commands are left.
  ExpandedCommands expanded = expand_reference(acl().manifests, "core", "default");
  // Sets drop order and repeats, so the comparison below fails for a missing row as well as for an
  // extra one.
  std::set<std::string> from_manifests(expanded.allowed.begin(), expanded.allowed.end());
  std::set<std::string> rows;
  for (const auto& [key, grants] : acl().allowed) {
    rows.insert(key);
    // The first grant is read next, so a row without grants must stop the test here.
    ASSERT_EQ(grants.size(), 1u) << key;
    const CommandGrant& g = grants[0];
    ASSERT_EQ(g.windows.size(), 1u);
    EXPECT_EQ(g.windows[0].text(), "main");
    EXPECT_TRUE(g.webviews.empty());
    EXPECT_TRUE(g.context.local);
    EXPECT_FALSE(g.number);
  }
  EXPECT_EQ(rows, from_manifests);
  EXPECT_TRUE(expanded.denied.empty());

  std::map<std::string, size_t> per_plugin;
  // "plugin:" has 7 characters, so the plugin's name starts at 7 and ends before the bar. In
  // "plugin:app|shell_version" the bar is at 10, which leaves 3 characters, "app". The counts
  // expected below add up to the 92 rows.
  for (const std::string& key : rows) per_plugin[key.substr(7, key.find('|') - 7)]++;
  EXPECT_EQ(per_plugin, (std::map<std::string, size_t>{{"app", 8}, {"event", 4}, {"image", 5}, {"menu", 22},
                                                        {"path", 8}, {"resources", 1}, {"tray", 12}, {"webview", 4},
                                                        {"window", 28}}));
  for (const char* key : {"plugin:app|shell_version", "plugin:webview|internal_toggle_devtools",
                          "plugin:window|internal_toggle_maximize", "plugin:resources|close"})
    EXPECT_TRUE(rows.count(key)) << key;
}

TEST(ShellAcl, LookupIsExactAndOnlyForTheMainWindowOfTheOwnPage) {
  const PageOrigin local{true, ""};
  const PageOrigin remote{false, "https://example.com/"};
  // Most refused cases differ from an admitted one in a single respect: letter case, a leading
  // space, extra text, another window or a remote page. Others name real commands that the default
  // grant leaves out, such as closing the window. "overview" has no row in this table, so the
  // lookup finds no grant for it.
  struct Case {
    const char* key;
    const char* window;
    PageOrigin origin;
    bool admitted;
  } cases[] = {
      {"plugin:window|title", "main", local, true},
      {"plugin:menu|new", "main", local, true},
      {"plugin:window|close", "main", local, false},
      {"plugin:window|set_size", "main", local, false},
      {"plugin:webview|print", "main", local, false},
      {"plugin:dialog|open", "main", local, false},
      {"plugin:updater|check", "main", local, false},
      {"plugin:nosuch|x", "main", local, false},
      {"plugin:Window|title", "main", local, false},
      {"plugin:window|Title", "main", local, false},
      {"plugin:window|title|more", "main", local, false},
      {"plugin:window", "main", local, false},
      {" plugin:window|title", "main", local, false},
      {"plugin:window|title", "Main", local, false},
      {"plugin:window|title", "other", local, false},
      {"plugin:window|title", "main", remote, false},
      {"overview", "main", local, false},
  };
  for (const Case& c : cases) {
    // The label is passed twice, first as the window's and then as the webview's.
    auto grants = acl().admitting_grants(c.key, c.window, c.window, c.origin);
    EXPECT_EQ(grants.has_value(), c.admitted) << c.key << " from " << c.window;
  }
}

TEST(ShellAcl, RemoteGrantsMatchOnlyTheirAddressesAndDenialsWin) {
  // A separate table, because the rows are changed below and the shared one must stay as built.
  ShellAcl a = build_shell_acl();
  CommandGrant remote;
  remote.windows.emplace_back("main");
  // Not local, and tied to addresses that fit the pattern. It joins the local grant already in the
  // row, so a remote page can be admitted only through this one.
  remote.context = {false, WindowPattern("https://example.com/*")};
  a.allowed["plugin:window|title"].push_back(remote);
  EXPECT_TRUE(a.admitting_grants("plugin:window|title", "main", "main", {false, "https://example.com/a"}));
  EXPECT_FALSE(a.admitting_grants("plugin:window|title", "main", "main", {false, "https://example.org/a"}));

  CommandGrant by_webview;
  // The grant names no window, so the webview label alone has to match: "sidebar" fits "side*"
  // although the window is "other".
  by_webview.webviews.emplace_back("side*");
  a.allowed["plugin:window|theme"] = {by_webview};
  EXPECT_TRUE(a.admitting_grants("plugin:window|theme", "other", "sidebar", {}));

  // The same grant now stands on both sides. The local main window, which the allowed row still
  // covers, is refused because a matching denial outweighs it.
  a.denied["plugin:window|title"].push_back(a.allowed["plugin:window|title"][0]);
  EXPECT_FALSE(a.admitting_grants("plugin:window|title", "main", "main", {}));
}

TEST(ShellAcl, ReferencesToNothingAreErrors) {
  // An unknown manifest and an unknown permission in a known manifest both throw, so a mistyped
  // reference can't pass as an empty grant.
  EXPECT_THROW(expand_reference(acl().manifests, "core", "core:nosuch:default"), std::runtime_error);
  EXPECT_THROW(expand_reference(acl().manifests, "core:app", "allow-nosuch"), std::runtime_error);
}

TEST(WindowPattern, MatchesWildcardsAndLiteralsExactly) {
  // A star stands for any run of characters, also none, so "m*" fits "m"; a question mark needs
  // exactly one, so "ma?n" fits "main" but not "man". The whole label must be used up: "a*b*c"
  // takes "xx" and "yy" from "axxbyyc", but fails on "axxbyy", which has no final c.
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  } cases[] = {
      {"main", "main", true},   {"main", "Main", false},   {"main", "main2", false}, {"main", "", false},
      {"m*", "main", true},     {"m*", "m", true},         {"*n", "main", true},     {"ma?n", "main", true},
      {"ma?n", "man", false},   {"*", "", true},           {"a*b*c", "axxbyyc", true}, {"a*b*c", "axxbyy", false},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowPattern(c.pattern).matches(c.label), c.matches) << c.pattern << " " << c.label;
}

}  // namespace
}  // namespace qv
