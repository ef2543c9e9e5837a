/*
 * Decides whether a newer application version exists. check_update_task sets current from
 * kAppVersion and url from the download page. It then asks the update endpoint, the version file
 * and finally the download page scan, each only while latest is still empty. available is true
 * only when latest is newer by is_newer. update_info_json writes the result, with an absent latest
 * written as JSON null.
 */
#include "update/check_update.h"

#include <chrono>

#include "update/download_page_scan.h"
#include "update/update_sources.h"
#include "update/version_compare.h"
#include "util/text.h"

namespace pelk {

namespace {

std::optional<std::string> http_get_text(const std::string& url, const ServiceAddresses& services) {
  // Every fetch uses an eight-second limit and kUserAgent. A fetch that gives no text makes its
  // source yield nothing.
  return services.fetch_text(url, std::chrono::seconds(8), std::string(kUserAgent));
}

// A JSON source's candidate, when parse_version reads it.
std::optional<std::string> json_source(const std::string& url, const ServiceAddresses& services,
                                       std::optional<std::string> (*candidate_of)(const json::Value&)) {
  auto body = http_get_text(url, services);
  if (!body) return std::nullopt;
  // Leading BOMs are dropped before parsing, and text that does not parse makes the source yield
  // nothing.
  auto document = json::parse(drop_leading_boms(*body));
  if (!document) return std::nullopt;
  auto candidate = candidate_of(document.value());
  // A candidate that parse_version rejects counts as no answer, so the next source is tried. An
  // accepted one is kept as written, surrounding spaces included.
  if (!candidate || !parse_version(*candidate)) return std::nullopt;
  return candidate;
}

}  // namespace

UpdateInfo check_update_task(const ServiceAddresses& services) {
  UpdateInfo info;
  info.current = kAppVersion;
  info.url = services.download_page();
  info.latest = json_source(services.site_base + "/wp-json/pelk/v1/updates/builder", services, endpoint_candidate);
  if (!info.latest)
    info.latest = json_source(services.site_base + "/pelk-builder/version.json", services, version_file_candidate);
  if (!info.latest)
    if (auto page = http_get_text(info.url, services)) info.latest = scan_download_page(*page);
  info.available = info.latest && is_newer(*info.latest, kAppVersion);
  return info;
}

json::Value update_info_json(const UpdateInfo& info) {
  json::Value v = json::Value::object();
  v.set("current", info.current)
      .set("latest", info.latest ? json::Value(*info.latest) : json::Value())
      .set("available", info.available)
      .set("url", info.url);
  return v;
}

}  // namespace pelk
