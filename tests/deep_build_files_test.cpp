// A build holding files far below its folder, listed by a harness that starts under a low
// limit of open descriptors. The start raises the soft limit to the hard one and a listing
// holds one descriptor per folder level, so every file is listed; where even the hard limit
// is too low, the listing fails naming the folder it could not open, never answering short.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "support/deep_tree.h"
#include "support/harness_session.h"
#include "support/test_support.h"
#include "util/json.h"

namespace pelk {
namespace {

namespace fs = std::filesystem;

constexpr int kDepth = 300;
const std::vector<int> kFileDepths{50, 100, 150, 200, 250, 300};

// The harness's own limit ("soft hard", read once it has answered) and its answer to
// list_builds, written by the child that started it under the limit given.
struct Listed {
  std::string limits;
  std::string answer;
};

Listed list_under_limit(const testing::Sandbox& box, rlim_t soft, rlim_t hard) {
  fs::path out = box.dir / "listed.txt";
  pid_t child = ::fork();
  if (child == 0) {
    struct rlimit limit{soft, hard};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(10);
    std::ofstream file(out);
    {
      testing::HarnessSession h(PELK_HARNESS, box.env(testing::standin_path()));
      if (!h.error().empty()) ::_exit(11);
      h.send(testing::call(1, "list_builds", R"({"project":"App"})"));
      auto answer = h.answer(1, std::chrono::seconds(60));
      std::ifstream proc("/proc/" + std::to_string(h.pid()) + "/limits");
      for (std::string line; std::getline(proc, line);) {
        if (line.rfind("Max open files", 0) != 0) continue;
        std::istringstream fields(line.substr(std::string("Max open files").size()));
        std::string soft_text, hard_text;
        fields >> soft_text >> hard_text;
        file << soft_text << " " << hard_text << "\n";
      }
      file << (answer ? json::write_compact(*answer) : "no answer") << "\n";
    }
    file.close();
    ::_exit(0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return {"", "the child ended with status " + std::to_string(status)};
  std::ifstream file(out);
  Listed listed;
  std::getline(file, listed.limits);
  std::getline(file, listed.answer);
  return listed;
}

TEST(DeepBuildFiles, AreListedInFullOrTheFolderNotOpenedIsNamed) {
  struct rlimit own;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
  if (own.rlim_max < 400) GTEST_SKIP() << "the hard limit of descriptors here is " << own.rlim_max;
  struct Case {
    const char* what;
    rlim_t soft, hard;
    bool listed_in_full;
  } cases[] = {{"the soft limit below the depth, the hard one above", 128, 400, true},
               {"both limits below the depth", 128, 128, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::Sandbox box;
    testing::write_file(box.settings_file(), "{\"setupDone\": true, \"libraryRoot\": " +
                                                 json::quoted((box.dir / "lib").string()) + "}");
    fs::path build = box.dir / "lib/App/1.0.0";
    testing::write_file(build / "meta.json", R"({"id":"1.0.0","project":"App","status":"manual"})");
    ASSERT_TRUE(testing::make_deep_tree(build / "files", kDepth, kFileDepths));

    Listed listed = list_under_limit(box, c.soft, c.hard);
    // Raised at start to the hard limit.
    EXPECT_EQ(listed.limits, std::to_string(c.hard) + " " + std::to_string(c.hard));
    auto answer = json::parse(listed.answer);
    ASSERT_TRUE(answer.ok()) << listed.answer;
    if (c.listed_in_full) {
      const json::Value* builds = answer->find("value");
      ASSERT_TRUE(builds && builds->is_array() && builds->as_array().size() == 1) << listed.answer;
      std::vector<std::string> files;
      for (const auto& f : builds->as_array()[0].find("files")->as_array()) files.push_back(f.find("rel")->as_string());
      std::vector<std::string> expected;
      for (int depth : kFileDepths) expected.push_back("files/" + testing::deep_folder(depth) + "/file.txt");
      std::sort(files.begin(), files.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(files, expected);
    } else {
      const json::Value* error = answer->find("error");
      ASSERT_TRUE(error && error->is_string()) << listed.answer;
      const std::string head = "Could not list all files of build 1.0.0: files/";
      const std::string tail = " could not be opened: Too many open files (os error 24)";
      std::string text = error->as_string();
      ASSERT_TRUE(text.starts_with(head) && text.ends_with(tail)) << text;
      std::string folder = text.substr(head.size(), text.size() - head.size() - tail.size());
      EXPECT_EQ(folder, testing::deep_folder(static_cast<int>(folder.size() + 1) / 2));
    }
  }
}

}  // namespace
}  // namespace pelk
