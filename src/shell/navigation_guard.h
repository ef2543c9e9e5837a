#pragma once
// Keeps the web view on the embedded page: navigations elsewhere, new windows and the web's
// permission requests (camera, location, notifications...) are refused.
#include <webkit2/webkit2.h>

namespace pelk {

void guard_navigation(WebKitWebView* view);

}  // namespace pelk
