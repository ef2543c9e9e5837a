#pragma once
// The system's error text: the message for an error code followed by " (os error N)".
#include <string>
#include <system_error>

namespace pelk {

std::string os_error_text(int code);
// For the errno left by the last failed call.
std::string last_os_error_text();
std::string os_error_text(const std::error_code& ec);

}  // namespace pelk
