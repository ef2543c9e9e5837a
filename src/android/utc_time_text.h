#pragma once
// The build time written into a cloud build's notes file.
#include <cstdint>
#include <string>

namespace pelk::android {

// "{year}-{month}-{day} {hour}:{minute} UTC" for seconds since 1970 (two digits each but the
// year; a time before 1970 counts as 1970-01-01 00:00).
std::string utc_time_text(std::int64_t unix_seconds);
// The same for the system clock now.
std::string utc_now_text();

}  // namespace pelk::android
