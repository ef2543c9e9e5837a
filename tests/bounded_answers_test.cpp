// What the Linux side prints past the bounds of what is kept, through the harness: however
// much a WSL command prints, in many lines or in one line without end, the commands answer
// from the front that was read.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace pelk {
namespace {

namespace fs = std::filesystem;
using testing::call;

// wsl.exe that prints a prepared answer: for `-l -q` the file PELK_TEST_LIST, for the run of a
// stored script the file PELK_TEST_ANSWER (each when set). Every other call, the storing of
// the script among them, goes to the tests' stand-in.
std::string flooding_wsl() {
  return std::string("#!/bin/sh\n"
                     "case \"$*\" in\n"
                     "  \"-l -q\") [ -n \"$PELK_TEST_LIST\" ] && exec cat \"$PELK_TEST_LIST\" ;;\n"
                     "  *'.pelk-builder-env.sh\" < /dev/null') [ -n \"$PELK_TEST_ANSWER\" ] && exec cat "
                     "\"$PELK_TEST_ANSWER\" ;;\n"
                     "esac\n"
                     "exec \"") +
         PELK_STANDINS_DIR + "/wsl.exe\" \"$@\"\n";
}

TEST(BoundedAnswers, WslCommandsAnswerFromTheFrontTheyRead) {
  const std::string many_lines = [] {  // more lines than are kept, few bytes
    std::string lines;
    for (int i = 0; i < 20000; ++i) lines += "-\n";
    return lines;
  }();
  const std::string unended(2 * 1024 * 1024, 'x');  // more bytes than are kept, no line end
  const std::string go_missing =
      R"({"distroName":"Ubuntu-24.04","wsl":true,"distro":true,"docker":"unknown","missingTools":["go"],)"
      R"j("missing":["go (a build tool inside Linux)"],"ready":false})j";
  const std::string not_listed =
      R"({"distroName":"Ubuntu-24.04","wsl":true,"distro":false,"docker":"unknown","missingTools":[],)"
      R"("missing":["Linux (Ubuntu-24.04) on WSL, Windows' built-in Linux support",)"
      R"("Docker (builds the image) with Pi emulation"],"ready":false})";
  const std::string no_cache = R"({"present":false,"bytes":null})";
  struct Case {
    const char* what;
    const char* command;
    std::string list;    // `wsl -l -q` (none: the stand-in's list)
    std::string answer;  // the run of the command's script (none: the stand-in runs it)
    std::string want;
  } cases[] = {
      {"pi_check: tools past many lines", "pi_check", "", "MISSING:go\n" + many_lines + "MISSING:unzip\nDOCKER:ok\n",
       go_missing},
      {"pi_check: tools past a line without end", "pi_check", "",
       "MISSING:go\n" + unended + "\nMISSING:unzip\nDOCKER:ok\n", go_missing},
      {"pi_check: the distribution past many lines", "pi_check", many_lines + "Ubuntu-24.04\n", "", not_listed},
      {"pi_check: the distribution past a line without end", "pi_check", unended + "\nUbuntu-24.04\n", "",
       not_listed},
      {"pi_check: the distribution before a line without end", "pi_check", "Ubuntu-24.04\n" + unended,
       "MISSING:go\nDOCKER:ok\n",
       R"({"distroName":"Ubuntu-24.04","wsl":true,"distro":true,"docker":"ok","missingTools":["go"],)"
       R"j("missing":["go (a build tool inside Linux)"],"ready":false})j"},
      {"pi_cache_info: the answer before many lines", "pi_cache_info", "", "CACHE:yes\nSIZE:42\n" + many_lines,
       R"({"present":true,"bytes":42})"},
      {"pi_cache_info: the answer past many lines", "pi_cache_info", "", many_lines + "CACHE:yes\nSIZE:42\n", no_cache},
      {"pi_cache_info: the answer past a line without end", "pi_cache_info", "", unended + "\nCACHE:yes\nSIZE:42\n",
       no_cache},
  };
  for (const auto& c : cases) {
    testing::Sandbox box;
    testing::write_file(box.dir / "bin/wsl.exe", flooding_wsl());
    fs::permissions(box.dir / "bin/wsl.exe", fs::perms::owner_all);
    std::vector<std::pair<std::string, std::string>> env = {
        {"PELK_WSL_DISTROS", "Ubuntu-24.04"},
        {"PELK_WSL_HOME", (box.dir / "wsl-home").string()},
        {"PELK_WSL_PATH", testing::standin_linux_path()}};
    if (!c.list.empty()) {
      testing::write_file(box.dir / "list", c.list);
      env.emplace_back("PELK_TEST_LIST", (box.dir / "list").string());
    }
    if (!c.answer.empty()) {
      testing::write_file(box.dir / "answer", c.answer);
      env.emplace_back("PELK_TEST_ANSWER", (box.dir / "answer").string());
    }
    auto run = testing::run_harness(box, {call(1, c.command)},
                                    (box.dir / "bin").string() + ":" + testing::standin_path(), env);
    const json::Value& answer = run.answer(1);
    ASSERT_TRUE(answer.find("value")) << c.what << ": " << json::write_compact(answer);
    EXPECT_EQ(json::write_compact(*answer.find("value")), c.want) << c.what;
  }
}

}  // namespace
}  // namespace pelk
