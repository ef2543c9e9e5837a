#include "support/loopback_server.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "util/atomic_file.h"
#include "util/json.h"

namespace pelk::testing {

namespace {

// The machine's own tools, whatever PATH a test has set.
constexpr const char* kSystemPath = "/usr/bin:/bin";

std::filesystem::path system_program(const std::string& name) {
  auto found = find_program(name, std::string(kSystemPath));
  if (!found) throw std::runtime_error("loopback server: " + name + " is not installed");
  return *found;
}

void make_certificate(const std::filesystem::path& dir) {
  ProcessOptions openssl;
  openssl.argv = {system_program("openssl").string(), "req", "-x509", "-newkey", "ec", "-pkeyopt",
                  "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=localhost",
                  "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                  "-keyout", (dir / "key.pem").string(), "-out", (dir / "cert.pem").string()};
  auto made = run_and_capture(openssl);
  if (!made || made->exit_code != 0)
    throw std::runtime_error("loopback server: openssl failed: " + (made ? made->err : made.error()));
}

// The first line the server prints, waiting at most 20 s.
std::string read_first_line(int fd) {
  std::string line;
  char c;
  while (true) {
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, 20000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) throw std::runtime_error("loopback server did not start in time");
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("loopback server ended before listening");
    if (c == '\n') return line;
    line.push_back(c);
  }
}

}  // namespace

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  for (const auto& [key, value] : headers)
    if (lower(key) == lower(name)) return value;
  return std::nullopt;
}

LoopbackServer::LoopbackServer() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pelk-web-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("loopback server: mkdtemp failed");
  dir_ = pattern;
  make_certificate(dir_);
  write_routes();
  ProcessOptions python;
  python.argv = {system_program("python3").string(), std::string(PELK_LOOPBACK_SERVER_SCRIPT),
                 (dir_ / "routes.json").string(), request_log().string(),
                 (dir_ / "cert.pem").string(), (dir_ / "key.pem").string()};
  python.stderr_mode = OutputMode::Inherit;
  auto started = spawn_process(python);
  if (!started) throw std::runtime_error("loopback server: " + started.error());
  process_ = std::move(started).value();
  std::istringstream words(read_first_line(process_.stdout_fd()));
  std::string listening;
  words >> listening >> http_port_ >> https_port_;
  if (listening != "listening" || http_port_ <= 0 || https_port_ <= 0)
    throw std::runtime_error("loopback server printed no ports");
}

LoopbackServer::~LoopbackServer() {
  if (process_.pid() > 0) {
    ::kill(process_.pid(), SIGKILL);
    (void)process_.wait();
  }
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void LoopbackServer::route(const std::string& path, const Route& route) {
  for (auto& [p, r] : routes_)
    if (p == path) {
      r = route;
      write_routes();
      return;
    }
  routes_.emplace_back(path, route);
  write_routes();
}

void LoopbackServer::route(const std::string& path, int status, const std::string& body) {
  Route r;
  r.status = status;
  r.body = body;
  route(path, r);
}

void LoopbackServer::write_routes() const {
  json::Value all = json::Value::object();
  for (const auto& [path, r] : routes_) {
    json::Value v = json::Value::object();
    v.set("status", r.status);
    if (r.size) {
      v.set("size", static_cast<unsigned long long>(*r.size));
    } else {
      // Raw bytes travel base64-encoded: a body need not be UTF-8.
      static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
      std::string b64;
      std::size_t i = 0;
      const auto& s = r.body;
      auto byte = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(s[k])); };
      for (; i + 2 < s.size(); i += 3) {
        unsigned n = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        for (int shift : {18, 12, 6, 0}) b64 += digits[(n >> shift) & 63];
      }
      if (s.size() - i == 1) {
        unsigned n = byte(i) << 16;
        b64 += digits[(n >> 18) & 63];
        b64 += digits[(n >> 12) & 63];
        b64 += "==";
      } else if (s.size() - i == 2) {
        unsigned n = (byte(i) << 16) | (byte(i + 1) << 8);
        for (int shift : {18, 12, 6}) b64 += digits[(n >> shift) & 63];
        b64 += '=';
      }
      v.set("body_b64", b64);
    }
    if (r.chunked) v.set("chunked", true);
    if (r.delay_seconds > 0) v.set("delay", r.delay_seconds);
    if (r.hang == Route::Hang::BeforeAnswer) v.set("hang", "before");
    if (r.hang == Route::Hang::MidBody) v.set("hang", "body");
    if (!r.redirect.empty()) {
      v.set("redirect", r.redirect);
      if (r.status == 200) v.set("status", 302);
    }
    json::Value headers = json::Value::array();
    for (const auto& [name, value] : r.headers) headers.push(json::Value(json::Array{name, value}));
    v.set("headers", headers);
    all.set(path, v);
  }
  auto written = replace_file_atomically(dir_ / "routes.json", json::write_compact(all));
  if (!written) throw std::runtime_error("loopback server: " + written.error());
}

std::string LoopbackServer::http_base() const { return "http://127.0.0.1:" + std::to_string(http_port_); }
std::string LoopbackServer::https_base() const { return "https://127.0.0.1:" + std::to_string(https_port_); }
std::string LoopbackServer::ca_file() const { return (dir_ / "cert.pem").string(); }

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::vector<RecordedRequest> all;
  std::ifstream in(request_log());
  for (std::string line; std::getline(in, line);) {
    auto v = json::parse(line);
    if (!v || !v->is_object()) continue;
    RecordedRequest r;
    if (auto* s = v->find("scheme"); s && s->is_string()) r.scheme = s->as_string();
    if (auto* p = v->find("path"); p && p->is_string()) r.path = p->as_string();
    if (auto* h = v->find("headers"); h && h->is_array())
      for (const auto& pair : h->as_array())
        if (pair.is_array() && pair.as_array().size() == 2)
          r.headers.emplace_back(pair.as_array()[0].as_string(), pair.as_array()[1].as_string());
    all.push_back(std::move(r));
  }
  return all;
}

}  // namespace pelk::testing
