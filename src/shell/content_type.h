#pragma once
// The content type the app scheme answers for a page file, by its extension.
#include <string_view>

namespace pelk {

std::string_view content_type_for(std::string_view path);

}  // namespace pelk
