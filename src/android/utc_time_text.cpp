#include "android/utc_time_text.h"

#include <chrono>
#include <cstdio>

namespace pelk::android {

namespace {

bool is_leap_year(std::uint64_t year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

}  // namespace

std::string utc_time_text(std::int64_t unix_seconds) {
  std::uint64_t seconds = unix_seconds < 0 ? 0 : static_cast<std::uint64_t>(unix_seconds);
  std::uint64_t days = seconds / 86400;
  // Any 400 years in a row hold 146097 days: whole cycles are skipped, not walked.
  std::uint64_t year = 1970 + 400 * (days / 146097);
  days %= 146097;
  while (true) {
    std::uint64_t length = is_leap_year(year) ? 366 : 365;
    if (days < length) break;
    days -= length;
    ++year;
  }
  const unsigned month_days[] = {31, is_leap_year(year) ? 29u : 28u, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  unsigned month = 0;
  while (days >= month_days[month]) days -= month_days[month++];
  std::uint64_t in_day = seconds % 86400;
  char text[64];
  std::snprintf(text, sizeof text, "%llu-%02u-%02llu %02llu:%02llu UTC", static_cast<unsigned long long>(year),
                month + 1, static_cast<unsigned long long>(days + 1), static_cast<unsigned long long>(in_day / 3600),
                static_cast<unsigned long long>(in_day % 3600 / 60));
  return text;
}

std::string utc_now_text() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return utc_time_text(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

}  // namespace pelk::android
