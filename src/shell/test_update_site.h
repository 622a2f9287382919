#pragma once
// Under test control only: the maker's site replaced by a test's own loopback site, so end-to-end
// tests can hold or answer the update check of the real program.
//
//   QV_TEST_UPDATE_SITE  "http://127.0.0.1:{port}": the terms and the manifest are asked there
//   QV_TEST_UPDATE_KEY   the public key its archives are checked with (none: the copy cannot
//                        install updates, as a build without a key)
//
// An update offered there is never put over the build's own program: the install works on a
// folder in the application data folder that holds no program, and so fails.
namespace qv {

inline constexpr const char* kTestUpdateSiteVariable = "QV_TEST_UPDATE_SITE";
inline constexpr const char* kTestUpdateKeyVariable = "QV_TEST_UPDATE_KEY";

void use_test_update_site_if_asked();

}  // namespace qv
