// A dropped desktop-application zip through the headless harness, as the page drives it.
#include <gtest/gtest.h>

#include "engine/engine_test_support.h"
#include "support/test_support.h"

namespace pelk {
namespace {

using testing::call;

// One session: create the project folder, then drop a desktop-application zip on the
// project named as given; the harness ends when the build has ended.
testing::HarnessRun create_and_drop(const testing::Sandbox& sandbox, const std::string& folder,
                                    const std::string& project,
                                    const std::vector<std::pair<std::string, std::string>>& extra_env = {}) {
  auto zip = sandbox.dir / "demo-1.zip";
  engine::testing::write_stored_zip(zip, {{"app/package.json", R"({"name":"demo","version":"0.3.0"})"},
                                          {"app/src-tauri/tauri.conf.json", R"({"productName":"Demo","version":"1.0"})"}});
  return testing::run_harness(
      sandbox,
      {call(1, "create_project", json::write_compact(json::Value::object().set("name", folder))),
       call(2, "drop_files",
            json::write_compact(json::Value::object().set("project", project).set("paths", json::Array{zip.string()})))},
      testing::standin_path(), extra_env);
}

TEST(EngineDrop, TauriZipEndsSuccessWithItsOutputs) {
  testing::Sandbox sandbox;
  auto run = create_and_drop(sandbox, "demo", "demo");
  ASSERT_TRUE(run.answer(2).find("ok")->as_bool()) << json::write_compact(run.answer(2));
  ASSERT_FALSE(run.events.empty());
  const auto& last = run.events.back();
  EXPECT_EQ(last.find("event")->as_string(), "build-finished");
  const auto& meta = *last.find("payload");
  EXPECT_EQ(meta.find("status")->as_string(), "success");
  EXPECT_EQ(json::write_compact(*meta.find("outputs")),
            R"(["App_1.0.0_x64-setup.exe","App_1.0.0_x64_en-US.msi","app.exe"])");
  // The kinds of event, each first seen in this order.
  std::vector<std::string> firsts;
  for (const auto& e : run.events) {
    std::string name = e.find("event")->as_string();
    if (std::find(firsts.begin(), firsts.end(), name) == firsts.end()) firsts.push_back(name);
  }
  EXPECT_EQ(firsts, (std::vector<std::string>{"build-stage", "build-progress", "build-log", "build-finished"}));
  std::string id = meta.find("id")->as_string();
  auto build = sandbox.documents() / "Pelk Builder/demo" / id;
  EXPECT_NE(testing::read_file(build / "build.log").find("===== BUILD OK =====\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(build / "output/app.exe"));
}

// A drop names the project in another letter case than its folder: the build runs in the
// folder the drop found and records the name as given; no second project appears.
TEST(EngineDrop, ProjectNamedInAnotherLetterCaseBuildsInItsFolder) {
  testing::Sandbox sandbox;
  auto run = create_and_drop(sandbox, "MyProj", "myproj ");
  ASSERT_TRUE(run.answer(2).find("ok")->as_bool()) << json::write_compact(run.answer(2));
  ASSERT_FALSE(run.events.empty());
  const auto& meta = *run.events.back().find("payload");
  EXPECT_EQ(meta.find("status")->as_string(), "success") << json::write_compact(meta);
  EXPECT_EQ(meta.find("project")->as_string(), "myproj");
  for (const auto& e : run.events) EXPECT_EQ(e.find("payload")->find("project")->as_string(), "myproj");

  auto library = sandbox.documents() / "Pelk Builder";
  EXPECT_FALSE(std::filesystem::exists(library / "myproj"));
  auto build = library / "MyProj" / meta.find("id")->as_string();
  EXPECT_NE(testing::read_file(build / "build.log").find("===== BUILD OK =====\n"), std::string::npos);
  EXPECT_NE(testing::read_file(build / "meta.json").find("\"status\": \"success\""), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(library / "MyProj/.work" / meta.find("id")->as_string()));

  auto after = testing::run_harness(sandbox, {call(1, "list_projects")});
  auto projects = after.answer(1).find("value");
  ASSERT_TRUE(projects && projects->is_array());
  ASSERT_EQ(projects->as_array().size(), 1u);
  EXPECT_EQ(projects->as_array()[0].find("name")->as_string(), "MyProj");
}

// Info-ZIP's `zip -k` and Windows set to the UTF-8 code page mark names as made on DOS but
// write them in UTF-8 without the flag: they read as UTF-8, as other unzip tools show them.
TEST(EngineDrop, UnflaggedUtf8NamesFromADosHostReadAsUtf8) {
  testing::Sandbox sandbox;
  auto zip = sandbox.dir / "tool.zip";
  engine::testing::write_stored_zip(zip, {{"caf\xC3\xA9/install.sh", "echo hi\n"}});
  // The same entries from a DOS host without the UTF-8 flag.
  std::string bytes = testing::read_file(zip);
  for (const auto& [signature, flags_at] : {std::pair<std::string, std::size_t>{"PK\x03\x04", 6}, {"PK\x01\x02", 8}})
    for (auto at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4))
      bytes[at + flags_at + 1] = 0;
  testing::write_file(zip, bytes);
  auto run = testing::run_harness(
      sandbox,
      {call(1, "create_project", R"({"name":"tools"})"),
       call(2, "drop_files",
            json::write_compact(json::Value::object().set("project", "tools").set("paths", json::Array{zip.string()})))},
      testing::standin_path(), {{"PELK_WSL_DISTROS", ""}});
  ASSERT_FALSE(run.events.empty());
  const auto& meta = *run.events.back().find("payload");
  EXPECT_EQ(meta.find("status")->as_string(), "success") << json::write_compact(meta);
  EXPECT_EQ(meta.find("appName")->as_string(), "caf\xC3\xA9");
}

// No byte a tool prints is taken for a mark of the program's own: a line that begins with
// 0x01 reaches the page and build.log like any other.
TEST(EngineDrop, ToolLinesBeginningWithAControlByteAreLogged) {
  testing::Sandbox sandbox;
  auto run = create_and_drop(sandbox, "demo", "demo",
                             {{"PELK_NPM_INSTALL_OUTPUT", "before\n\x01" "error: disk full\nafter\n"}});
  ASSERT_FALSE(run.events.empty());
  const auto& meta = *run.events.back().find("payload");
  ASSERT_EQ(meta.find("status")->as_string(), "success") << json::write_compact(meta);
  std::vector<std::string> logged;
  for (const auto& e : run.events)
    if (e.find("event")->as_string() == "build-log") logged.push_back(e.find("payload")->find("line")->as_string());
  auto before = std::find(logged.begin(), logged.end(), "before");
  ASSERT_NE(before, logged.end());
  ASSERT_GE(logged.end() - before, 3);
  EXPECT_EQ(before[1], "\x01" "error: disk full");
  EXPECT_EQ(before[2], "after");
  std::string log = testing::read_file(sandbox.documents() / "Pelk Builder/demo" / meta.find("id")->as_string() /
                                       "build.log");
  EXPECT_NE(log.find("before\n\x01" "error: disk full\nafter\n"), std::string::npos);
}

}  // namespace
}  // namespace pelk
