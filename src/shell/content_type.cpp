#include "shell/content_type.h"

namespace pelk {

std::string_view content_type_for(std::string_view path) {
  struct Entry {
    std::string_view extension, type;
  };
  static constexpr Entry kTypes[] = {
      {".html", "text/html"},        {".js", "text/javascript"},   {".mjs", "text/javascript"},
      {".css", "text/css"},          {".woff2", "font/woff2"},     {".woff", "font/woff"},
      {".ttf", "font/ttf"},          {".svg", "image/svg+xml"},    {".png", "image/png"},
      {".ico", "image/x-icon"},      {".jpg", "image/jpeg"},       {".webp", "image/webp"},
      {".json", "application/json"}, {".txt", "text/plain"},       {".map", "application/json"},
  };
  for (const auto& entry : kTypes)
    if (path.size() > entry.extension.size() && path.ends_with(entry.extension)) return entry.type;
  return "application/octet-stream";
}

}  // namespace pelk
