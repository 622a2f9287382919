/*
 * Points the update checker at a test's site: it starts from the build's own environment, changes
 * the address, key and program path, and sets the result as a whole.
 */
#include "shell/test_update_site.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "common/platform_roots.h"
#include "config/app_config.h"
#include "shell/test_control.h"
#include "updates/update_checker.h"

namespace qv {

void use_test_update_site_if_asked() {
  const char* site = std::getenv(kTestUpdateSiteVariable);
  if (!under_test_control() || site == nullptr || *site == '\0') return;
  const char* key = std::getenv(kTestUpdateKeyVariable);

  UpdateEnvironment environment = update_environment_of_build();
  UpdaterConfig config = environment.updater->config();
  config.manifest_url = std::string(site) + kUpdateManifestPath;
  config.public_key = key == nullptr ? "" : key;
  config.program_path = app_data_folder() / "test update site" / "quorvale-backup";
  config.allow_loopback_http = true;
  // The config above is a local copy, so its changes take effect only through a new Updater built
  // from it.
  environment.updater = std::make_shared<Updater>(config);
  environment.site_address = site;
  environment.allow_loopback_http = true;
  update_checker().set_environment(std::move(environment));
}

}  // namespace qv
