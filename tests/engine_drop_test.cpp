// A dropped desktop-application zip through the headless harness, as the page drives it.
#include <gtest/gtest.h>

#include "engine/engine_test_support.h"
#include "support/test_support.h"

namespace pelk {
namespace {

using testing::call;

TEST(EngineDrop, TauriZipEndsSuccessWithItsOutputs) {
  testing::Sandbox sandbox;
  auto zip = sandbox.dir / "demo-1.zip";
  engine::testing::write_stored_zip(zip, {{"app/package.json", R"({"name":"demo","version":"0.3.0"})"},
                                          {"app/src-tauri/tauri.conf.json", R"({"productName":"Demo","version":"1.0"})"}});
  auto run = testing::run_harness(
      sandbox,
      {call(1, "create_project", R"({"name":"demo"})"),
       call(2, "drop_files", R"({"project":"demo","paths":[)" + json::quoted(zip.string()) + "]}")},
      testing::standin_path());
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

}  // namespace
}  // namespace pelk
