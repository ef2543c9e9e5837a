// The headless harness: serves every command over standard input and output, one JSON object
// per line, so that tests can drive the core as the page does.
//   in:  {"id": 1, "cmd": "get_settings", "args": {}}
//   out: {"id":1,"ok":true,"value":...} | {"id":1,"ok":false,"error":"..."}
//        {"event":"build-log","payload":{...}}
// PELK_HARNESS_NODE_BASE, PELK_HARNESS_NPM_BASE and PELK_HARNESS_SITE_BASE replace the
// addresses of the Node.js release index, the npm registry and the maker's site;
// PELK_HARNESS_CA_FILE names a loopback server's certificate to trust and
// PELK_HARNESS_DOWNLOAD_SECS the time limit of an Expo build's download.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "core/app.h"
#include "core/dispatcher.h"
#include "platform/child_subreaper.h"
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
  // Written straight into the output: no payload is made for each line.
  void emit_line(std::string_view event, std::string_view fields_json, std::string_view line_json) override {
    std::string name = pelk::json::quoted(event);
    out_->write_line({"{\"event\":", name, ",\"payload\":{", fields_json, ",\"line\":", line_json, "}}"});
  }

 private:
  std::shared_ptr<StdoutLines> out_;
};

std::string answer_line(const pelk::json::Value& id, const pelk::CommandAnswer& answer) {
  std::string line = "{\"id\":" + pelk::json::write_compact(id);
  if (answer.ok)
    line += ",\"ok\":true,\"value\":" + answer.text + "}";
  else
    line += ",\"ok\":false,\"error\":" + pelk::json::quoted(answer.text) + "}";
  return line;
}

}  // namespace

int main() {
  pelk::ignore_sigpipe();
  pelk::become_child_subreaper();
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
  if (const char* value = std::getenv("PELK_HARNESS_DOWNLOAD_SECS"))
    if (auto seconds = pelk::parse_unsigned_decimal(value, 1u << 30))
      app.services.expo_download_limit = std::chrono::seconds(*seconds);
  pelk::setup_app(app);

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto request = pelk::json::parse(line);
    if (!request || !request->is_object()) {
      std::string why = request ? "a call must be a JSON object" : request.error();
      out->write_line({answer_line(pelk::json::Value(), {false, "Bad request: " + why})});
      continue;
    }
    pelk::json::Value id = request->find("id") ? *request->find("id") : pelk::json::Value();
    const pelk::json::Value* cmd = request->find("cmd");
    if (!cmd || !cmd->is_string()) {
      out->write_line({answer_line(id, {false, "Bad request: `cmd` must be a string"})});
      continue;
    }
    // A call without "args" carries no arguments: an empty object.
    pelk::json::Value args = pelk::json::Value::object();
    if (const pelk::json::Value* given = request->find("args")) args = *given;
    std::string name = cmd->as_string();
    bool known = pelk::dispatch_command(app, name, &args, [out, id](pelk::CommandAnswer answer) {
      out->write_line({answer_line(id, answer)});
    });
    if (!known) out->write_line({answer_line(id, {false, pelk::command_not_found_text(name)})});
  }
  app.tasks.wait_idle();
  out->finish();
  return 0;
}
