// Reading speed of ordinary JSON: a release index of the size tools' answers have (about
// 400 KB, objects of short strings, lists and numbers), read and written again N times.
//   pelk-json-parse-bench [N]    (default 200)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "util/json.h"

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  std::string text = "[";
  for (int i = 0; i < 1000; ++i) {
    if (i) text += ",";
    text += R"({"version":"v)" + std::to_string(i / 40) + "." + std::to_string(i % 40) +
            R"(.0","date":"2024-11-20","files":["aix-ppc64","headers","linux-arm64","linux-x64","osx-arm64-tar",)"
            R"("osx-x64-pkg","src","win-x64-msi","win-x64-zip","win-x86-msi"],"npm":"10.9.0","v8":"12.9.202.28",)"
            R"("modules":")" + std::to_string(100 + i % 40) + R"(","lts":)" + (i % 3 ? "false" : "\"Jod\"") +
            R"(,"security":false,"size":)" + std::to_string(12345678 + i) + R"(,"ratio":0.)" + std::to_string(i) + "}";
  }
  text += "]";
  std::size_t written = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    auto value = pelk::json::parse(text);
    if (!value) {
      std::fprintf(stderr, "%s\n", value.error().c_str());
      return 1;
    }
    written += pelk::json::write_compact(*value).size();
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu bytes x %d: %.1f MB/s read and written (%zu bytes out)\n", text.size(), rounds,
              text.size() * static_cast<double>(rounds) / seconds / 1e6, written);
  return 0;
}
