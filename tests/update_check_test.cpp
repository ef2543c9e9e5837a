// The application update check through the harness, its three sources played by a loopback
// server: shapes, byte-order marks, the page scan, redirects, size, UTF-8, certificates and
// the time limit.
#include <gtest/gtest.h>

#include <chrono>

#include "support/loopback_server.h"
#include "support/test_support.h"

namespace pelk {
namespace {

using testing::LoopbackServer;
using testing::Route;

// The three paths the update check asks for, one per source, in the order the requests test
// expects them: the endpoint, then the version file, then the page.
constexpr const char* kEndpoint = "/wp-json/pelk/v1/updates/builder";
constexpr const char* kVersionFile = "/pelk-builder/version.json";
constexpr const char* kPage = "/pelk-builder/";

// Builds a route with only a status and a body set, so each case can say exactly what one source
// answers.
Route answer(int status, const std::string& body) {
  Route r;
  r.status = status;
  r.body = body;
  return r;
}
Route ok(const std::string& body) { return answer(200, body); }
// A 404 makes a source unreachable, so the check has to move on to the next source.
Route missing() { return answer(404, "no"); }
// Sets only the redirect target, so a case can test which Location values the check follows and
// which it refuses.
Route redirect_to(const std::string& location) {
  Route r;
  r.redirect = location;
  return r;
}

// Each test owns a sandbox and a loopback server that plays all three sources on one base address.
class UpdateCheck : public ::testing::Test {
 protected:
  // Answers check_update's value with the site on the server (http unless told).
  std::string check(const std::string& site_base) {
    // Sends the single call id 1, "check_update", and sets PELK_HARNESS_SITE_BASE to the server,
    // so every request of the check lands on the loopback routes.
    auto run = testing::run_harness(box, {testing::call(1, "check_update")}, testing::standin_path(),
                                    {{"PELK_HARNESS_SITE_BASE", site_base}});
    const json::Value& a = run.answer(1);
    const json::Value* value = a.find("value");
    // When the answer has no "value" member, the whole answer is written instead, so a failed call
    // shows up as a readable mismatch rather than a crash.
    return value ? json::write_compact(*value) : json::write_compact(a);
  }
  // latest_json is inserted as raw JSON, so callers pass "null" or a quoted version. For example,
  // ("\"0.0.24\"", true, B) gives
  // {"current":"0.0.23","latest":"0.0.24","available":true,"url":"B/pelk-builder/"}, where the
  // current version is fixed at 0.0.23.
  std::string expected(const std::string& latest_json, bool available, const std::string& site_base) {
    return std::string(R"({"current":"0.0.23","latest":)") + latest_json +
           ",\"available\":" + (available ? "true" : "false") + ",\"url\":\"" + site_base + "/pelk-builder/\"}";
  }
  testing::Sandbox box;
  LoopbackServer server;
};

TEST_F(UpdateCheck, SourcesInTurnUntilOneGivesAVersion) {
  // The UTF-8 byte-order mark. The cases put one or two of them before the JSON to show they are
  // skipped.
  const std::string bom = "\xEF\xBB\xBF";
  const std::string installer = R"(<a href="https://x/PelkBuilder_0.0.25_x64-setup.exe">PelkBuilder 0.0.25</a>)";
  // The pad alone is 10 MiB, and the JSON around it pushes the body just past the limit, so the
  // endpoint's answer is refused and the version file's 0.0.28 wins.
  std::string big = R"({"version":"0.0.24","pad":")" + std::string(10 * 1024 * 1024, 'x') + "\"}";
  struct Case {
    const char* what;
    Route endpoint, version_file, page;
    std::string latest;
    bool available;
  } cases[] = {
      {"endpoint version", ok(R"({"version":"0.0.24"})"), missing(), missing(), "\"0.0.24\"", true},
      {"same version", ok(R"({"version":"0.0.23"})"), missing(), missing(), "\"0.0.23\"", false},
      {"as written", ok(R"({"version":"v0.0.24"})"), missing(), missing(), "\"v0.0.24\"", true},
      {"builder object", ok(R"({"builder":{"version":"0.1.0"}})"), missing(), missing(), "\"0.1.0\"", true},
      {"builder text", ok(R"({"builder":"0.1.0"})"), missing(), missing(), "\"0.1.0\"", true},
      {"slug list", ok(R"([{"slug":"other","version":"9.9.9"},{"slug":"builder","version":"0.1.0"}])"), missing(),
       missing(), "\"0.1.0\"", true},
      {"a null slug hides the id", ok(R"([{"slug":null,"id":"builder","version":"0.1.0"}])"),
       ok(R"({"version":"0.0.22"})"), missing(), "\"0.0.22\"", false},
      {"marks before the endpoint's JSON", ok(bom + bom + R"({"version":"0.0.25"})"), missing(), missing(),
       "\"0.0.25\"", true},
      {"padded zeros are not newer", ok(R"({"version":"0.0.23.0"})"), missing(), missing(), "\"0.0.23.0\"", false},
      {"numbers, not text", ok(R"({"version":"0.0.100"})"), missing(), missing(), "\"0.0.100\"", true},
      {"unreadable candidate", ok(R"({"version":"0.0.24-beta"})"), ok(R"({"version":"0.0.26"})"), missing(),
       "\"0.0.26\"", true},
      {"number candidate", ok(R"({"version":24})"), ok(bom + R"({"version":"0.0.26"})"), missing(), "\"0.0.26\"",
       true},
      {"endpoint error", answer(500, "oops"), ok(R"({"version":"0.0.27"})"), missing(), "\"0.0.27\"", true},
      {"endpoint not JSON", ok("<html>"), ok(R"({"version":"0.0.27"})"), missing(), "\"0.0.27\"", true},
      {"endpoint not UTF-8", ok("{\"version\":\"0.0.24\",\"x\":\"caf\xE9\"}"), ok(R"({"version":"0.0.28"})"),
       missing(), "\"0.0.28\"", true},
      {"endpoint larger than 10 MiB", ok(big), ok(R"({"version":"0.0.28"})"), missing(), "\"0.0.28\"", true},
      {"redirect to ftp", redirect_to("ftp://127.0.0.1/builder.json"), ok(R"({"version":"0.0.28"})"), missing(),
       "\"0.0.28\"", true},
      {"redirect to a file", redirect_to("file:///etc/hostname"), ok(R"({"version":"0.0.28"})"), missing(),
       "\"0.0.28\"", true},
      {"redirect to another loopback address",
       redirect_to("http://localhost:" + server.http_base().substr(server.http_base().rfind(':') + 1) + "/moved"),
       missing(), missing(), "\"0.0.31\"", true},
      {"the page scanned", missing(), missing(), ok(installer), "\"0.0.25\"", true},
      {"the page normalised", missing(), answer(503, ""), ok("builder-00.00.026.exe"), "\"0.0.26\"", true},
      {"a page without installers", missing(), missing(), ok("<p>PelkBuilder 0.0.99</p>" + std::string(100, ' ') + "<a>setup-1.2.3.exe</a>"), "null",
       false},
      {"a page not UTF-8", missing(), missing(), ok("builder 0.0.30 caf\xE9.exe"), "null", false},
      {"nothing reachable", missing(), missing(), missing(), "null", false},
  };
  // Set once, before the loop, as the target of the localhost redirect case. The redirect is
  // followed on the same port and yields 0.0.31.
  server.route("/moved", ok(R"({"version":"0.0.31"})"));
  // Every case sets all three routes, so a source it does not mention cannot answer with an
  // earlier case's body.
  for (const auto& c : cases) {
    server.route(kEndpoint, c.endpoint);
    server.route(kVersionFile, c.version_file);
    server.route(kPage, c.page);
    // c.what names the failing case in the message.
    EXPECT_EQ(check(server.http_base()), expected(c.latest, c.available, server.http_base())) << c.what;
  }
}

TEST_F(UpdateCheck, EveryRequestNamesTheProgramAndTheUrlIsTheOpenedPage) {
  // With every source missing, the check tries each one exactly once and reports null.
  server.route(kEndpoint, missing());
  server.route(kVersionFile, missing());
  server.route(kPage, missing());
  EXPECT_EQ(check(server.http_base()), expected("null", false, server.http_base()));
  auto seen = server.requests();
  // An ASSERT, so the three indexed reads below stay in range.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].path, kEndpoint);
  EXPECT_EQ(seen[1].path, kVersionFile);
  EXPECT_EQ(seen[2].path, kPage);
  // The agent's version matches the "current" value in expected.
  for (const auto& r : seen) EXPECT_EQ(r.header("User-Agent"), "PelkBuilder/0.0.23") << r.path;

  testing::TempDir record;
  auto run = testing::run_harness(box, {testing::call(1, "open_download_page")}, testing::standin_path(),
                                  {{"PELK_HARNESS_SITE_BASE", server.http_base()}, {"STANDIN_DIR", record.path().string()}});
  EXPECT_EQ(json::write_compact(run.answer(1)), R"({"id":1,"ok":true,"value":null})");
  std::string log;
  // Polls for up to 200 × 10 ms, about 2 s, because the opener's record may be written after the
  // call has already answered.
  for (int i = 0; i < 200 && log.empty(); ++i) {
    log = testing::read_file(record / "log");
    if (log.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The opened page is the same url the check reports: the site base plus /pelk-builder/.
  EXPECT_EQ(log, "xdg-open\t" + server.http_base() + "/pelk-builder/\n");
}

TEST_F(UpdateCheck, AnUntrustedCertificateIsNoAnswer) {
  server.route(kEndpoint, ok(R"({"version":"0.0.24"})"));
  server.route(kVersionFile, ok(R"({"version":"0.0.24"})"));
  server.route(kPage, ok("builder 0.0.24.exe"));
  // Every source would give 0.0.24 over http, so the null here comes only from the refused
  // certificate. The url still uses the https base.
  EXPECT_EQ(check(server.https_base()), expected("null", false, server.https_base()));
  EXPECT_TRUE(server.requests().empty()) << "no request got past the handshake";
}

TEST_F(UpdateCheck, AHangingSourceIsGivenUpAfterEightSeconds) {
  Route hang;
  // The endpoint takes the request and never answers, so only the check's own time limit ends the
  // wait.
  hang.hang = Route::Hang::BeforeAnswer;
  server.route(kEndpoint, hang);
  // The page has no route: the version file answers first, so the check stops there.
  server.route(kVersionFile, ok(R"({"version":"0.0.29"})"));
  // steady_clock, so a change to the wall clock cannot skew the measured time.
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(check(server.http_base()), expected("\"0.0.29\"", true, server.http_base()));
  auto took = std::chrono::steady_clock::now() - started;
  // The endpoint stalls for minutes: the answer comes from the version file once its 8 s are up.
  EXPECT_GE(took, std::chrono::seconds(8));
  // The upper bound shows the check gave up on the hanging endpoint instead of waiting for it to
  // stall out.
  EXPECT_LT(took, std::chrono::seconds(60));
}

}  // namespace
}  // namespace pelk
