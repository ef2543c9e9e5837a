/*
 * Runs one GET and follows its redirects itself. libcurl's own following is turned off, so the
 * scheme of every hop is checked here before the next request on the same handle. A Transfer holds
 * the write callback's state. It learns the status at the first piece of each response's body,
 * drops redirect bodies, enforces the size cap and hands everything else to the sink. After each
 * perform, the outcome is turned into one short failure text, tried in a fixed order.
 */
#include "util/http/http_transfer.h"

#include <curl/curl.h>

#include <memory>
#include <optional>

#include "util/text.h"

namespace pelk::http {

namespace {

// libcurl's global set-up is not safe to race with other threads: it runs while the program
// starts, before any thread exists.
const bool curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;

struct HandleFree {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Handle = std::unique_ptr<CURL, HandleFree>;

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The address's scheme in lower case, or nothing when it does not parse.
std::optional<std::string> scheme_of(const std::string& url) {
  std::unique_ptr<CURLU, UrlFree> parsed(curl_url());
  // An address that curl_url cannot parse, or that has no scheme, gives nothing. perform_get
  // treats nothing as a scheme it does not fetch.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* scheme = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || !scheme) return std::nullopt;
  std::string text = to_lower(scheme);
  curl_free(scheme);
  return text;
}

// Whether the latest answer's status and headers make it a redirect: a 3xx that names a new
// address. Any other answer below 400 is the answer itself, its body included. Known as soon
// as the headers are in, before any of the body.
bool is_redirect(CURL* handle, long status) {
  if (status < 300 || status >= 400) return false;
  curl_header* location = nullptr;
  // Request index -1 means the most recent response, so a Location header from an earlier hop is
  // never taken for this one.
  if (curl_easy_header(handle, "Location", 0, CURLH_HEADER, -1, &location) != CURLHE_OK || !location) return false;
  // A Location header that is empty or only whitespace counts as no new address.
  return !trim_whitespace(location->value ? location->value : "").empty();
}

std::string duration_text(std::chrono::milliseconds d) {
  // 500 ms becomes "500 ms", while 5000 ms becomes "5 s" and 60000 ms becomes "60 s".
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
  return std::to_string(d.count()) + " ms";
}

// What this transfer's write callback needs; reset for every response of a redirect chain.
struct Transfer {
  CURL* handle = nullptr;
  const BodySink* sink = nullptr;
  std::optional<std::uint64_t> limit;
  std::uint64_t received = 0;
  long status = 0;  // 0 until the first piece of this response's body
  bool redirect_body = false;
  bool too_large = false;
  std::optional<std::string> sink_error;
};

std::size_t on_body(char* data, std::size_t, std::size_t size, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (t->status == 0) {
    curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &t->status);
    t->redirect_body = is_redirect(t->handle, t->status);
  }
  // A redirect's own body is never part of the answer.
  if (t->redirect_body) return size;
  // The check is written as size > limit - received so that nothing can overflow. received never
  // goes past the limit, so the subtraction cannot go below zero. For example, with a limit of
  // 1024, 1000 bytes received and a piece of 100, 100 > 24, so the transfer stops.
  if (t->limit && size > *t->limit - t->received) {
    t->too_large = true;
    // Returning CURL_WRITEFUNC_ERROR makes libcurl end the perform. too_large and sink_error then
    // let perform_get report the real reason instead of a plain write error.
    return CURL_WRITEFUNC_ERROR;
  }
  t->received += size;
  if (auto taken = (*t->sink)(data, size); !taken) {
    t->sink_error = taken.error();
    return CURL_WRITEFUNC_ERROR;
  }
  return size;
}

// Called by libcurl about once a second and whenever data moves; non-zero ends the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* abandon = static_cast<const std::atomic<bool>*>(user);
  // A non-zero answer ends the transfer with CURLE_ABORTED_BY_CALLBACK.
  return abandon->load() ? 1 : 0;
}

std::string too_large_text(std::uint64_t limit) {
  // For example, 10485760 gives "10 MiB", while 1024 is not a whole number of MiB and gives "1024
  // bytes".
  if (limit % (1024 * 1024) == 0) return "the answer is larger than " + std::to_string(limit / (1024 * 1024)) + " MiB";
  return "the answer is larger than " + std::to_string(limit) + " bytes";
}

}  // namespace

