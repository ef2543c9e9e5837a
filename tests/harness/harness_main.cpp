// The headless harness: serves every command over standard input and output, one JSON object
// per line, so that tests can drive the core as the page does.
//   in:  {"id": 1, "cmd": "get_settings", "args": {}}
//   out: {"id":1,"ok":true,"value":...} | {"id":1,"ok":false,"error":"..."}
//        {"event":"build-log","payload":{...}}
// PELK_HARNESS_NODE_BASE, PELK_HARNESS_NPM_BASE and PELK_HARNESS_SITE_BASE replace the
// addresses of the Node.js release index, the npm registry and the maker's site;
// PELK_HARNESS_CA_FILE names a loopback server's certificate to trust and
// PELK_HARNESS_DOWNLOAD_SECS the time limit of an Expo build's download,
// PELK_HARNESS_PROBE_SECS each limit of the looks at outside programs: a version command of
// the tools check or update, the list of WSL distributions, the apt count, the Raspberry Pi
// check's probe (also the set-up's looks, every store of a script in WSL and a pi-gen build's
// Docker start), the pi-gen cache's size and each clean-up in Linux after a pi-gen build.
// The input's end is the harness's quit: every look with a limit ends at once (see
// bounded_runs.h); a running build, the clearing of the pi-gen cache, installers and apt runs
// are waited for.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "core/app.h"
#include "core/dispatcher.h"
#include "platform/bounded_runs.h"
#include "platform/child_subreaper.h"
#include "platform/descriptor_limit.h"
#include "platform/process.h"
#include "util/background_writer.h"
#include "util/decimal.h"
#include "util/json.h"

namespace {

using StdoutLines = pelk::BackgroundWriter;

class PrintingEvents : public pelk::EventSink {
 public:
  explicit PrintingEvents(std::shared_ptr<StdoutLines> out) : out_(std::move(out)) {}
  void emit(std::string_view event, std::string payload_json) override {
    std::string name = pelk::json::quoted(event);  // short: no allocation
    out_->write_line({"{\"event\":", name, ",\"payload\":", payload_json, "}"});
  }
  // The lines are written straight into the writer's buffer: one hand-over, no copy.
  void emit_lines(std::string_view event, std::string_view fields_json, const pelk::LineBatch& lines) override {
    std::string head = "{\"event\":";
    pelk::json::append_quoted(head, event);
    head += ",\"payload\":{";
    head += fields_json;
    head += ",\"line\":";
    out_->write_into([&](std::string& text) {
      for (std::string_view line : lines) {
        text += head;
        pelk::json::append_quoted(text, line);
        text += "}}\n";
      }
    });
  }

 private:
  std::shared_ptr<StdoutLines> out_;
};

// {"id":…,"ok":true,"value":…} or {"id":…,"ok":false,"error":"…"}. The value goes to the
// writer as it is: a long answer is never copied into a line of its own.
void write_answer(StdoutLines& out, const pelk::json::Value& id, pelk::CommandAnswer answer) {
  std::string head = "{\"id\":" + pelk::json::write_compact(id);
  if (answer.ok) {
    head += ",\"ok\":true,\"value\":";
    out.write_line(head, std::move(answer.text), "}");
  } else {
    head += ",\"ok\":false,\"error\":";
    pelk::json::append_quoted(head, answer.text);
    out.write_line({head, "}"});
  }
}

// The id of a line the reader refuses, read from the members in front of the fault, so that
// such a call is answered as itself; null when none of them is "id".
pelk::json::Value readable_call_id(std::string_view line) {
  auto take = [&line](char c) {
    auto skip_space = [&line] {
      while (!line.empty() && (line[0] == ' ' || line[0] == '\t' || line[0] == '\r')) line.remove_prefix(1);
    };
    skip_space();
    if (line.empty() || line[0] != c) return false;
    line.remove_prefix(1);
    skip_space();
    return true;
  };
  auto take_value = [&line]() -> std::optional<pelk::json::Value> {
    std::size_t used = 0;
    auto value = pelk::json::parse_leading_value(line, &used);
    if (!value) return std::nullopt;
    line.remove_prefix(used);
    return std::move(value).value();
  };
  if (!take('{')) return nullptr;
  do {
    auto key = take_value();
    if (!key || !key->is_string() || !take(':')) return nullptr;
    auto value = take_value();
    if (!value) return nullptr;
    if (key->as_string() == "id") return std::move(*value);
  } while (take(','));
  return nullptr;
}

}  // namespace

int main() {
  pelk::ignore_sigpipe();
  pelk::become_child_subreaper();
  pelk::raise_descriptor_limit();
  std::ios::sync_with_stdio(false);
  auto out = std::make_shared<StdoutLines>(STDOUT_FILENO);
  pelk::App app;
  app.events = std::make_shared<PrintingEvents>(out);
  // Tests point the outside services at a loopback server; paths are appended as usual.
  for (auto [variable, base] : {std::pair{"PELK_HARNESS_NODE_BASE", &app.services.node_base},
                                std::pair{"PELK_HARNESS_NPM_BASE", &app.services.npm_base},
                                std::pair{"PELK_HARNESS_SITE_BASE", &app.services.site_base}})
    if (const char* value = std::getenv(variable)) *base = value;
  if (const char* value = std::getenv("PELK_HARNESS_CA_FILE")) app.services.extra_ca_file = value;
  auto& services = app.services;
  auto seconds_of = [](const char* variable) -> std::optional<std::chrono::seconds> {
    if (const char* value = std::getenv(variable))
      if (auto seconds = pelk::parse_unsigned_decimal(value, 1u << 30)) return std::chrono::seconds(*seconds);
    return std::nullopt;
  };
  if (auto limit = seconds_of("PELK_HARNESS_DOWNLOAD_SECS")) services.expo_download_limit = *limit;
  if (auto limit = seconds_of("PELK_HARNESS_PROBE_SECS"))
    for (auto* probe : {&services.tool_probe_limit, &services.wsl_list_limit, &services.apt_probe_limit,
                        &services.pi_check_limit, &services.pi_cache_info_limit, &services.pi_cleanup_limit})
      *probe = *limit;
  pelk::setup_app(app);

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto request = pelk::json::parse(line);
    if (!request || !request->is_object()) {
      std::string why = request ? "a call must be a JSON object" : request.error();
      pelk::json::Value id = request ? pelk::json::Value() : readable_call_id(line);
      write_answer(*out, id, {false, "Bad request: " + why});
      continue;
    }
    pelk::json::Value id = request->find("id") ? *request->find("id") : pelk::json::Value();
    const pelk::json::Value* cmd = request->find("cmd");
    if (!cmd || !cmd->is_string()) {
      write_answer(*out, id, {false, "Bad request: `cmd` must be a string"});
      continue;
    }
    // A call without "args" carries no arguments: an empty object.
    pelk::json::Value args = pelk::json::Value::object();
    if (const pelk::json::Value* given = request->find("args")) args = *given;
    std::string name = cmd->as_string();
    bool known = pelk::dispatch_command(app, name, &args, [out, id](pelk::CommandAnswer answer) {
      write_answer(*out, id, std::move(answer));
    });
    if (!known) write_answer(*out, id, {false, pelk::command_not_found_text(name)});
  }
  pelk::stop_bounded_runs(pelk::QuitStops::Looks);
  app.tasks.wait_idle();
  out->finish();
  return 0;
}
