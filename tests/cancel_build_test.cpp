// Cancelling through the harness, which like the program takes back the processes orphaned
// below it: whatever the running step started, the build ends "cancelled", nothing of the
// step's tree is left, and the next zip is accepted.
#include <gtest/gtest.h>

#include "engine/engine_test_support.h"
#include "support/harness_session.h"
#include "support/test_support.h"
#include "support/tree_census.h"

namespace pelk {
namespace {

using std::chrono::milliseconds;

// Gives the member key of v, or that member's member inner when inner is set; null when v holds no
// answer or either member is missing, so ASSERT_TRUE(field(...)) checks for presence.
const json::Value* field(const std::optional<json::Value>& v, const char* key, const char* inner = nullptr) {
  const json::Value* f = v ? v->find(key) : nullptr;
  return f && inner ? f->find(inner) : f;
}

TEST(CancelBuild, EndsTheBuildAndLeavesNothingOfTheStepsTree) {
  testing::Sandbox box;
  testing::write_file(box.settings_file(),
                      "{\"setupDone\": true, \"libraryRoot\": " + json::quoted((box.dir / "lib").string()) + "}");
  auto zip = box.dir / "app.zip";
  engine::testing::write_stored_zip(zip, {{"app/package.json", R"({"name":"demo","version":"0.1.0"})"},
                                          {"app/src-tauri/tauri.conf.json", R"({"productName":"Demo"})"}});
  auto tree_file = box.dir / "tree";
  auto env = box.env(testing::standin_path());
  env.emplace_back("PELK_NPM_TREE", tree_file.string());
  testing::HarnessSession harness(PELK_HARNESS, env);
  ASSERT_EQ(harness.error(), "");
  harness.send(testing::call(1, "create_project", R"({"name":"App"})"));
  ASSERT_TRUE(field(harness.answer(1, milliseconds(20000)), "ok"));

  // Id 1 went to create_project; each cycle takes two more, so cycle 0 sends ids 2 and 3, and
  // cycle 1 sends 4 and 5.
  long long id = 1;
  for (int cycle = 0; cycle < 2; ++cycle) {
    // Removing the record first makes wait_for_tree wait for this cycle's tree rather than read
    // the last cycle's.
    std::filesystem::remove(tree_file);
    harness.send(testing::call(++id, "drop_files", R"({"project":"App","paths":[)" + json::quoted(zip.string()) + "]}"));
    auto dropped = harness.answer(id, milliseconds(20000));
    ASSERT_TRUE(field(dropped, "ok") && field(dropped, "ok")->as_bool()) << "cycle " << cycle;
    auto tree = testing::wait_for_tree(tree_file, milliseconds(20000));
    // The cancel is sent only once all five recorded processes exist, so it meets the whole tree.
    ASSERT_EQ(tree.size(), 5u) << "cycle " << cycle;

    harness.send(testing::call(++id, "cancel_build"));
    auto cancelled = harness.answer(id, milliseconds(20000));
    ASSERT_TRUE(field(cancelled, "value"));
    // cancel_build answers null at once; the build's end comes separately as build-finished, found
    // by the id in the drop's meta.
    EXPECT_TRUE(field(cancelled, "value")->is_null());
    auto finished = harness.build_finished(field(dropped, "value", "meta")->find("id")->as_string(), milliseconds(20000));
    ASSERT_TRUE(finished) << "cycle " << cycle << ": the build did not end";
    EXPECT_EQ(field(finished, "payload", "status")->as_string(), "cancelled");
    // "none" means no recorded process is alive, the orphaned ones included.
    EXPECT_EQ(testing::describe(testing::still_there(tree)), "none") << "cycle " << cycle;
  }
}

}  // namespace
}  // namespace pelk