Status perform_get(const Request& request, const BodySink& sink) {
  if (!curl_ready) return fail("the HTTP client could not be set up");
  // The same list limits the protocols libcurl itself will use, alongside the scheme checks done
  // here.
  const std::string allowed = request.https_only ? "https" : "http,https";
  auto first_scheme = scheme_of(request.url);
  if (!first_scheme || (*first_scheme != "https" && (request.https_only || *first_scheme != "http")))
    return fail(request.https_only ? "only https addresses are fetched" : "only http and https addresses are fetched");

  Handle handle(curl_easy_init());
  if (!handle) return fail("the HTTP client could not be set up");
  CURL* h = handle.get();
  char error_text[CURL_ERROR_SIZE] = {};
  Transfer transfer;
  transfer.handle = h;
  transfer.sink = &sink;
  transfer.limit = request.max_body_bytes;

  // With CURLOPT_NOSIGNAL, libcurl uses no signals for its time-outs, which matters when several
  // threads make requests.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // followed here, so every hop is checked
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, allowed.c_str());
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // A status of 400 or more ends the transfer before its body, with CURLE_HTTP_RETURNED_ERROR.
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024);
  if (request.user_agent) curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent->c_str());
  // When the server sends a length, libcurl can refuse a body that is too large before any of it
  // arrives.
  if (request.max_body_bytes)
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*request.max_body_bytes));
  if (!request.extra_ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, request.extra_ca_file.c_str());
  if (request.abandon) {
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    // on_progress only loads the flag. The cast is needed only because libcurl takes a non-const
    // pointer.
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(request.abandon));
  }

  const auto deadline = std::chrono::steady_clock::now() + request.timeout;
  const std::string timed_out = "no complete answer within " + duration_text(request.timeout);
  std::string url = request.url;
  std::string scheme = *first_scheme;
  for (int redirects = 0;; ++redirects) {
    // The deadline is fixed once for the whole chain, and each hop gets only what is left of it.
    // For example, with 500 ms in all and 200 ms used by the first hop, the next hop gets 300 ms,
    // both to connect and in total.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return fail(timed_out);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(left.count()));
    // Both fields describe the response being received, so they start over for every hop.
    transfer.status = 0;
    transfer.redirect_body = false;
    error_text[0] = '\0';

    CURLcode code = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // The checks run in a fixed order. A sink error or an exceeded cap also reaches libcurl as a
    // write error, so they must be looked at before the generic text on the last failure line.
    if (transfer.sink_error) return fail(*transfer.sink_error);
    // too_large and CURLE_FILESIZE_EXCEEDED occur only when max_body_bytes is set.
    if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) return fail(too_large_text(*request.max_body_bytes));
    if (code == CURLE_OPERATION_TIMEDOUT) return fail(timed_out);
    if (code == CURLE_ABORTED_BY_CALLBACK) return fail("the request was abandoned");
    // Without FAILONERROR taking effect, a perform can still succeed with a status of 400 or more.
    // That case gets the same text.
    if (code == CURLE_HTTP_RETURNED_ERROR || (code == CURLE_OK && status >= 400))
      return fail("the server answered HTTP status " + std::to_string(status));
    if (code != CURLE_OK) return fail(error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(code)));
    // Not a redirect: the final body has already gone to the sink.
    if (!is_redirect(h, status)) return {};
    if (redirects == kMaxRedirects) return fail("more than " + std::to_string(kMaxRedirects) + " redirects");
    char* next = nullptr;
    // CURLINFO_REDIRECT_URL gives the Location header resolved to a full address, even though
    // libcurl follows nothing itself.
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next);
    std::string target = next ? next : "";
    auto next_scheme = scheme_of(target);
    if (!next_scheme || (*next_scheme != "http" && *next_scheme != "https"))
      return fail("a redirect to an address that is not http or https was refused");
    // Any step to http is refused under https_only. Otherwise only a step from https down to http
    // is refused.
    if (*next_scheme == "http" && (scheme == "https" || request.https_only))
      return fail("a redirect from https to http was refused");
    url = std::move(target);
    scheme = *next_scheme;
  }
}

}  // namespace pelk::http
