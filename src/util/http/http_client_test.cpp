/*
 * Tests for the HTTP client against a loopback server. Each test sets routes on the fixture's
 * server, calls get_text or get_to_file, and compares either a single outcome string or the files
 * left on disk. The outcome helper turns success and failure into one string, so whole tables of
 * cases can be checked in one loop. HttpDownload adds a temporary folder and a sorted listing of
 * it, which shows whether a temporary file was left behind. Short limits such as 500 ms keep the
 * failing cases quick.
 */
#include "util/http/http_client.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/loopback_server.h"
#include "support/test_support.h"

namespace pelk::http {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;
using testing::Route;

// Every request made through this helper carries the 10 MiB text limit and a 5 s overall limit, so
// a test that hangs still ends. A test that wants no limit at all has to reset max_body_bytes
// itself.
Request to(const std::string& url, std::chrono::milliseconds timeout = 5s) {
  Request r;
  r.url = url;
  r.timeout = timeout;
  r.max_body_bytes = kTextBodyLimit;
  return r;
}

// Only the redirect target is set. Tests add a body to the returned route where a redirect must
// carry one of its own, as /moved-with-body does.
Route redirect_to(const std::string& location) {
  Route r;
  r.redirect = location;
  return r;
}

// The prefixes keep a failure text from matching a body that happens to read the same. A 404, for
// example, becomes "failed: the server answered HTTP status 404".
std::string outcome(const Result<std::string>& got) { return got ? "body: " + got.value() : "failed: " + got.error(); }

// gtest makes a new fixture for each test, so the routes set by one test never answer another
// test's requests.
class HttpClient : public ::testing::Test {
 protected:
  LoopbackServer server;
};

TEST_F(HttpClient, AnswersAndFailuresAsTheServerGivesThem) {
  server.route("/ok", 200, "hello");
  server.route("/bom", 200, "\xEF\xBB\xBF{}");
  server.route("/missing", 404, "gone");
  server.route("/broken", 500, "oops");
  server.route("/latin1", 200, "caf\xE9");
  Route slow;
  slow.body = "late";
  slow.delay_seconds = 0.3;
  server.route("/slow", slow);
  Route chunked;
  chunked.body = "in pieces";
  chunked.chunked = true;
  server.route("/chunked", chunked);
  // /moved gives a full address and /relative gives only a path. perform_get takes the next
  // address from CURLINFO_REDIRECT_URL, which libcurl resolves against the current address, so
  // both end at /ok.
  server.route("/moved", redirect_to(server.http_url("/ok")));
  server.route("/relative", redirect_to("/ok"));
  // A 3xx with no Location header is not a redirect for is_redirect. It is therefore the answer,
  // here with an empty body.
  server.route("/no-location", 304, "");
  server.route("/found-no-location", 302, "stays here");
  server.route("/odd-status", 399, "still an answer");
  // This route follows one real redirect and then stops at a 302 that has no Location, whose own
  // body becomes the answer.
  server.route("/to-no-location", redirect_to("/found-no-location"));
  Route moved_with_body = redirect_to("/ok");
  moved_with_body.body = "see /ok";
  server.route("/moved-with-body", moved_with_body);
  // scheme_of cannot parse this address, so it is refused with the same text as a scheme other
  // than http or https.
  server.route("/unreadable-location", redirect_to("http://[bad"));
  struct Case {
    std::string path;
    std::string want;
  } cases[] = {
      {"/ok", "body: hello"},
      {"/bom", "body: \xEF\xBB\xBF{}"},  // marks are the caller's business
      {"/missing", "failed: the server answered HTTP status 404"},
      {"/broken", "failed: the server answered HTTP status 500"},
      {"/latin1", "failed: the answer is not UTF-8 text"},
      {"/slow", "body: late"},
      {"/chunked", "body: in pieces"},
      {"/moved", "body: hello"},
      {"/relative", "body: hello"},
      // A 3xx without a new address is an answer like any other below 400.
      {"/no-location", "body: "},
      {"/found-no-location", "body: stays here"},
      {"/odd-status", "body: still an answer"},
      {"/to-no-location", "body: stays here"},
      {"/moved-with-body", "body: hello"},  // a redirect's own body is no part of the answer
      {"/unreadable-location", "failed: a redirect to an address that is not http or https was refused"},
  };
  // Each case goes through get_text, so the UTF-8 check applies to every body. The path is printed
  // on a failure to show which case broke.
  for (const auto& c : cases) EXPECT_EQ(outcome(get_text(to(server.http_url(c.path)))), c.want) << c.path;
}

TEST_F(HttpClient, SendsAUserAgentOnlyWhenAsked) {
  server.route("/a", 200, "x");
  ASSERT_TRUE(get_text(to(server.http_url("/a"))));
  Request named = to(server.http_url("/a"));
  named.user_agent = "PelkBuilder/0.0.23";
  ASSERT_TRUE(get_text(named));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  // perform_get sets CURLOPT_USERAGENT only when user_agent is set, and libcurl sends no
  // User-Agent header by default.
  EXPECT_EQ(seen[0].header("User-Agent"), std::nullopt);
  // The header name is looked up in a different case than on the line before; HTTP header names
  // are case-insensitive.
  EXPECT_EQ(seen[1].header("user-agent"), "PelkBuilder/0.0.23");
}

TEST_F(HttpClient, OneTimeLimitCoversConnectingRedirectsAndTheWholeBody) {
  Route before;
  before.hang = Route::Hang::BeforeAnswer;
  server.route("/hang", before);
  Route mid;
  // This route sends part of a 1 MiB body and then stalls, so the limit has to cover the body as
  // well as the wait for the headers.
  mid.size = 1 << 20;
  mid.hang = Route::Hang::MidBody;
  server.route("/stall", mid);
  // Each hop is quick enough on its own; together they are not.
  for (int i = 0; i < 4; ++i) {
    Route hop = redirect_to(server.http_url("/hop" + std::to_string(i + 1)));
    // Four hops of 0.2 s each take about 0.8 s, which is more than 500 ms, while each hop alone
    // fits. perform_get gives each hop only the time left until one shared deadline, so the chain
    // times out.
    hop.delay_seconds = 0.2;
    server.route("/hop" + std::to_string(i), hop);
  }
  server.route("/hop4", 200, "end");
  for (std::string path : {"/hang", "/stall", "/hop0"})
    EXPECT_EQ(outcome(get_text(to(server.http_url(path), 500ms))), "failed: no complete answer within 500 ms") << path;
  // With 5 s the same chain completes. This shows the failure above came from the time limit and
  // not from the chain itself, whose four redirects are well under kMaxRedirects.
  EXPECT_EQ(outcome(get_text(to(server.http_url("/hop0"), 5s))), "body: end");
}

TEST_F(HttpClient, BodiesAreLimitedNeverCut) {
  const std::uint64_t limit = kTextBodyLimit;
  // With a Content-Length, CURLOPT_MAXFILESIZE_LARGE lets libcurl refuse before any body arrives.
  // A chunked body has no length, so on_body's own count must catch it. Both paths must give the
  // same text.
  for (bool chunked : {false, true}) {
    Route exact;
    // Exactly the limit must pass: on_body refuses only when a piece is larger than the room that
    // is left.
    exact.size = limit;
    exact.chunked = chunked;
    server.route("/exact", exact);
    Route over = exact;
    over.size = limit + 1;
    server.route("/over", over);
    auto fits = get_text(to(server.http_url("/exact")));
    ASSERT_TRUE(fits) << fits.error();
    EXPECT_EQ(fits->size(), limit);
    // 10 * 1024 * 1024 is a whole number of MiB, so too_large_text words it as "10 MiB".
    EXPECT_EQ(outcome(get_text(to(server.http_url("/over")))), "failed: the answer is larger than 10 MiB")
        << (chunked ? "chunked" : "with a length");
  }
}

TEST_F(HttpClient, RedirectsStayOnHttpOrHttpsAndNeverStepDown) {
  server.route("/ok", 200, "fine");
  server.route("/to-ftp", redirect_to("ftp://127.0.0.1/version.json"));
  server.route("/to-file", redirect_to("file:///etc/passwd"));
  server.route("/down", redirect_to(server.http_url("/ok")));
  server.route("/up", redirect_to(server.https_url("/ok")));
  // This is the same port under the name "localhost". Only schemes are checked on a redirect, so a
  // change of host is followed.
  server.route("/other-host", redirect_to("http://localhost:" + server.http_base().substr(server.http_base().rfind(':') + 1) + "/ok"));
  // /chain0 through /chain10 each redirect to the next, and /chain11 answers. From /chain1 that is
  // exactly ten redirects, which are allowed. From /chain0 there are eleven, and perform_get
  // refuses when a tenth redirect is followed by yet another.
  for (int i = 0; i < 11; ++i) server.route("/chain" + std::to_string(i), redirect_to("/chain" + std::to_string(i + 1)));
  server.route("/chain11", 200, "deep");
  auto trusted = [&](const std::string& url) {
    Request r = to(url);
    r.extra_ca_file = server.ca_file();
    return r;
  };
  const std::string not_web = "failed: a redirect to an address that is not http or https was refused";
  EXPECT_EQ(outcome(get_text(to(server.http_url("/to-ftp")))), not_web);
  EXPECT_EQ(outcome(get_text(to(server.http_url("/to-file")))), not_web);
  EXPECT_EQ(outcome(get_text(to(server.http_url("/other-host")))), "body: fine");
  // A step up from http to https is allowed. The https hop needs the server's CA file to pass the
  // certificate check.
  EXPECT_EQ(outcome(get_text(trusted(server.http_url("/up")))), "body: fine");
  EXPECT_EQ(outcome(get_text(trusted(server.https_url("/down")))), "failed: a redirect from https to http was refused");
  EXPECT_EQ(outcome(get_text(to(server.http_url("/chain1")))), "body: deep");  // ten redirects
  EXPECT_EQ(outcome(get_text(to(server.http_url("/chain0")))), "failed: more than 10 redirects");
  // The scheme of the starting address is checked before any connection is made.
  EXPECT_EQ(outcome(get_text(to("ftp://127.0.0.1/x"))), "failed: only http and https addresses are fetched");
  EXPECT_EQ(outcome(get_text(to("file:///etc/passwd"))), "failed: only http and https addresses are fetched");
}

TEST_F(HttpClient, HttpsOnlyRefusesPlainAddressesAndRedirects) {
  server.route("/ok", 200, "fine");
  server.route("/up", redirect_to(server.https_url("/ok")));
  server.route("/secure-hop", redirect_to(server.https_url("/ok")));
  auto secure = [&](const std::string& url) {
    Request r = to(url);
    r.https_only = true;
    r.extra_ca_file = server.ca_file();
    return r;
  };
  // https_only refuses the plain starting address before any request is sent, even though this
  // route would have redirected to https.
  EXPECT_EQ(outcome(get_text(secure(server.http_url("/up")))), "failed: only https addresses are fetched");
  EXPECT_EQ(outcome(get_text(secure(server.https_url("/secure-hop")))), "body: fine");
}

TEST_F(HttpClient, CertificatesAreAlwaysChecked) {
  server.route("/ok", 200, "fine");
  // Without extra_ca_file the server's throwaway certificate is not trusted, so the request fails.
  // Only the word "certificate" in the error is checked, not the whole text.
  auto refused = get_text(to(server.https_url("/ok")));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("certificate"), std::string::npos) << refused.error();
  Request trusted = to(server.https_url("/ok"));
  trusted.extra_ca_file = server.ca_file();
  EXPECT_EQ(outcome(get_text(trusted)), "body: fine");
  // The certificate names 127.0.0.1 and localhost only: another name for the host fails.
  Request wrong_name = trusted;
  // The port is cut from https_base after its last colon, so only the host name differs from the
  // trusted request.
  wrong_name.url = "https://127.0.0.2:" + server.https_base().substr(server.https_base().rfind(':') + 1) + "/ok";
  EXPECT_FALSE(get_text(wrong_name));
}

