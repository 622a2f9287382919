/*
 * Pins the values that application_context() puts together from the embedded page files: identity,
 * main window, bundle, content policy and updater settings. Each test builds a description of its
 * own from page_assets(), so none depends on another. The last one also hands over a reduced
 * table, to show that a description is refused when the start page is not among the files.
 */
#include "config/app_config.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(AppConfig, DescribesTheApplicationAndItsWindow) {
  AppDescription d = application_context(page_assets());
  EXPECT_EQ(d.product_name, "Quorvale Backup");
  EXPECT_EQ(d.version, "0.1.2");
  EXPECT_EQ(d.identifier, QV_APP_IDENTIFIER);
  EXPECT_EQ(d.package.package_name, "quorvale-backup");
  EXPECT_EQ(d.package.authors, std::vector<std::string>{"Quorvale"});

  const WindowConfig& w = d.window;
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.page, "index.html");
  EXPECT_EQ(w.title, "Quorvale Backup");
  EXPECT_EQ(w.size.width, 1280);
  EXPECT_EQ(w.size.height, 800);
  EXPECT_EQ(w.min_size.width, 900);
  EXPECT_EQ(w.min_size.height, 600);
  // No upper size is set, so only the minimum of 900 by 600 bounds the window.
  EXPECT_FALSE(w.max_size);
  EXPECT_TRUE(w.centred && w.resizable && w.maximizable && w.closable && w.decorations);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.always_on_top || w.private_browsing || w.zoom_hotkeys);

  EXPECT_EQ(d.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                      "icons/icon.icns"}));
  EXPECT_EQ(d.bundle.helper_programs, std::vector<std::string>{"binaries/qv-phone"});
  EXPECT_EQ(d.bundle.minimum_system_version, "10.13");
  // At four bytes for each RGBA pixel, 4096 bytes hold 1024 pixels, as many as a 32 by 32 icon
  // has.
  EXPECT_EQ(d.window_icon_rgba.size(), 4096u);
  EXPECT_EQ(d.acl.allowed.size(), 92u);
}

TEST(AppConfig, PolicyAndUpdaterSettings) {
  AppDescription d = application_context(page_assets());
  EXPECT_EQ(d.content_security_policy,
            "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; connect-src ipc: "
            "http://ipc.localhost");
  // The first literal above has 96 characters and the IPC origin at its end has 20, which gives
  // 116.
  EXPECT_EQ(d.content_security_policy.size(), 116u);
  EXPECT_EQ(std::string(kIpcOrigin).size(), 20u);

  const auto& updater = d.plugins.at("updater");
  EXPECT_EQ(d.plugins.size(), 1u);
  EXPECT_EQ(updater.at("endpoints"), nlohmann::ordered_json::array({std::string(QV_SITE_ADDRESS) + "/backup/mac/latest.json"}));
  EXPECT_EQ(updater.at("pubkey"), QV_UPDATER_PUBKEY);
  // The dump is compared as text, so an added key or a changed value fails as well.
  EXPECT_EQ(updater.at("windows").dump(), R"({"installMode":"passive"})");
}

TEST(AppConfig, CarriesThePagesFilesAndRefusesATableWithoutTheStartPage) {
  AppDescription d = application_context(page_assets());
  for (const char* name : {"index.html", "app.js", "app.css", "wordmark.png", "icon.png"})
    EXPECT_NE(d.page_files.find(name), nullptr) << name;

  const EmbeddedFile* css = page_assets().find("app.css");
  // The pointer is dereferenced next, so a missing style sheet has to end the test here.
  ASSERT_NE(css, nullptr);
  // The table holds one real entry but no index.html, so what is refused is the missing start page
  // and not an empty table.
  EmbeddedFile only_css[] = {*css};
  EXPECT_THROW(application_context(EmbeddedFiles{only_css}), std::runtime_error);
}

}  // namespace
}  // namespace qv
