#include "shell/app_scheme.h"

#include "shell/page_assets.h"

namespace pelk {

namespace {

void finish(WebKitURISchemeRequest* request, int status, const char* content_type, std::string body) {
  auto* holder = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(holder->data(), holder->size(),
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, holder);
  gint64 size = static_cast<gint64>(g_bytes_get_size(bytes));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  // The page's fetch() reads the type from the headers, not from the response's own field.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", content_type);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void serve_page_file(WebKitURISchemeRequest* request, gpointer) {
  const PageAsset* asset = nullptr;
  if (is_app_page_url(webkit_uri_scheme_request_get_uri(request))) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/") path = "/index.html";
    asset = find_page_asset(path);
    if (!asset) {
      // Names with escapes ("%20") are looked up as the file name they stand for.
      if (char* unescaped = g_uri_unescape_string(path.c_str(), nullptr)) {
        asset = find_page_asset(unescaped);
        g_free(unescaped);
      }
    }
  }
  if (!asset) {
    finish(request, 404, "text/plain", "Not found");
    return;
  }
  auto plain = unpack_page_asset(*asset);
  if (!plain) {
    finish(request, 500, "text/plain", plain.error());
    return;
  }
  finish(request, 200, asset->content_type, std::move(plain).value());
}

}  // namespace

std::string app_page_url(std::string_view page_path) {
  while (!page_path.empty() && page_path.front() == '/') page_path.remove_prefix(1);
  return std::string(kAppOrigin) + std::string(page_path);
}

bool is_app_page_url(const char* uri) {
  return uri && std::string_view(uri).starts_with(kAppOrigin);
}

void register_app_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kAppScheme, serve_page_file, nullptr, nullptr);
  // A secure scheme gives the page a secure context, as an https page would have.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

}  // namespace pelk
