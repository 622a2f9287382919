// The iPhone details query against the fake multiplexer and lockdown, and the cache that keeps its
// answers fresh for a while and runs at most one query per phone.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "common/task_pool.h"
#include "fakes/common/eventually.h"
#include "fakes/common/scoped_env.h"
#include "fakes/iphone/fake_phone.h"
#include "iphone/plist_xml_writer.h"
#include "phone/details/iphone_details.h"
#include "phone/details/iphone_model.h"
#include "phone/details/iphone_serial.h"
#include "phone/look/phone_info.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

// The cache is asked with this normalized form, while the fake multiplexer's replies and
// ConnectedPhone's serial take kUdid as it is.
const std::string kSerial = normalize_serial(test::FakePhone::kUdid);

// Queries started by the cache wait here until the test runs them, on its own thread.
struct QueuedQueries {
  std::vector<std::function<void()>> work;

  // The returned function holds a pointer to this object, so the queue has to outlive the cache
  // that calls it. The tests declare the queue first, which destroys it last.
  std::function<void(std::function<void()>)> starter() {
    return [this](std::function<void()> query) { work.push_back(std::move(query)); };
  }
  // The list is moved out before anything runs, so a query that queued another one would add to
  // `work` and not to the vector being walked. clear() then gives the moved-from vector a known,
  // empty state.
  void run_all() {
    auto pending = std::move(work);
    work.clear();
    for (auto& query : pending) query();
  }
};

class IphoneDetailsTest : public ::testing::Test {
 protected:
  // phone_ is declared before socket_, so the fake multiplexer exists when its socket path is
  // read, and the variable's scope ends before the fake does.
  IphoneDetailsTest() : socket_("QV_USBMUXD_SOCKET", phone_.mux().socket_path()) {}

  // The clock reads now_ at each call, so a test moves time by assigning now_. The lambda captures
  // the fixture, which the cache must not outlive.
  IphoneDetailsCache cache_with(std::function<void(std::function<void()>)> start, PhoneStepLimits limits = {}) {
    return IphoneDetailsCache({[this] { return now_; }, limits, std::move(start)});
  }
  // One whole query, run on the test's thread.
  IphoneDetails query_once(PhoneStepLimits limits = {}) {
    QueuedQueries queries;
    IphoneDetailsCache cache = cache_with(queries.starter(), limits);
    // The first call finds no entry and only queues the query; the call after run_all reads what
    // the query stored. If nothing was stored, empty details come back and the caller's checks
    // fail on them.
    EXPECT_FALSE(cache.details(kSerial, true));
    EXPECT_EQ(queries.work.size(), 1u);
    queries.run_all();
    return cache.details(kSerial, true).value_or(IphoneDetails{});
  }

  test::FakePhone phone_;
  test::ScopedEnv socket_;
  int64_t now_ = 1'700'000'000;
};

TEST_F(IphoneDetailsTest, ATrustedIphoneGivesModelSystemAndPlug) {
  IphoneDetails details = query_once();
  EXPECT_TRUE(details.reached);
  EXPECT_TRUE(details.trusted);
  EXPECT_EQ(details.model_code, "iPhone15,4");
  EXPECT_EQ(details.model, "iPhone 15");
  EXPECT_EQ(details.os_version, "17.5.1");
  EXPECT_EQ(details.queried_at, now_);
  EXPECT_EQ(iphone_plug(details.model_code).connector, "USB-C");

  // The values are asked in the clear, in this order, under this program's label.
  std::vector<std::string> asked;
  for (const auto& frame : phone_.lockdown().frames()) {
    EXPECT_FALSE(frame.in_tls);
    EXPECT_NE(frame.bytes.find("<string>quorvale-backup</string>"), std::string::npos);
    asked.push_back(frame.request);
  }
  // Three GetValue requests and no session request: trust does not come from lockdown but follows
  // the pair record the multiplexer hands out, as the untrusted case shows.
  EXPECT_EQ(asked, (std::vector<std::string>{"GetValue", "GetValue", "GetValue"}));
}

