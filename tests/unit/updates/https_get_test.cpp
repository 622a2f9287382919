/*
 * Exercises https_get against two servers on the loopback interface, one with TLS and one without.
 * Each test sets up routes, sends a request that trusts the test certificate, and looks at which
 * half of the result came back, the answer or the failure. Trust, redirects, size and time are
 * covered in turn.
 */
#include <gtest/gtest.h>

#include "fakes/common/eventually.h"
#include "fakes/updates/loopback_http_server.h"
#include "fakes/updates/tls_identity.h"
#include "updates/https_get.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

class HttpsGet : public ::testing::Test {
 protected:
  // Declared before the server that takes its address: members are built in this order and
  // destroyed in reverse.
  test::TlsIdentity identity;
  test::LoopbackHttpServer secure{&identity};
  test::LoopbackHttpServer plain;

  HttpsRequest request(const std::string& path) {
    HttpsRequest r;
    r.url = secure.url(path);
    r.time_limit = test::kPatienceLimit;  // only a guard against a hang: a busy machine is never too slow
    r.trusted_certificate_file = identity.certificate_file().string();
    return r;
  }
};

TEST_F(HttpsGet, FetchesOverTlsOnlyFromATrustedServer) {
  secure.serve("/a", test::answer_with("hello"));
  const auto answer = https_get(request("/a"));
  // The failure text is read only when the assertion fails, so std::get does not throw on a good
  // answer.
  ASSERT_TRUE(std::holds_alternative<HttpsAnswer>(answer)) << std::get<HttpsFailure>(answer).text;
  EXPECT_EQ(std::get<HttpsAnswer>(answer).status_text, "200 OK");
  EXPECT_EQ(std::get<HttpsAnswer>(answer).body, "hello");

  HttpsRequest untrusted = request("/a");
  untrusted.trusted_certificate_file.clear();
  EXPECT_TRUE(std::holds_alternative<HttpsFailure>(https_get(untrusted)));
}

TEST_F(HttpsGet, RedirectsAreFollowedOnlyToHttps) {
  secure.serve("/there", test::answer_with("arrived"));
  test::HttpRoute to_https = test::answer_with("", 302, "Found");
  to_https.location = secure.url("/there");
  secure.serve("/moved", to_https);
  const auto followed = https_get(request("/moved"));
  ASSERT_TRUE(std::holds_alternative<HttpsAnswer>(followed)) << std::get<HttpsFailure>(followed).text;
  EXPECT_EQ(std::get<HttpsAnswer>(followed).body, "arrived");

  plain.serve("/there", test::answer_with("downgraded"));
  test::HttpRoute to_http = test::answer_with("", 302, "Found");
  to_http.location = plain.url("/there");
  secure.serve("/down", to_http);
  EXPECT_TRUE(std::holds_alternative<HttpsFailure>(https_get(request("/down"))));
  // A failure alone could also come after the plain server had answered; its empty request list
  // shows it was never asked.
  EXPECT_TRUE(plain.requests().empty());
}

TEST_F(HttpsGet, AnswersPastTheSizeOrTimeLimitFail) {
  secure.serve("/big", test::answer_with(std::string(2000, 'x')));
  HttpsRequest capped = request("/big");
  // The limit is inclusive: a body of 2000 bytes fails at 1999 and passes at 2000.
  capped.max_body = 1999;
  const auto too_big = https_get(capped);
  ASSERT_TRUE(std::holds_alternative<HttpsFailure>(too_big));
  EXPECT_EQ(std::get<HttpsFailure>(too_big).text, "The answer is larger than 1999 bytes");
  capped.max_body = 2000;
  EXPECT_TRUE(std::holds_alternative<HttpsAnswer>(https_get(capped)));

  secure.serve("/slow", test::stalled_for(30s));
  HttpsRequest hurried = request("/slow");
  hurried.time_limit = 300ms;
  EXPECT_TRUE(std::holds_alternative<HttpsFailure>(https_get(hurried)));
}

}  // namespace
}  // namespace qv
