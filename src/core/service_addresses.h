#pragma once
// Where the program asks the outside world: the Node.js release index, the npm registry and
// the maker's site (its update sources and the download page), how it fetches finished Expo
// builds, how long a developer tool may take to say its version and how long a look into WSL
// may take. Tests point them at a loopback server and shorten the limits; the program always
// uses the defaults.
#include <chrono>
#include <optional>
#include <string>

#include "util/http/http_client.h"

namespace pelk {

// The application's version (the build's project version) and the user agent that names it.
inline constexpr const char* kAppVersion = PELK_VERSION;
inline constexpr const char* kUserAgent = "PelkBuilder/" PELK_VERSION;

// The product's download page below the maker's site: what open_download_page opens and what
// the update check scans and answers as its address.
inline constexpr const char* kDownloadPagePath = "/pelk-builder/";

struct ServiceAddresses {
  std::string node_base = "https://nodejs.org";
  std::string npm_base = "https://registry.npmjs.org";
  std::string site_base = "https://tovrik.com";
  // Test-only: the CA file of a loopback https server (see http::Request).
  std::string extra_ca_file;
  // How long the download of one finished Expo build may take, body included.
  std::chrono::milliseconds expo_download_limit = std::chrono::seconds(600);
  // How long one version command of the tools check or the tools update may run (a cold
  // start on a slow PC takes seconds); past it the tool's row reads "Could not check". Also
  // the image maker's question whether Python answers.
  std::chrono::milliseconds tool_probe_limit = std::chrono::seconds(20);
  // How long the looks into WSL may take; past them Linux counts as not reached. The list of
  // distributions starts none of them, so a healthy WSL answers in seconds.
  std::chrono::milliseconds wsl_list_limit = std::chrono::seconds(15);
  // The Raspberry Pi check's probe: a distribution's cold start, then `docker info`. Also the
  // set-up's other looks, storing any script in a distribution, even one whose run has no
  // limit (a build's too), and a pi-gen build's start of Docker.
  std::chrono::milliseconds pi_check_limit = std::chrono::seconds(60);
  // Each clean-up in Linux after a pi-gen build: stopping its Docker build after a cancel, and
  // removing the build's copy. A cancel must end the build within seconds.
  std::chrono::milliseconds pi_cleanup_limit = std::chrono::seconds(15);
  // The pi-gen cache's size: du over a pi-gen tree and a container started to measure its work.
  std::chrono::milliseconds pi_cache_info_limit = std::chrono::seconds(180);
  // The count of package updates, which first refreshes the package lists (`apt-get update`).
  std::chrono::milliseconds apt_probe_limit = std::chrono::seconds(180);

  std::string download_page() const { return site_base + kDownloadPagePath; }

  // The body of a text document from one of these services, or nothing on any failure (the
  // client's 10 MiB limit, its redirect and certificate rules, status 400 and above).
  std::optional<std::string> fetch_text(const std::string& url, std::chrono::milliseconds timeout,
                                        const std::optional<std::string>& user_agent = std::nullopt) const {
    http::Request request;
    request.url = url;
    request.timeout = timeout;
    request.user_agent = user_agent;
    request.max_body_bytes = http::kTextBodyLimit;
    request.extra_ca_file = extra_ca_file;
    auto body = http::get_text(request);
    if (!body) return std::nullopt;
    return std::move(body).value();
  }
};

}  // namespace pelk
