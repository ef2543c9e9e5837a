#include "util/os_error.h"

#include <cerrno>
#include <cstring>

namespace pelk {

std::string os_error_text(int code) {
  // strerror_r (GNU form) never fails; the buffer is only used for unknown codes.
  char buffer[256];
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(code) + ")";
}

std::string last_os_error_text() { return os_error_text(errno); }

std::string os_error_text(const std::error_code& ec) {
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return os_error_text(ec.value());
  return ec.message();
}

}  // namespace pelk