TEST_F(HttpClient, NoServerIsAFailure) {
  // Port 1 is not expected to be listening, and the 2 s limit bounds the wait. Only a non-empty
  // error is checked, because the reason depends on the system.
  auto got = get_text(to("http://127.0.0.1:1/x", 2s));
  ASSERT_FALSE(got);
  EXPECT_FALSE(got.error().empty());
}

class HttpDownload : public HttpClient {
 protected:
  testing::TempDir dir;
  std::filesystem::path target() const { return dir / "app.apk"; }
  // The names are sorted so that comparisons do not depend on the order in which the directory
  // lists them.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(HttpDownload, WritesTheBodyAndReplacesTheTarget) {
  Route big;
  // 3 MiB + 7 is not a whole number of 256 KiB buffers, so at least one piece is a short one.
  big.size = 3 * 1024 * 1024 + 7;
  server.route("/app.apk", big);
  testing::write_file(target(), "old");
  Request r = to(server.http_url("/app.apk"));
  // Without a cap, this download runs with no size limit at all.
  r.max_body_bytes.reset();
  auto got = get_to_file(r, target());
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got.value(), *big.size);
  std::string bytes = testing::read_file(target());
  ASSERT_EQ(bytes.size(), *big.size);
  // Every 4099th byte is compared with the 64-character generated pattern. Because 4099 is not a
  // multiple of 64, the samples land on different places in the pattern.
  for (std::size_t i = 0; i < bytes.size(); i += 4099) ASSERT_EQ(bytes[i], testing::kGeneratedAlphabet[i % 64]) << i;
  EXPECT_EQ(files(), std::vector<std::string>{"app.apk"});
}

