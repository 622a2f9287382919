/*
 * Asks serve_page_file for page addresses and checks status, headers and body against the files on
 * disk. The same function is given the program's embedded files for the good and unknown paths,
 * and a hand-made damaged entry for the failure. The policy text is passed in by the caller and
 * has to come back as a header, on a missing page as well.
 */
#include "shell/asset_response.h"

#include <gtest/gtest.h>

#include "config/app_config.h"
#include "fakes/common/temp_folder.h"
#include "fakes/common/build_folders.h"

namespace qv {
namespace {

// Gives the first header whose name matches exactly, letter case included. A missing header gives
// an empty string, so a comparison with a non-empty value fails.
std::string header(const AssetResponse& r, const std::string& name) {
  for (const auto& [n, v] : r.headers)
    if (n == name) return v;
  return {};
}

// The root address and /index.html lead to the same file. The type is checked twice, since the
// response carries it both as a field and as a header.
TEST(AssetResponse, ServesEveryPageFileWholeWithItsTypeAndThePolicy) {
  struct Case {
    const char* path;
    const char* file;
    const char* type;
  } cases[] = {
      {"/", "index.html", "text/html; charset=utf-8"},
      {"/index.html", "index.html", "text/html; charset=utf-8"},
      {"/app.js", "app.js", "text/javascript; charset=utf-8"},
      {"/build_values.js", "build_values.js", "text/javascript; charset=utf-8"},
      {"/app.css", "app.css", "text/css; charset=utf-8"},
      {"/wordmark.png", "wordmark.png", "image/png"},
      {"/icon.png", "icon.png", "image/png"},
  };
  const std::string policy = content_security_policy();
  for (const Case& c : cases) {
    AssetResponse r = serve_page_file(page_assets(), c.path, policy);
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.content_type, c.type) << c.path;
    EXPECT_EQ(header(r, "Content-Type"), c.type) << c.path;
    EXPECT_EQ(header(r, "Content-Security-Policy"), policy) << c.path;
    // The module of the build's values is served as the build made it, with the values filled in.
    std::filesystem::path expected = std::string(c.file) == "build_values.js"
                                         ? std::filesystem::path(test::program_folder()).parent_path() / "ui" / c.file
                                         : std::filesystem::path(test::source_folder()) / "ui" / c.file;
    // The whole body is compared, so a page file changed after the program was built makes this
    // fail until the next build.
    EXPECT_EQ(r.body, test::read_test_file(expected)) << c.path;
  }
}

// Paths are matched as they stand: dots are not resolved, double slashes not merged, letter case
// not folded, and the empty path does not stand for the root.
TEST(AssetResponse, AnythingElseIsNotFound) {
  for (const char* path : {"/nosuch.html", "/ui/index.html", "/../index.html", "//index.html", "", "/INDEX.HTML"}) {
    AssetResponse r = serve_page_file(page_assets(), path, "p");
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(header(r, "Content-Security-Policy"), "p") << path;
  }
}

TEST(AssetResponse, DamagedStoredFileIsAnErrorNotGarbage) {
  // The name is found, so the answer is not 404; the stored bytes cannot be unpacked, and that has
  // to give 500 instead of a 200 with broken content.
  EmbeddedFile broken[] = {{"index.html", "not a zstd frame", 100}};
  AssetResponse r = serve_page_file(EmbeddedFiles{broken}, "/index.html", "p");
  EXPECT_EQ(r.status, 500);
}

// Only the last extension counts, so a.html.bak is not served as a page. An unknown or absent
// extension falls back to plain bytes.
TEST(AssetResponse, ContentTypesByExtension) {
  EXPECT_EQ(content_type_for("a.svg"), "image/svg+xml");
  EXPECT_EQ(content_type_for("a.json"), "application/json");
  EXPECT_EQ(content_type_for("noextension"), "application/octet-stream");
  EXPECT_EQ(content_type_for("a.html.bak"), "application/octet-stream");
}

}  // namespace
}  // namespace qv