TEST_F(IphoneDetailsTest, ThePhoneInfoOfAnIphoneOnceItsQueryEnded) {
  struct Case {
    const char* name;
    std::function<void(test::FakePhone&)> arrange;
    // As phone_info reports it: 1 trusted, 0 not trusted, -1 not known.
    int trusted;
    bool reached;
    std::string model;
  };
  const Case cases[] = {
      {"trusted", [](test::FakePhone&) {}, 1, true, "iPhone 15"},
      {"untrusted",
       [](test::FakePhone& p) {
         p.mux().set_pair_record_reply(test::FakePhone::kUdid, *write_plist_xml(PlistDict().set("Number", 2)));
       },
       0, true, "iPhone 15"},
      {"unreachable",
       [](test::FakePhone& p) { p.mux().set_device_list_reply(test::usb_device_list("0000-FFFF", 9, false)); }, -1,
       false, ""},
  };
  for (const Case& c : cases) {
    test::FakePhone phone;
    // This hides the fixture's socket for one case, so each case talks to its own newly made fake
    // and no arranged reply carries over to the next.
    test::ScopedEnv socket("QV_USBMUXD_SOCKET", phone.mux().socket_path());
    c.arrange(phone);
    QueuedQueries queries;
    IphoneDetailsCache cache = cache_with(queries.starter());
    const PhoneInfoSources sources{[] { return true; }, &cache};
    ConnectedPhone iphone;
    iphone.key = "mac-A";
    iphone.kind = "iphone";
    iphone.name = "Ann's iPhone";
    iphone.serial = test::FakePhone::kUdid;
    // This call queues the query and returns without waiting, so trust is not known yet. The
    // unreachable case stays at -1 after the query too, and there apple_reached shows that the
    // phone was not reached.
    EXPECT_EQ(phone_info(iphone, sources).trusted, -1) << c.name;
    queries.run_all();
    const PhoneInfo info = phone_info(iphone, sources);
    EXPECT_EQ(info.trusted, c.trusted) << c.name;
    EXPECT_EQ(info.apple_reached, c.reached) << c.name;
    EXPECT_EQ(info.model, c.model) << c.name;
    // With no version there must be no lone "iOS " either: the whole text stays empty.
    EXPECT_EQ(info.os, c.reached ? "iOS 17.5.1" : "") << c.name;
    EXPECT_EQ(info.connector, c.reached ? "USB-C" : "") << c.name;
  }
}

TEST_F(IphoneDetailsTest, AnUntrustedIphoneIsReachedButNotTrusted) {
  phone_.mux().set_pair_record_reply(test::FakePhone::kUdid, *write_plist_xml(PlistDict().set("Number", 2)));
  IphoneDetails details = query_once();
  EXPECT_TRUE(details.reached);
  EXPECT_FALSE(details.trusted);
  EXPECT_EQ(details.model, "iPhone 15");  // lockdown answers all the same
}

TEST_F(IphoneDetailsTest, APhoneTheMultiplexerDoesNotListIsNotReached) {
  phone_.mux().set_device_list_reply(test::usb_device_list("00008030-FFFFFFFFFFFFFFFF", 9, false));
  IphoneDetails details = query_once();
  EXPECT_FALSE(details.reached);
  EXPECT_FALSE(details.trusted);
  EXPECT_EQ(details.model, "");
  EXPECT_EQ(details.os_version, "");
}

TEST_F(IphoneDetailsTest, OddValuesAreEmptiedOrBounded) {
  // An integer where text is expected reads as empty, and an empty code gives no model name.
  phone_.lockdown().set_value("ProductType", std::int64_t{15});
  phone_.lockdown().set_value("ProductVersion", "17.5\n" + std::string(1u << 20, '1'));
  IphoneDetails details = query_once();
  EXPECT_EQ(details.model_code, "");
  EXPECT_EQ(details.model, "");
  // The newline after "17.5" becomes U+FFFD, which takes three bytes in UTF-8: 4 + 3 = 7, the
  // length compared here. The million digits behind it are cut to the bound below.
  EXPECT_EQ(details.os_version.substr(0, 7), "17.5\xEF\xBF\xBD");
  EXPECT_LE(details.os_version.size(), 210u);
}

