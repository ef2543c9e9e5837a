/*
 * Collects the whole body in memory through perform_get's sink, then refuses it unless it is valid
 * UTF-8. Any size cap comes from the request.
 */
#include "util/http/http_client.h"
#include "util/http/http_transfer.h"
#include "util/text.h"

namespace pelk::http {

Result<std::string> get_text(const Request& request) {
  std::string body;
  auto done = perform_get(request, [&body](const char* data, std::size_t size) -> Status {
    body.append(data, size);
    return {};
  });
  if (!done) return std::move(done).take_error();
  if (!is_valid_utf8(body)) return fail("the answer is not UTF-8 text");
  return body;
}

}  // namespace pelk::http
