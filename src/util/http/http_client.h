#pragma once
// GET requests over http and https on libcurl. Certificates and host names are always checked;
// redirects stay on http or https and never step down from https to http. One overall time
// limit covers connecting, every redirect and the whole body. Failures are short reasons
// ("the server answered HTTP status 404") that read well after a colon.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "util/result.h"

namespace pelk::http {

struct Request {
  std::string url;
  std::chrono::milliseconds timeout{30000};
  // Sent as the User-Agent header; without one the request carries no User-Agent at all.
  std::optional<std::string> user_agent;
  // A longer body is a failure, never a shortened body. Nothing: no limit.
  std::optional<std::uint64_t> max_body_bytes;
  // The address and every redirect must be https.
  bool https_only = false;
  // Test-only: a PEM file of certificates to trust (a loopback server's throwaway
  // certificate), given to libcurl as its CA file. Empty in the program.
  std::string extra_ca_file;
  // Another thread sets it to abandon the request: looked at about once a second, also while
  // the server sends nothing. None: the request runs to its end or its time limit.
  const std::atomic<bool>* abandon = nullptr;
};

inline constexpr std::uint64_t kTextBodyLimit = 10 * 1024 * 1024;
inline constexpr int kMaxRedirects = 10;

// The body as text; a body that is not UTF-8 is a failure. Byte-order marks are kept.
Result<std::string> get_text(const Request& request);

// Streams the body into a temporary file beside target (target's name + ".part"), then renames
// it over target. On any failure the temporary file is removed and target is left as it was.
// Answers the number of bytes written. Memory stays flat whatever the body's size.
Result<std::uint64_t> get_to_file(const Request& request, const std::filesystem::path& target);
// What a failed download does with its temporary file.
enum class FailedPart {
  Remove,
  // A temporary file that holds part of the body stays as it is; one that holds nothing goes.
  KeepWritten,
};

// Streams the body into part_path (created or emptied) and leaves the whole file there for
// the caller to place. On failure, failed_part says what becomes of what arrived.
Result<std::uint64_t> get_to_part_file(const Request& request, const std::filesystem::path& part_path,
                                       FailedPart failed_part);

// The same through the temporary file named part_path (in target's folder), then renamed over
// target.
Result<std::uint64_t> get_to_file(const Request& request, const std::filesystem::path& target,
                                  const std::filesystem::path& part_path, FailedPart failed_part = FailedPart::Remove);

}  // namespace pelk::http
