#include "android/eas_answers.h"

#include "engine/read_json_file.h"
#include "util/json_find.h"
#include "util/text.h"

namespace pelk::android {

namespace {

constexpr std::size_t kMinIdBytes = 8;
constexpr std::size_t kMaxRefusalLines = 40;

bool is_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

std::optional<json::Value> extract_json_value(std::string_view text) {
  auto start = json::find_object_value(text);
  if (!start) return std::nullopt;
  // A value too large to hold (the reader's value limit) counts as no value.
  auto value = json::parse_leading_value(text.substr(*start));
  if (!value) return std::nullopt;
  return std::move(value).value();
}

bool is_acceptable_build_id(std::string_view id) {
  if (id.size() < kMinIdBytes || id.front() == '-') return false;
  for (char c : id)
    if (!is_id_char(c)) return false;
  return true;
}

std::optional<std::string> started_build_id(std::string_view answer_text) {
  auto value = extract_json_value(answer_text);
  if (!value) return std::nullopt;
  const json::Value& build = value->is_array() ? value->as_array().front() : *value;
  auto id = engine::string_member(build, "id");
  if (!id || !is_acceptable_build_id(*id)) return std::nullopt;
  return id;
}

std::optional<std::string> take_build_view(CloudBuild& build, const json::Value& value) {
  if (auto url = value.find("artifacts") ? engine::string_member(*value.find("artifacts"), "buildUrl")
                                         : std::nullopt)
    build.download_link = *url;
  if (auto page = engine::string_member(value, "buildDetailsPageUrl")) {
    build.page_link = *page;
  } else if (const json::Value* logs = value.find("logFiles");
             logs && logs->is_array() && !logs->as_array().empty() && logs->as_array().front().is_string()) {
    build.page_link = logs->as_array().front().as_string();
  }
  std::string status = to_upper(engine::string_member(value, "status").value_or(""));
  if (status.empty() || status == build.status) return std::nullopt;
  build.status = status;
  return status;
}

std::vector<std::string> refusal_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size() && lines.size() < kMaxRefusalLines) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::string_view trimmed = trim_end_whitespace(line);
    if (!trimmed.empty()) lines.emplace_back(trimmed);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::optional<std::string> not_logged_in_advice(std::string_view text) {
  for (const char* sign : {"not logged in", "eas login", "expo_token", "user account is required"}) {
    if (find_ignoring_ascii_case(text, sign) != std::string_view::npos)
      return std::string(
                 ". Expo says you are not logged in: run `npx eas-cli login` once in a terminal, or paste an Expo "
                 "access token in Settings (") +
             kExpoSite + " > Account settings > Access tokens)";
  }
  return std::nullopt;
}

std::string refusal_sentence(const std::string& kind, const std::string& profile, std::string_view text) {
  std::string sentence = "Expo would not start the " + kind + " build (profile " + profile + ")";
  return sentence + not_logged_in_advice(text).value_or(" (see the log)");
}

}  // namespace pelk::android
