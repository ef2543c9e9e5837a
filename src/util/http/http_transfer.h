#pragma once
// One GET with its redirects, handing the final answer's body to a sink as it arrives.
#include <cstddef>
#include <functional>
#include <string>

#include "util/http/http_client.h"
#include "util/result.h"

namespace pelk::http {

// Takes the next piece of the body; answers an error text to stop the transfer.
using BodySink = std::function<Status(const char* data, std::size_t size)>;

Status perform_get(const Request& request, const BodySink& sink);

}  // namespace pelk::http
