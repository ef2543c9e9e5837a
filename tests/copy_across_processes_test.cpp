// A copy into a build that runs in one program while another program on the same library
// sweeps the copies that kills cut off: the sweep never takes the running copy's file,
// neither before the copy holds it nor while it does, and the copy is filed whole.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <filesystem>
#include <string>
#include <thread>

#include "support/harness_session.h"
#include "support/test_support.h"
#include "util/json.h"
#include "util/unique_fd.h"

namespace pelk {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr milliseconds kWait(20000);

// The two FIFOs through which the paused copy (tests/shims/copy_pause.cpp) and the test meet.
class CopyPause {
 public:
  explicit CopyPause(const fs::path& dir) : dir_(dir) {
    fs::create_directories(dir);
    made_ = ::mkfifo(paused().c_str(), 0600) == 0 && ::mkfifo(go().c_str(), 0600) == 0;
  }
  bool made() const { return made_; }
  const fs::path& dir() const { return dir_; }

  // The path of the temporary file the copy waits with; empty when no copy came to the
  // moment within the limit.
  std::string wait_for_copy(milliseconds limit) {
    UniqueFd in(::open(paused().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!in) return "";
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{in.get(), POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      char buffer[4096];
      ssize_t n = ::read(in.get(), buffer, sizeof buffer);
      if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    }
    auto end = text.find('\n');
    return end == std::string::npos ? "" : text.substr(0, end);
  }

  // Lets the copy go on.
  bool release(milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      UniqueFd out(::open(go().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
      if (out) return ::write(out.get(), "g", 1) == 1;
      std::this_thread::sleep_for(milliseconds(5));
    }
    return false;
  }

 private:
  fs::path paused() const { return dir_ / "paused"; }
  fs::path go() const { return dir_ / "go"; }
  fs::path dir_;
  bool made_ = false;
};

std::string answer_text(const std::optional<json::Value>& answer) {
  return answer ? json::write_compact(*answer) : "no answer";
}

struct Moment {
  const char* name;  // PELK_COPY_PAUSE
  // Whether the sweep may take the paused copy's file: before the copy holds it, a sweep may,
  // and the copy makes a new one; once it holds it, never.
  bool swept;
};

void PrintTo(const Moment& moment, std::ostream* out) { *out << moment.name; }

class CopyAcrossProcesses : public ::testing::TestWithParam<Moment> {};

TEST_P(CopyAcrossProcesses, ASweepElsewhereNeverCostsARunningCopyItsFile) {
  const Moment moment = GetParam();
  testing::Sandbox box;
  fs::path build = box.documents() / "Pelk Builder/Demo/1.0.0";
  fs::create_directories(build / "output");
  fs::path item = box.home() / "app.exe";
  testing::write_file(item, std::string(64 * 1024, 'a'));
  CopyPause pause(box.dir / "pause");
  ASSERT_TRUE(pause.made());

  auto copier_env = box.env(testing::standin_path());
  copier_env.emplace_back("LD_PRELOAD", PELK_COPY_PAUSE_SHIM);
  copier_env.emplace_back("PELK_COPY_PAUSE", moment.name);
  copier_env.emplace_back("PELK_COPY_PAUSE_DIR", pause.dir().string());
  testing::HarnessSession copier(PELK_HARNESS, copier_env);
  ASSERT_EQ(copier.error(), "");
  copier.send(testing::call(1, "add_files",
                            R"({"project":"Demo","id":"1.0.0","moveFromLibrary":false,"paths":[)" +
                                json::quoted(item.string()) + "]}"));
  std::string temporary = pause.wait_for_copy(kWait);
  ASSERT_NE(temporary, "") << "the copy never came to its moment";
  ASSERT_TRUE(fs::exists(temporary));

  {
    // The other program's listing sweeps the build's folders while the copy waits.
    testing::HarnessSession sweeper(PELK_HARNESS, box.env(testing::standin_path()));
    ASSERT_EQ(sweeper.error(), "");
    sweeper.send(testing::call(1, "list_builds", R"({"project":"Demo"})"));
    auto listed = sweeper.answer(1, kWait);
    std::string text = answer_text(listed);
    EXPECT_NE(text.find("\"ok\":true"), std::string::npos) << text;
    EXPECT_EQ(text.find(".pelk-copy-"), std::string::npos) << text;
  }
  EXPECT_EQ(fs::exists(temporary), !moment.swept);

  ASSERT_TRUE(pause.release(kWait));
  auto added = copier.answer(1, kWait);
  EXPECT_EQ(answer_text(added), R"({"id":1,"ok":true,"value":["app.exe"]})");
  EXPECT_EQ(testing::read_file(build / "output/app.exe"), std::string(64 * 1024, 'a'));
  for (const auto& entry : fs::directory_iterator(build / "output"))
    EXPECT_EQ(entry.path().filename(), "app.exe") << "left: " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Moments, CopyAcrossProcesses,
                         ::testing::Values(Moment{"created", true}, Moment{"naming", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelk
