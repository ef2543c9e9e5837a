/*
 * Parses dotted decimal build numbers, orders them and writes them back without leading zeros. It
 * lists a project's build folders from highest to lowest and chooses the next number from them.
 * next_build_number uses list_build_numbers and successor_build_number, and falls back first to
 * project.json's start_build and then to "0.0.0". version_from_names splits file stems into runs
 * of digits and dots, and keep_best_version keeps the greatest run that parses with three or more
 * parts.
 */
#include "library/build_numbers.h"

#include <algorithm>

#include "library/build_record.h"
#include "library/filing.h"
#include "util/folder_entries.h"
#include "util/text.h"

namespace pelk {

namespace {

// The largest value a part of at most nine digits can hold; successor_build_number adds a part
// rather than step past it, so its answer still parses.
constexpr std::uint64_t kLargestPart = 999'999'999;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<BuildNumber> parse_build_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  BuildNumber parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Empty parts fail, so "1..2" and "1.2." are no build numbers; capping a part at nine digits
    // keeps value far below the uint64 limit.
    if (part.empty() || part.size() > 9) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : part) {
      if (!is_digit(c)) return std::nullopt;
      // Each digit is shifted in, e.g. "042" gives 0, 4, then 42.
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    parts.push_back(value);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

int compare_build_numbers(const BuildNumber& a, const BuildNumber& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string canonical_build_number(const BuildNumber& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '.';
    // to_string drops leading zeros: "01.002" parses to {1,2} and prints as "1.2".
    out += std::to_string(parts[i]);
  }
  return out;
}

Result<std::vector<BuildFolder>> list_build_numbers(const std::filesystem::path& project_dir) {
  std::vector<BuildFolder> builds;
  Status listed = list_folder(project_dir, [&](int dir_fd, const char* name, unsigned char type) {
    auto number = parse_build_number(name);
    // A name that does not parse is skipped before any check of its type; returning true keeps the
    // listing going.
    if (!number) return true;
    if (is_folder_entry(dir_fd, name, type)) builds.push_back(BuildFolder{std::move(*number), name});
    return true;
  });
  if (!listed)
    return fail("Could not list the builds of " + lossy_utf8(project_dir.filename().native()) + ": " + listed.error());
  // Sorting with > puts the highest first; "1.0" and "1.00" compare equal, so stable_sort keeps
  // their listing order.
  std::stable_sort(builds.begin(), builds.end(), [](const BuildFolder& a, const BuildFolder& b) {
    return compare_build_numbers(a.number, b.number) > 0;
  });
  return builds;
}

BuildNumber successor_build_number(BuildNumber number) {
  if (number.empty()) return {0, 0, 0};
  // E.g. {1,2,999999999} becomes {1,2,999999999,1}, which is greater because a longer number wins
  // on an equal prefix.
  if (number.back() >= kLargestPart)
    number.push_back(1);
  else
    ++number.back();
  return number;
}

Result<std::string> next_build_number(const std::filesystem::path& project_dir) {
  auto builds = list_build_numbers(project_dir);
  if (!builds) return std::move(builds).take_error();
  // The front is the highest build after the sort, e.g. 1.2.3 gives "1.2.4".
  if (!builds->empty()) return canonical_build_number(successor_build_number(builds->front().number));
  auto config = read_project_config(project_dir);
  // start_build is used only when it parses, and is answered as written, not in canonical form.
  if (config.start_build && parse_build_number(*config.start_build)) return *config.start_build;
  return std::string("0.0.0");
}

void keep_best_version(std::optional<BuildNumber>& best, std::string& run) {
  // Dots at either end of a run are trimmed, e.g. ".1.2.3." becomes "1.2.3"; a doubled dot inside
  // the run still fails to parse.
  std::string_view rest = run;
  while (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '.') rest.remove_suffix(1);
  auto number = parse_build_number(rest);
  // With fewer than three parts, e.g. "2" or "1.5", a run never counts; on a tie the earlier run
  // stays.
  if (number && number->size() >= 3 && (!best || compare_build_numbers(*number, *best) > 0))
    best = std::move(number);
  run.clear();
}

std::optional<std::string> version_from_names(const std::vector<std::filesystem::path>& paths,
                                              VersionPass pass) {
  for (const auto& path : paths) {
    std::string text = path_text(path);
    if (pass == VersionPass::Zips) {
      // The Zips pass looks only at zip files, and the Documents pass only at md, html, htm or txt
      // names, in any case.
      if (!is_zip_file(path)) continue;
    } else {
      auto ext = win_extension(text);
      if (!ext) continue;
      std::string lower = to_lower(*ext);
      if (lower != "md" && lower != "html" && lower != "htm" && lower != "txt") continue;
    }
    auto stem = win_file_stem(text);
    if (!stem) continue;
    std::optional<BuildNumber> best;
    std::string run;
    // E.g. the stem "app-1.2.3-rc2" gives the runs "1.2.3" (kept) and "2" (too short).
    for (char c : *stem) {
      if (is_digit(c) || c == '.')
        run += c;
      else if (!run.empty())
        keep_best_version(best, run);
    }
    if (!run.empty()) keep_best_version(best, run);
    // The first path that yields a version answers; later paths are not looked at.
    if (best) return canonical_build_number(*best);
  }
  return std::nullopt;
}

}  // namespace pelk