TEST_F(HttpDownload, TemporaryFileOfTheCallersNaming) {
  server.route("/app.aab", 200, "bundle");
  // get_to_part_file opens the temporary file with O_TRUNC, so this stale content is dropped
  // before the rename to app.aab.
  testing::write_file(dir / "app.apk.part", "left over");
  auto got = get_to_file(to(server.http_url("/app.aab")), dir / "app.aab", dir / "app.apk.part");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(testing::read_file(dir / "app.aab"), "bundle");
  EXPECT_EQ(files(), std::vector<std::string>{"app.aab"});
}

// A caller may keep what arrived before a failure; a temporary file that received nothing goes
// all the same, and the target is never touched.
TEST_F(HttpDownload, APartlyWrittenTemporaryFileCanBeKept) {
  Route stall;
  stall.size = 4000;
  stall.hang = Route::Hang::MidBody;
  server.route("/stall", stall);
  server.route("/missing", 404, "no");
  testing::write_file(target(), "old");
  auto part = dir / "app.apk.part";
  // With KeepWritten, the time-out leaves the bytes that arrived in the temporary file instead of
  // removing it.
  auto stalled = get_to_file(to(server.http_url("/stall"), 500ms), target(), part, FailedPart::KeepWritten);
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error(), "no complete answer within 500 ms");
  // The server sends half of the body, then says nothing more.
  std::string kept = testing::read_file(part);
  EXPECT_EQ(kept.size(), 2000u);
  EXPECT_EQ(kept.substr(0, 64), testing::kGeneratedAlphabet);
  EXPECT_EQ(testing::read_file(target()), "old");
  // CURLOPT_FAILONERROR stops a 404 before any body is written, so written stays 0. The file that
  // the open truncated is then removed even under KeepWritten, and only app.apk is left.
  ASSERT_FALSE(get_to_file(to(server.http_url("/missing")), target(), part, FailedPart::KeepWritten));
  EXPECT_EQ(files(), std::vector<std::string>{"app.apk"});
}

