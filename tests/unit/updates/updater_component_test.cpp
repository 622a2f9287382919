/*
 * Exercises the path of an update from the bottom up: version order, minisign signatures, the
 * match of a signed comment with its offer, the tar reader, and then check, download and install
 * joined in one updater. The lower steps run as free functions over tables of cases, while the
 * updater runs against a local test site that also holds an installed program. The offer that
 * check returns goes into download, and install takes that offer again with the archive's bytes.
 * Failures come back as values: verify_minisign, check_signed_offer and install return nullopt on
 * success, and check and download return a variant.
 */
#include <gtest/gtest.h>

#include "fakes/common/temp_folder.h"
#include "fakes/updates/minisign_signer.h"
#include "fakes/updates/tar_writer.h"
#include "fakes/updates/update_site.h"
#include "updates/minisign_verify.h"
#include "updates/signed_offer.h"
#include "updates/update_archive.h"
#include "updates/updater.h"
#include "updates/version_order.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Results are compared for equality, so compare_versions must return exactly -1, 0 or 1, not just
// a number of the right sign.
TEST(VersionOrder, OnlyAStrictlyNewerVersionFollows) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // Numeric parts compare as numbers, so 0.1.10 follows 0.1.9 and beta.2 precedes beta.10, where
  // text order would reverse both. A leading v and build metadata do not count. A pre-release
  // sorts before its release, a shorter pre-release before a longer one that starts the same, and
  // a numeric identifier before a word.
  for (const Case& c : std::vector<Case>{{"0.1.3", "0.1.2", 1},
                                         {"0.1.2", "0.1.2", 0},
                                         {"v0.1.2", "0.1.2", 0},
                                         {"0.1.2+build.7", "0.1.2", 0},
                                         {"0.1.10", "0.1.9", 1},
                                         {"0.2.0", "0.1.99", 1},
                                         {"1.0.0", "0.9.9", 1},
                                         {"0.1.3-beta.1", "0.1.2", 1},
                                         {"0.1.3-beta.1", "0.1.3", -1},
                                         {"0.1.3-beta.2", "0.1.3-beta.10", -1},
                                         {"0.1.3-alpha", "0.1.3-alpha.1", -1},
                                         {"0.1.3-1", "0.1.3-alpha", -1}}) {
    const auto a = parse_semantic_version(c.a), b = parse_semantic_version(c.b);
    // Stops the test before an empty result is dereferenced below.
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    EXPECT_EQ(compare_versions(*a, *b), c.order) << c.a << " vs " << c.b;
  }
  for (const char* bad : {"", "0.1", "0.1.2.3", "01.1.2", "0.1.x", "0.1.2-", "0.1.2-beta..1", " 0.1.2"})
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
}

TEST(MinisignVerify, AcceptsOnlyAnIntactSignatureByTheTrustedKey) {
  test::MinisignSigner signer, stranger;
  const std::string data = "the archive";
  EXPECT_EQ(verify_minisign(data, signer.sign(data, true), signer.public_key_file()), std::nullopt);
  EXPECT_EQ(verify_minisign(data, signer.sign(data, false), signer.public_key_file()), std::nullopt);

  std::string tampered_comment = signer.sign(data);
  // Puts an X into the trusted comment and leaves both signature lines as they were. The signer's
  // default comment must contain "timestamp"; otherwise find returns npos and replace throws.
  tampered_comment.replace(tampered_comment.find("timestamp"), 9, "timestampX");
  struct Case {
    std::string name, data, signature, key;
  };
  // Each row spoils one input and keeps the others valid, so a refusal points to that input.
  for (const Case& c : std::vector<Case>{
           {"changed data", "the archivE", signer.sign(data), signer.public_key_file()},
           {"other key", data, stranger.sign(data), signer.public_key_file()},
           {"changed trusted comment", data, tampered_comment, signer.public_key_file()},
           {"not a signature", data, "untrusted comment: x\nnot base64!\n", signer.public_key_file()},
           {"no key", data, signer.sign(data), ""},
       }) {
    EXPECT_NE(verify_minisign(c.data, c.signature, c.key), std::nullopt) << c.name;
  }
}

