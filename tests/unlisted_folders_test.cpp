// Library folders that cannot be opened for want of descriptors or memory, or read to their
// end for any reason: commands that look into them fail naming the folder and why, rather than
// take a listing cut short for the whole: a project without builds, a build number already
// given, a name nobody holds, a folder filed whole, a build's outputs or its kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "engine/engine_test_support.h"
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
  int after = -1;  // entries read before the reading breaks off; -1: none
};
// A failing disk or a network share that drops breaks a read off after some entries.
const Way kBreaksOff = {"read", EIO, true, 1};
const Way kWays[] = {{"opened", EMFILE, false}, {"read", ENOMEM, true}, kBreaksOff};

// The harness's environment, in which the folder fails as way says.
std::vector<std::pair<std::string, std::string>> failing(const fs::path& folder, const Way& way) {
  std::vector<std::pair<std::string, std::string>> env{{"LD_PRELOAD", PELK_UNREADABLE_FOLDER_SHIM},
                                                       {"PELK_UNREADABLE_FOLDER", folder.string()},
                                                       {"PELK_UNREADABLE_FOLDER_ERROR", std::to_string(way.error)}};
  if (way.after >= 0)
    env.emplace_back("PELK_UNREADABLE_FOLDER_AFTER", std::to_string(way.after));
  else if (way.on_reading)
    env.emplace_back("PELK_UNREADABLE_FOLDER_READ", "1");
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
    SCOPED_TRACE(std::string(way.what_failed) + ", " + os_error_text(way.error));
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
// one of the same name, and one asked for in another case is not answered as missing. (A name
// met before a read breaks off is found all the same: here the read breaks off before any.)
TEST(UnlistedFolders, ALibraryFolderThatCannotBeListedFindsNoNameFree) {
  const Way ways[] = {kWays[0], kWays[1], {"read", EIO, true, 0}};
  for (const Way& way : ways) {
    SCOPED_TRACE(std::string(way.what_failed) + ", " + os_error_text(way.error));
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

// A build's files are listed whole or not at all: a folder in it whose read breaks off is
// named, never listed as holding what was read before.
TEST(UnlistedFolders, ABuildFolderReadOnlyInPartIsNamed) {
  testing::Sandbox box;
  fs::path build = box.documents() / "Pelk Builder/App/1.0.0";
  testing::write_file(build / "meta.json", R"({"createdTs":7,"status":"success"})");
  for (const char* f : {"output/a.exe", "output/b.msi"}) testing::write_file(build / f, "x");
  EXPECT_EQ(answer_of(box, "list_builds", R"({"project":"App"})", failing(build / "output", kBreaksOff)),
            "Could not list all files of build 1.0.0: output could not be read: " + os_error_text(EIO));
}

// A folder whose read breaks off is never filed in part: moved from the library or dropped,
// the answer names it, nothing is filed, and nothing of it is removed.
TEST(UnlistedFolders, AFolderReadOnlyInPartIsNeverFiledNorMoved) {
  struct Case {
    const char* cmd;
    const char* args;  // {item} stands for the folder's path
  };
  const Case cases[] = {
      {"add_files", R"({"project":"App","id":"1.0.0","moveFromLibrary":true,"paths":[{item}]})"},
      {"drop_files", R"({"project":"App","paths":[{item}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    testing::Sandbox box;
    fs::path project = box.documents() / "Pelk Builder/App";
    fs::create_directories(project / "1.0.0");
    fs::path item = project / "0.9.0/files/proj";
    for (const char* f : {"a.txt", "b.txt", "c.txt", "d.txt"}) testing::write_file(item / f, f);
    std::string args = c.args;
    args.replace(args.find("{item}"), 6, json::quoted(item.string()));
    EXPECT_EQ(answer_of(box, c.cmd, args, failing(item, kBreaksOff)),
              item.string() + " could not be read: " + os_error_text(EIO));
    EXPECT_EQ(entries(project), (std::vector<std::string>{"0.9.0", "1.0.0"}));
    EXPECT_EQ(entries(project / "1.0.0"), std::vector<std::string>{});
    for (const char* f : {"a.txt", "b.txt", "c.txt", "d.txt"}) EXPECT_EQ(testing::read_file(item / f), f);
  }
}

// A build step whose folder cannot be read whole fails naming it, never ends in success with
// part of its outputs: the installers in the bundle's folders, the project's kind, the free
// name of the image.
TEST(UnlistedFolders, ABuildWhoseFolderCannotBeReadWholeFailsNamingIt) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> zip;
    const char* folder;                    // relative to the project
    Way way;
    const char* said;
  };
  const Way at_once = {"read", EIO, true};
  const Case cases[] = {
      {"bundle",
       {{"app/package.json", R"({"name":"demo","version":"0.3.0"})"},
        {"app/src-tauri/tauri.conf.json", R"({"productName":"Demo","version":"1.0"})"}},
       ".cache/target/release/bundle",
       kBreaksOff,
       "Could not collect the installers: "},
      {"kind", {{"a/notes.txt", "n"}, {"app/package.json", "{}"}}, ".work/1.0.0", at_once,
       "Could not tell what kind of project this is: "},
      {"image name", {{"x/build_image.py", ""}, {"x/payload/", ""}}, "1.0.0/output", at_once,
       "Could not name the image: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Sandbox box;
    fs::path drops = box.dir / "drops";
    fs::path zip = drops / "app-1.0.0.zip";
    fs::create_directories(drops);
    engine::testing::write_stored_zip(zip, c.zip);
    json::Array paths{zip.string()};
    fs::path bin = box.dir / "bin";
    fs::create_directories(bin);
    fs::create_symlink(fs::path(PELK_STANDINS_DIR) / "python3-standin", bin / "python3");
    fs::path project = box.documents() / "Pelk Builder/App";
    auto run = testing::run_harness(
        box,
        {testing::call(1, "create_project", R"({"name":"App"})"),
         testing::call(2, "drop_files",
                       json::write_compact(json::Value::object().set("project", "App").set("paths", paths)))},
        bin.string() + ":" + testing::standin_path(), failing(project / c.folder, c.way));
    ASSERT_TRUE(run.answer(2).find("ok")->as_bool()) << json::write_compact(run.answer(2));
    ASSERT_FALSE(run.events.empty());
    const json::Value& last = run.events.back();
    ASSERT_EQ(last.find("event")->as_string(), "build-finished");
    const json::Value& meta = *last.find("payload");
    EXPECT_EQ(meta.find("status")->as_string(), "failed");
    const json::Value* error = meta.find("error");
    EXPECT_EQ(error && error->is_string() ? error->as_string() : "no error",
              c.said + (project / c.folder).string() + " could not be read: " + os_error_text(EIO));
  }
}

}  // namespace
}  // namespace pelk