TEST_F(HttpDownload, AbandonedWhileTheServerSaysNothing) {
  Route silent;
  silent.hang = Route::Hang::BeforeAnswer;
  server.route("/silent", silent);
  Route stall;
  stall.size = 1000;
  stall.hang = Route::Hang::MidBody;
  server.route("/stall", stall);
  for (const char* path : {"/silent", "/stall"}) {
    std::atomic<bool> abandon{false};
    // A 60 s limit makes sure that only the abandon flag can end these requests in the time the
    // test takes.
    Request r = to(server.http_url(path), 60s);
    r.abandon = &abandon;
    std::thread user([&] {
      std::this_thread::sleep_for(200ms);
      abandon = true;
    });
    auto got = get_to_file(r, target());
    user.join();
    ASSERT_FALSE(got) << path;
    // on_progress is called about once a second even while no data moves, so the flag set after
    // 200 ms is seen and libcurl ends the transfer with CURLE_ABORTED_BY_CALLBACK.
    EXPECT_EQ(got.error(), "the request was abandoned") << path;
    // No target existed and the temporary file is removed, so the folder ends up empty.
    EXPECT_EQ(files(), std::vector<std::string>{}) << path;
  }
}

TEST_F(HttpDownload, AnyFailureLeavesNeitherAPartNorAChangedTarget) {
  server.route("/missing", 404, "no");
  Route stall;
  stall.size = 1000;
  stall.hang = Route::Hang::MidBody;
  server.route("/stall", stall);
  Route over;
  // The body is chunked, so there is no length for libcurl to refuse early. on_body's count stops
  // the transfer past 1024 bytes, and since 1024 is not a whole number of MiB the text counts
  // bytes.
  over.size = 2048;
  over.chunked = true;
  server.route("/over", over);
  server.route("/to-ftp", redirect_to("ftp://127.0.0.1/app.apk"));
  testing::write_file(target(), "old");
  struct Case {
    std::string path;
    std::string want;
  } cases[] = {
      {"/missing", "the server answered HTTP status 404"},
      {"/stall", "no complete answer within 500 ms"},
      {"/over", "the answer is larger than 1024 bytes"},
      {"/to-ftp", "a redirect to an address that is not http or https was refused"},
  };
  for (const auto& c : cases) {
    Request r = to(server.http_url(c.path), 500ms);
    r.max_body_bytes = 1024;
    auto got = get_to_file(r, target());
    ASSERT_FALSE(got) << c.path;
    EXPECT_EQ(got.error(), c.want);
    // The rename over the target happens only after a whole body was written, so every failure
    // leaves the old content.
    EXPECT_EQ(testing::read_file(target()), "old") << c.path;
    EXPECT_EQ(files(), std::vector<std::string>{"app.apk"}) << c.path;
  }
  // A temporary file of the caller's naming goes the same way.
  ASSERT_FALSE(get_to_file(to(server.http_url("/missing")), target(), dir / "app.apk.part"));
  EXPECT_EQ(files(), std::vector<std::string>{"app.apk"});
  // The open of absent/app.apk.part fails, which get_to_part_file reports as "could not create …".
  auto no_folder = get_to_file(to(server.http_url("/missing")), dir / "absent/app.apk");
  ASSERT_FALSE(no_folder);
  // rfind with position 0 matches only at the start, so this checks that the error begins with the
  // prefix.
  EXPECT_EQ(no_folder.error().rfind("could not create ", 0), 0u) << no_folder.error();
}

}  // namespace
}  // namespace pelk::http