TEST(MinisignVerify, Base64IsReadStrictly) {
  EXPECT_EQ(decode_base64("QUJD"), "ABC");
  EXPECT_EQ(decode_base64("QUI="), "AB");
  // The characters stand for 62, 63, 62, 63; their 24 bits regroup into the bytes fb ff bf. This
  // pins the standard alphabet, and the URL-safe "-" and "_" are refused below.
  EXPECT_EQ(decode_base64("+/+/"), "\xfb\xff\xbf");
  // The literal is split after \xa9 because a hex escape takes in every hex digit that follows,
  // and A is one.
  for (const std::string bad : {"QUJ\x80", "QUJ\xff", "\xc3\xa9" "AAA", "QUJ", "QUJD\n", "QU JD", "QU=D", "QUJ-", "QUJ_"})
    EXPECT_EQ(decode_base64(bad), std::nullopt) << bad;

  // A signature line with a high byte for "/" once decoded to the same record and verified.
  test::MinisignSigner signer;
  // Whether a signature contains a slash is chance, so the comment changes on each attempt until
  // one does. The search starts after the first newline to skip the untrusted comment line.
  for (int attempt = 0;; ++attempt) {
    const std::string signature = signer.sign("data", true, "n:" + std::to_string(attempt));
    const size_t slash = signature.find('/', signature.find('\n') + 1);
    if (slash == std::string::npos) continue;
    std::string loose = signature;
    loose[slash] = '\x80';
    EXPECT_NE(verify_minisign("data", loose, signer.public_key_file()), std::nullopt);
    break;
  }
}

TEST(SignedOffer, TheSignedCommentNamesTheVersionAndTheArchive) {
  test::MinisignSigner signer;
  const std::string key = signer.public_key_file();
  struct Case {
    const char* comment;
    const char* url;
    std::optional<std::string> problem;
  };
  // The archive name is the last part of the address's path without query or fragment: a-0.1.3.tar
  // in the first row. An address without a name is refused even when the signed file value is
  // empty too, so two empty names never match. The version is matched as text, so v0.1.3 fails
  // here although compare_versions treats it as equal to 0.1.3. A repeated key is refused even if
  // one of its values fits.
  for (const Case& c : std::vector<Case>{
           {"timestamp:1\tfile:a-0.1.3.tar\thashed\tversion:0.1.3", "https://h/m/a-0.1.3.tar?x=1#y", std::nullopt},
           {"version:0.1.3\tfile:a.tar", "https://h/a.tar", std::nullopt},
           {"version:0.1.3\tfile:a.tar", "https://h/b/", "The update's address names no archive file."},
           {"version:0.1.3\tfile:", "https://h", "The update's address names no archive file."},
           {"version:0.1.3", "https://h/a.tar", "The update's signature is for another archive than a.tar."},
           {"version:v0.1.3\tfile:a.tar", "https://h/a.tar", "The update's signature is for version v0.1.3, not 0.1.3."},
           {"file:a.tar\tfile:b.tar\tversion:0.1.3", "https://h/a.tar", "The update's signed comment gives a value twice."},
       }) {
    const UpdateOffer offer{"0.1.3", c.url, signer.sign("data", true, c.comment), ""};
    EXPECT_EQ(check_signed_offer(offer, key), c.problem) << c.comment << " " << c.url;
  }
  test::MinisignSigner stranger;
  // The comment fits the offer in full, so the foreign key is what must cause the refusal.
  EXPECT_NE(check_signed_offer({"0.1.3", "https://h/a.tar", stranger.sign("data", true, "version:0.1.3\tfile:a.tar"), ""}, key),
            std::nullopt);
}

