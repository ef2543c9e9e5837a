// Library folders that cannot be opened or read for want of descriptors or memory: commands
// that look into them fail naming the folder and why, rather than take a listing cut short for
// the whole: a project without builds, a build number already given, a name nobody holds.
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

struct Way {
  const char* what_failed;
  int error;
  bool on_reading;
};
const Way kWays[] = {{"opened", EMFILE, false}, {"read", ENOMEM, true}};

// The harness's environment, in which the folder fails as way says.
std::vector<std::pair<std::string, std::string>> failing(const fs::path& folder, const Way& way) {
  std::vector<std::pair<std::string, std::string>> env{{"LD_PRELOAD", PELK_UNREADABLE_FOLDER_SHIM},
                                                       {"PELK_UNREADABLE_FOLDER", folder.string()},
                                                       {"PELK_UNREADABLE_FOLDER_ERROR", std::to_string(way.error)}};
  if (way.on_reading) env.emplace_back("PELK_UNREADABLE_FOLDER_READ", "1");
  return env;
}

// The error of a single call in a session of its own, else the whole answer.
std::string answer_of(const testing::Sandbox& box, const std::string& cmd, const std::string& args,
                      const std::vector<std::pair<std::string, std::string>>& env) {
  auto run = testing::run_harness(box, {testing::call(1, cmd, args)}, testing::standin_path(), env);
  const json::Value& answer = run.answer(1);
  const json::Value* error = answer.find("error");
  return error && error->is_string() ? error->as_string() : json::write_compact(answer);
}

TEST(UnlistedFolders, EveryCommandCountingAProjectsBuildsFailsNamingItsFolder) {
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.what_failed);
    testing::Sandbox box;
    fs::path root = box.documents() / "Pelk Builder";
    fs::path project = root / "App";
    testing::write_file(project / "project.json", R"({"start_build": "1.0.0"})");
    for (const char* id : {"1.0.0", "1.0.2"})
      testing::write_file(project / id / "meta.json", R"({"createdTs":7,"status":"success"})");
    fs::path notes = box.home() / "notes.txt";  // no version in its name: the next number it is
    testing::write_file(notes, "n");

    auto env = failing(project, way);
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
      EXPECT_EQ(answer_of(box, cmd, args, env), said);
    }
    // No build was made under a number the project already gave, and it kept its name.
    EXPECT_EQ(entries(root), std::vector<std::string>{"App"});
    EXPECT_EQ(entries(project), (std::vector<std::string>{"1.0.0", "1.0.2", "project.json"}));
  }
}

// Names are the projects' in any letter case, as on Windows: a library folder whose names
// cannot be read is no proof that a name is free, so no project is made or renamed beside
// one of the same name, and one asked for in another case is not answered as missing.
TEST(UnlistedFolders, ALibraryFolderThatCannotBeListedFindsNoNameFree) {
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.what_failed);
    testing::Sandbox box;
    fs::path root = box.documents() / "Pelk Builder";
    for (const char* project : {"MyApp", "Other"}) fs::create_directories(root / project);
    auto env = failing(root, way);
    const std::string looked = ": " + root.string() + " could not be " + way.what_failed + ": " + os_error_text(way.error);
    const std::vector<std::pair<std::string, std::string>> calls{
        {"create_project", R"({"name":"myapp"})"},
        {"rename_project", R"({"oldName":"Other","newName":"myapp"})"},
        {"list_builds", R"({"project":"myapp"})"},
    };
    for (const auto& [cmd, args] : calls) {
      SCOPED_TRACE(cmd);
      EXPECT_EQ(answer_of(box, cmd, args, env), "Could not look for myapp" + looked);
    }
    EXPECT_EQ(answer_of(box, "list_projects", "{}", env), "Could not list the projects" + looked);
    EXPECT_EQ(entries(root), (std::vector<std::string>{"MyApp", "Other"}));
  }
}

}  // namespace
}  // namespace pelk
