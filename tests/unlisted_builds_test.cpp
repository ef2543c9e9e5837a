// A project folder that cannot be opened or read for want of descriptors or memory: every
// command that counts its builds fails naming the folder and why, rather than answering a
// project without builds or taking a build number already given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "support/test_support.h"
#include "util/json.h"
#include "util/os_error.h"

namespace pelk {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(UnlistedBuilds, EveryCommandCountingThemFailsNamingTheFolder) {
  struct Way {
    const char* what_failed;
    int error;
    bool on_reading;
  } ways[] = {{"opened", EMFILE, false}, {"read", ENOMEM, true}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what_failed);
    testing::Sandbox box;
    fs::path root = box.documents() / "Pelk Builder";
    fs::path project = root / "App";
    testing::write_file(project / "project.json", R"({"start_build": "1.0.0"})");
    for (const char* id : {"1.0.0", "1.0.2"})
      testing::write_file(project / id / "meta.json", R"({"createdTs":7,"status":"success"})");
    fs::path notes = box.home() / "notes.txt";  // no version in its name: the next number it is
    testing::write_file(notes, "n");

    std::vector<std::pair<std::string, std::string>> env{
        {"LD_PRELOAD", PELK_UNREADABLE_FOLDER_SHIM},
        {"PELK_UNREADABLE_FOLDER", project.string()},
        {"PELK_UNREADABLE_FOLDER_ERROR", std::to_string(way.error)}};
    if (way.on_reading) env.emplace_back("PELK_UNREADABLE_FOLDER_READ", "1");
    const std::vector<std::pair<std::string, std::string>> calls{
        {"list_builds", R"({"project":"App"})"},
        {"list_projects", "{}"},
        {"create_manual_build", R"({"project":"App"})"},
        {"drop_files", "{\"project\":\"App\",\"paths\":[" + json::quoted(notes.string()) + "]}"},
        {"rename_project", R"({"oldName":"App","newName":"Renamed"})"},
    };
    const std::string said = "Could not list the builds of App: " + project.string() + " could not be " +
                             way.what_failed + ": " + os_error_text(way.error);
    // A session each: a drop answers from a thread of its own.
    for (const auto& [cmd, args] : calls) {
      SCOPED_TRACE(cmd);
      auto run = testing::run_harness(box, {testing::call(1, cmd, args)}, testing::standin_path(), env);
      const json::Value& answer = run.answer(1);
      const json::Value* error = answer.find("error");
      EXPECT_EQ(error && error->is_string() ? error->as_string() : json::write_compact(answer), said);
    }
    // No build was made under a number the project already gave, and it kept its name.
    EXPECT_EQ(entries(root), std::vector<std::string>{"App"});
    EXPECT_EQ(entries(project), (std::vector<std::string>{"1.0.0", "1.0.2", "project.json"}));
  }
}

}  // namespace
}  // namespace pelk
