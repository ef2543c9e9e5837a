#pragma once
// Opening library paths, text and the download page with the desktop's programs.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/app.h"
#include "util/result.h"

namespace pelk {

Status show_in_explorer(App& app, const std::optional<std::string>& project, const std::optional<std::string>& id,
                        const std::optional<std::string>& rel, bool reveal);
// Writes the text as text_file_name(name) in the folder for files the user opens, then opens it.
Status open_text(std::string_view text, const std::string& name);
// The product's download page, the page the update check scans.
Status open_download_page(const App& app);

// The name of a text file for the viewer: ASCII letters, digits, '-', '.', '_' kept, any
// other character one '_'; "build-log" when nothing but '_' is left.
std::string sanitize_text_name(std::string_view name);
// The sanitised name, cut to what a folder takes with ".txt" after it, then ".txt".
std::string text_file_name(std::string_view name);
// UTF-8 byte-order mark, then the text with CR LF line ends (a lone CR stays).
std::string text_file_bytes(std::string_view text);

}  // namespace pelk