TEST_F(IphoneDetailsTest, AValueWithNoAnswerEndsTheLockdownConnection) {
  phone_.lockdown().stalls().stall("GetValue", 1);
  PhoneStepLimits limits;
  // A short wait lets the stalled question time out quickly. Trust still comes out true, since it
  // does not depend on lockdown's answer.
  limits.value.wait = 200ms;
  IphoneDetails details = query_once(limits);
  EXPECT_TRUE(details.trusted);
  EXPECT_EQ(details.model_code, "");
  // A late answer to the first question is never read as the answer to the second: nothing more is asked.
  EXPECT_EQ(phone_.lockdown().frames().size(), 1u);
}

TEST_F(IphoneDetailsTest, FreshFor120SecondsAfterATrustedQueryElse8) {
  struct Case {
    bool trusted;
    int64_t later;
    bool asks_again;
  };
  // Each pair sits on either side of a limit: an entry aged exactly 120 or 8 seconds is still
  // fresh, and one second more makes it stale.
  const Case cases[] = {{true, 120, false}, {true, 121, true}, {false, 8, false}, {false, 9, true}};
  for (const Case& c : cases) {
    phone_.mux().set_pair_record_reply(
        test::FakePhone::kUdid,
        c.trusted ? test::pair_record_reply(test::pairing_record_dict(test::test_pki(),
                                                                      test::test_pki().host.key_pem_pkcs8()),
                                            false)
                  : *write_plist_xml(PlistDict().set("Number", 2)));
    QueuedQueries queries;
    IphoneDetailsCache cache = cache_with(queries.starter());
    const int64_t start = now_;
    (void)cache.details(kSerial, true);
    queries.run_all();

    now_ = start + c.later;
    // This one call returns the stored entry and, when that is stale, also queues a new query.
    std::optional<IphoneDetails> seen = cache.details(kSerial, true);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->queried_at, start);  // a stale entry is still used
    // run_all emptied the queue, so only the second call is counted. For {true, 121} the age is
    // past 120 and one query waits; it is not run, which is why query_running stays true.
    EXPECT_EQ(queries.work.size(), c.asks_again ? 1u : 0u) << c.trusted << " +" << c.later;
    EXPECT_EQ(cache.query_running(kSerial), c.asks_again);
    now_ = start;
  }
}

TEST_F(IphoneDetailsTest, NoQueryWhileTheMultiplexerDoesNotAnswer) {
  QueuedQueries queries;
  IphoneDetailsCache cache = cache_with(queries.starter());
  EXPECT_FALSE(cache.details(kSerial, false));
  EXPECT_TRUE(queries.work.empty());
  EXPECT_FALSE(cache.query_running(kSerial));
}

TEST_F(IphoneDetailsTest, CallsDuringAQueryStartNoSecondOne) {
  phone_.mux().stalls().stall("ListDevices");
  PhoneStepLimits limits;
  limits.device_list.wait = 10min;  // held by the fake until the test lets it go
  // The query needs a thread of its own here: run on the test's thread it would block on the held
  // request, and the calls below could not be made.
  IphoneDetailsCache cache = cache_with([](std::function<void()> query) { run_on_pool(std::move(query)); }, limits);

  EXPECT_FALSE(cache.details(kSerial, true));
  // Once the fake holds the request, the query is certainly under way, so the calls that follow
  // really fall within it.
  ASSERT_TRUE(phone_.mux().stalls().wait_until_held(1));
  EXPECT_TRUE(cache.query_running(kSerial));
  EXPECT_FALSE(cache.details(kSerial, true));  // answers at once, from what it has
  EXPECT_FALSE(cache.details(kSerial, true));

  phone_.mux().stalls().release();
  // The query ends on a pool thread some time after the release, so the test polls, up to the
  // patience limit.
  for (auto waited = 0ms; cache.query_running(kSerial) && waited < test::kPatienceLimit; waited += 10ms)
    std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(cache.query_running(kSerial));
  EXPECT_EQ(phone_.mux().stalls().held(), 1u);
  int lists = 0;
  for (const auto& request : phone_.mux().requests()) lists += request.message_type == "ListDevices";
  EXPECT_EQ(lists, 1);
  std::optional<IphoneDetails> details = cache.details(kSerial, true);
  ASSERT_TRUE(details);
  EXPECT_EQ(details->model, "iPhone 15");
}

}  // namespace
}  // namespace qv