TEST(UpdateArchive, ReadsOnlyPlainFilesAtTheTopLevel) {
  // Three entries give two files: the "./" folder entry is skipped, and the "./" before a file
  // name is dropped.
  const auto good = read_update_archive(
      test::make_tar({{"./", "", 0755, '5'}, {"./quorvale-backup", "program", 0755}, {"qv-phone", "helper", 0644}}));
  ASSERT_TRUE(std::holds_alternative<std::vector<ArchiveFile>>(good)) << std::get<std::string>(good);
  const auto& files = std::get<std::vector<ArchiveFile>>(good);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "quorvale-backup");
  EXPECT_EQ(files[0].bytes, "program");
  EXPECT_EQ(files[1].mode, 0644u);

  const std::string whole = test::make_tar({{"quorvale-backup", std::string(1000, 'x')}});
  std::string bad_checksum = whole;
  // A tar header starts with the name, so this changes a summed byte (q to Q, 32 less) while the
  // stored checksum stays. The new name is still a plain one, which leaves the checksum as the
  // reason to refuse.
  bad_checksum[0] = 'Q';
  struct Case {
    const char* name;
    std::string archive;
  };
  // The cut at 900 bytes keeps the 512-byte header and 388 of the 1000 content bytes. The 2048
  // bytes of z are four whole tar blocks, so their length alone does not give them away.
  for (const Case& c : std::vector<Case>{
           {"folder entry", test::make_tar({{"Contents/quorvale-backup", "x"}})},
           {"parent", test::make_tar({{"../quorvale-backup", "x"}})},
           {"absolute", test::make_tar({{"/usr/bin/x", "x"}})},
           {"symbolic link", test::make_tar({{"quorvale-backup", "", 0777, '2'}})},
           {"twice", test::make_tar({{"a", "1"}, {"a", "2"}})},
           {"cut short", whole.substr(0, 900)},
           {"bad checksum", bad_checksum},
           {"not a tar", std::string(2048, 'z')},
       }) {
    EXPECT_TRUE(std::holds_alternative<std::string>(read_update_archive(c.archive))) << c.name;
  }
}

