#pragma once
// The app scheme: pelk://app/PATH answers the embedded page's files.
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace pelk {

inline constexpr const char* kAppScheme = "pelk";
// Every page address the bridge trusts starts with this.
inline constexpr std::string_view kAppOrigin = "pelk://app/";

std::string app_page_url(std::string_view page_path);
void register_app_scheme(WebKitWebContext* context);
// True for an address of the embedded page (the app scheme and its host).
bool is_app_page_url(const char* uri);

}  // namespace pelk
