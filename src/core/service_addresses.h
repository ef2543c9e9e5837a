#pragma once
// Where the program asks the outside world: the Node.js release index, the npm registry and
// the maker's site (its update sources and the download page). Tests point them at a loopback
// server; the program always uses the public addresses.
#include <string>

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
  // Test-only: certificates trusted besides the system's, for a loopback https server.
  std::string extra_ca_file;

  std::string download_page() const { return site_base + kDownloadPagePath; }
};

}  // namespace pelk