TEST(Updater, InstallSwapsInTheVerifiedProgramAndLeavesNoStagingFolder) {
  test::UpdateSite site;
  site.publish_signed("0.1.3", "new program");
  const auto env = site.environment();
  const auto checked = env.updater->check();
  ASSERT_TRUE(std::holds_alternative<UpdateOffer>(checked));
  const auto& offer = std::get<UpdateOffer>(checked);
  EXPECT_EQ(offer.version, "0.1.3");
  EXPECT_EQ(offer.notes, "Fixes.");
  const auto archive = env.updater->download(offer);
  ASSERT_TRUE(std::holds_alternative<std::string>(archive));

  ASSERT_EQ(env.updater->install(offer, std::get<std::string>(archive)), std::nullopt);
  EXPECT_EQ(site.program_bytes(), "new program");
  EXPECT_EQ(test::read_test_file(site.program_path().parent_path() / "qv-phone"), "new helper");
  // The installed program must be executable by its owner, or it could not be started after the
  // swap.
  EXPECT_EQ(fs::status(site.program_path()).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  // The program's own folder is searched, since a leftover staging folder would show up beside the
  // program.
  for (const auto& entry : fs::directory_iterator(site.program_path().parent_path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".quorvale-update")) << entry.path();
}

TEST(Updater, RefusesAnArchiveThatDoesNotVerifyOrLacksTheProgram) {
  test::UpdateSite site;
  test::MinisignSigner stranger;
  const auto env = site.environment();
  const std::string archive = test::make_tar({{"quorvale-backup", "evil program"}});
  const std::string no_program = test::make_tar({{"other", "x"}});
  // Names the right archive and version, so the first row can fail on the key and not on the
  // comment.
  const std::string maker_comment = "file:update.tar\tversion:0.1.3";
  struct Case {
    const char* name;
    std::string archive, signature, version;
  };
  for (const Case& c : std::vector<Case>{
           {"foreign key", archive, stranger.sign(archive, true, maker_comment), "0.1.3"},
           {"no program", no_program, site.sign_for("0.1.3", no_program), "0.1.3"},
           // install checks the binding itself, whoever made the offer
           {"other version", archive, site.sign_for("0.1.3", archive), "0.1.4"}}) {
    EXPECT_NE(env.updater->install(site.offer(c.version, c.signature), c.archive), std::nullopt) << c.name;
    // Checked after every refusal: a failed install must leave the installed program's bytes
    // untouched.
    EXPECT_EQ(site.program_bytes(), "old program") << c.name;
  }

  // Signature, version and archive all fit here, so the empty key alone must stop the install,
  // with its own message.
  UpdaterConfig keyless = env.updater->config();
  keyless.public_key = "";
  const auto refused = Updater(keyless).install(site.offer("0.1.3", site.sign_for("0.1.3", archive)), archive);
  ASSERT_NE(refused, std::nullopt);
  EXPECT_EQ(refused->text, cannot_install_updates_text);
  EXPECT_EQ(site.program_bytes(), "old program");
}

TEST(Updater, CheckOffersOnlyANewerVersionAndReportsBadManifests) {
  test::UpdateSite site;
  const auto env = site.environment();
  // A release candidate precedes its release, so 0.1.2-rc.1 counts as older than 0.1.2. Having
  // nothing newer is a NoUpdate result, not an error.
  for (const char* same_or_older : {"0.1.2", "0.1.1", "0.1.2-rc.1"}) {
    site.publish_signed(same_or_older);
    EXPECT_TRUE(std::holds_alternative<NoUpdate>(env.updater->check())) << same_or_older;
  }
  // In turn: no JSON, an array in place of an object, a missing signature, a version that does not
  // parse, and a signature that is not base64.
  for (const char* manifest : {"not json", "[]", R"({"version":"0.1.3","url":"x"})",
                               R"({"version":"new","url":"x","signature":"AAAA"})",
                               R"({"version":"0.1.3","url":"x","signature":"%%%"})"}) {
    site.server().serve("/backup/mac/latest.json", test::answer_with(manifest));
    EXPECT_TRUE(std::holds_alternative<UpdaterError>(env.updater->check())) << manifest;
  }
}

TEST(Updater, DownloadOutsideTwoHundredsFailsWithTheStatus) {
  test::UpdateSite site;
  site.server().serve("/update.tar", test::answer_with("gone", 404, "Not Found"));
  // The offer has no signature, yet the error must name the HTTP status.
  const auto result = site.environment().updater->download({"0.1.3", site.server().url("/update.tar"), "", ""});
  ASSERT_TRUE(std::holds_alternative<UpdaterError>(result));
  EXPECT_EQ(std::get<UpdaterError>(result).text, "Download request failed with status: 404 Not Found");
}

TEST(Updater, PlainHttpIsRefusedUnlessTheTestSwitchAllowsLoopback) {
  test::UpdateSite site;
  site.publish_signed("0.1.3");
  UpdaterConfig production = site.environment().updater->config();
  production.allow_loopback_http = false;
  const auto refused = Updater(production).check();
  ASSERT_TRUE(std::holds_alternative<UpdaterError>(refused));
  EXPECT_TRUE(std::get<UpdaterError>(refused).text.starts_with("Only secure (https) addresses"));

  UpdaterConfig remote = site.environment().updater->config();
  // The loopback switch stays on in this copy, which shows that it does not open plain http to
  // other hosts.
  remote.manifest_url = "http://example.com/backup/mac/latest.json";
  EXPECT_TRUE(std::holds_alternative<UpdaterError>(Updater(remote).check()));
  // The site had a valid newer version published, so an empty request log shows that the address
  // was refused before anything was sent.
  EXPECT_TRUE(site.server().requests().empty());
}

TEST(Updater, TheBuildAsksTheSiteManifestAddress) {
  // Uses the configuration compiled into the build rather than the test site's, so the loopback
  // switch must be off here.
  const auto config = updater_config_of_build();
  EXPECT_TRUE(config.manifest_url.ends_with("/backup/mac/latest.json"));
  EXPECT_TRUE(config.manifest_url.starts_with(QV_SITE_ADDRESS));
  EXPECT_EQ(config.current_version, QV_VERSION);
  EXPECT_FALSE(config.allow_loopback_http);
}

}  // namespace
}  // namespace qv
