// A build started by a drop reports nothing before the drop's answer has gone out, so the
// page always knows which build its events belong to.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "core/app.h"
#include "core/dispatcher.h"
#include "support/test_support.h"

namespace pelk {
namespace {

// One ordered record of answers and events, as the page's queue would see them.
struct Timeline : EventSink {
  std::mutex mutex;
  std::vector<std::string> entries;
  void add(std::string entry) {
    std::lock_guard lock(mutex);
    entries.push_back(std::move(entry));
  }
  void emit(std::string_view event, std::string) override { add(std::string(event)); }
};

TEST(DropAnswerOrder, TheAnswerGoesOutBeforeTheBuildsFirstEvent) {
  testing::Sandbox box;
  testing::ScopedEnv env(box.env(pelk::testing::standin_path()));
  auto zip = box.dir / "broken.zip";
  testing::write_file(zip, "PK\x03\x04 not really a zip");  // fails at once, while unpacking

  App app;
  auto timeline = std::make_shared<Timeline>();
  app.events = timeline;
  app.state.settings.libraryRoot = (box.dir / "library").string();

  auto call = [&](const std::string& name, const std::string& args, bool slow_answer) {
    auto parsed = json::parse(args);
    ASSERT_TRUE(parsed.ok());
    dispatch_command(app, name, &parsed.value(), [timeline, slow_answer](CommandAnswer answer) {
      // An answer that takes its time to go out: the build must still wait for it.
      if (slow_answer) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      timeline->add(answer.ok ? "answer" : "error: " + answer.text);
    });
  };
  call("create_project", R"({"name": "App"})", false);
  call("drop_files", R"({"project": "App", "paths": [)" + json::quoted(zip.string()) + "]}", true);
  app.tasks.wait_idle();

  ASSERT_GE(timeline->entries.size(), 3u);
  EXPECT_EQ(timeline->entries[0], "answer");  // create_project
  EXPECT_EQ(timeline->entries[1], "answer");  // drop_files, before any event of its build
  EXPECT_EQ(timeline->entries.back(), "build-finished");
}

}  // namespace
}  // namespace pelk
