#include "pienv/script_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "platform/bounded_runs.h"

namespace pelk {
namespace {

using std::chrono::seconds;

// Far longer than any wait here: a look that waited it out would miss the tests' bounds.
constexpr seconds kLongLimit{300};
constexpr seconds kAnswerBound{30};

std::future<bool> take_async(ScriptLock& lock, std::optional<std::chrono::milliseconds> limit) {
  return std::async(std::launch::async, [&lock, limit] { return lock.lock(limit); });
}

// A look finds a run without a limit holding the file: that run may hold it far past any
// limit, so the look is busy at once. Behind another look it waits and gets its turn.
TEST(ScriptLock, ALookWaitsOnlyForAnotherLook) {
  struct Case {
    const char* holder;
    std::optional<std::chrono::milliseconds> holder_limit;
    bool taken;
  } cases[] = {
      {"a run without a limit", std::nullopt, false},
      {"a look", kLongLimit, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.holder);
    ScriptLock lock;
    ASSERT_TRUE(lock.lock(c.holder_limit));
    auto look = take_async(lock, kLongLimit);
    if (c.taken) lock.unlock();
    ASSERT_EQ(look.wait_for(kAnswerBound), std::future_status::ready) << "the look waited on";
    EXPECT_EQ(look.get(), c.taken);
    // Either way the file is held once more, by the look or still by the first holder.
    lock.unlock();
    EXPECT_TRUE(lock.lock(std::nullopt));
    lock.unlock();
  }
}

// In a child process, as the quit cannot be taken back: a look waiting behind another look
// stops waiting when the program quits, although nothing lets the file go.
TEST(ScriptLock, TheQuitEndsALooksWait) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ScriptLock lock;
        if (!lock.lock(kLongLimit)) std::_Exit(2);
        auto look = take_async(lock, kLongLimit);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop_bounded_runs(QuitStops::Looks);
        if (look.wait_for(kAnswerBound) != std::future_status::ready) std::_Exit(3);
        std::_Exit(look.get() ? 4 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace pelk
