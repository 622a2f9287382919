#include "shell/system_opener.h"

#include <gio/gio.h>

namespace qv {

std::optional<std::string> open_with_desktop(const std::string& target) {
  // Only mail links are opened as addresses; anything else is a path, so text from the page can
  // never make the opener reach the network.
  std::string uri;
  if (target.starts_with("mailto:")) {
    uri = target;
  } else {
    GFile* file = g_file_new_for_path(target.c_str());
    char* file_uri = g_file_get_uri(file);
    uri = file_uri;
    g_free(file_uri);
    g_object_unref(file);
  }
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return std::nullopt;
  // A GIO error code is GIO's own, not a system error number, so only its message is passed on;
  // GIO's words for "nothing opens this" tell a person nothing to do, so ours replace them.
  std::string text = !error ? "The system could not open it"
                     : g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) ? std::string(kNothingOpensIt)
                                                                                  : error->message;
  if (error) g_error_free(error);
  return text;
}

}  // namespace qv
