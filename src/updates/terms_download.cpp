/*
 * Downloads the terms document, puts it through checks of status, text encoding, structure,
 * completeness and version, and only then writes the received bytes to the stored file.
 */
#include "updates/terms_download.h"

#include "app/terms.h"
#include "common/json_record.h"
#include "common/text.h"
#include "updates/https_get.h"

namespace qv {

bool download_published_terms(const TermsDownload& download) {
  std::string site = download.site_address;
  while (!site.empty() && site.back() == '/') site.pop_back();
  HttpsRequest request;
  request.url = site + "/backup/terms.json";
  request.time_limit = download.time_limit;
  request.max_body = max_terms_bytes;
  request.allow_loopback_http = download.allow_loopback_http;
  const auto fetched = https_get(request);
  const auto* answer = std::get_if<HttpsAnswer>(&fetched);
  if (!answer || answer->status >= 400 || !is_valid_utf8(answer->body)) return false;

  const auto published = parse_terms(answer->body);
  if (!published || !terms_complete(*published)) return false;
  // An equal version is not newer, so fetching the same edition again returns false and writes
  // nothing.
  if (published->version <= load_terms().version) return false;

  // terms_path() makes the application data folder when it is missing.
  return write_file_atomic(terms_path(), answer->body).empty();
}

}  // namespace qv
