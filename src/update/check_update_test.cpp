/*
 * Runs the whole check against a local HTTPS server whose certificate is trusted through
 * extra_ca_file. The endpoint answers with a redirect to plain HTTP. The check must not follow it
 * and must fall back to the version file instead.
 */
#include "update/check_update.h"

#include <gtest/gtest.h>

#include "support/loopback_server.h"

namespace pelk {
namespace {

using testing::LoopbackServer;
using testing::Route;

// The https rules with the server's certificate trusted, as only a test can.
TEST(CheckUpdateTask, OverTrustedHttpsAndNeverDownToHttp) {
  LoopbackServer server;
  ServiceAddresses services;
  services.site_base = server.https_base();
  services.extra_ca_file = server.ca_file();
  // Had this redirect been followed, "9.9.9" would have become latest.
  Route down;
  down.redirect = server.http_url("/plain.json");
  server.route("/wp-json/pelk/v1/updates/builder", down);
  server.route("/plain.json", 200, R"({"version":"9.9.9"})");
  server.route("/pelk-builder/version.json", 200, R"({"version":"0.0.24"})");
  auto info = check_update_task(services);
  EXPECT_EQ(json::write_compact(update_info_json(info)),
            R"({"current":"0.0.23","latest":"0.0.24","available":true,"url":")" + server.https_base() +
                R"(/pelk-builder/"})");
  // The request record proves the plain HTTP path was never fetched.
  for (const auto& r : server.requests()) EXPECT_NE(r.path, "/plain.json") << "the downgrade was followed";
}

}  // namespace
}  // namespace pelk
