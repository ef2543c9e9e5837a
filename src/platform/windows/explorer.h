#pragma once
// How Windows opens things: Explorer with one raw argument for folders, a file selected in
// its folder, and web addresses; Notepad for text files. Both start plainly (no creation
// flags, handles inherited) and are not waited for. Where no Windows command line exists,
// the raw argument reaches the program as its one argument.
#include <filesystem>
#include <string>

#include "util/result.h"

namespace pelk::windows {

// "<path>" or /select,"<path>".
std::string explorer_argument(const std::string& path_text, bool select);
std::string explorer_command_line(const std::string& raw_argument);
std::string notepad_command_line(const std::filesystem::path& file);

// Starts explorer.exe with the raw argument. Errors: the system's error text.
Status start_explorer(const std::string& raw_argument);

Status open_location(const std::filesystem::path& path);
Status show_file_in_folder(const std::filesystem::path& file);
Status open_text_file(const std::filesystem::path& file);
Status open_address(const std::string& address);

}  // namespace pelk::windows
