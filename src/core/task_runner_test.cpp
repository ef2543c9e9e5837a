#include "core/task_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <future>

namespace pelk {
namespace {

TEST(TaskRunner, AHungJobNeverHoldsBackAnother) {
  TaskRunner runner;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> second_done;
  ASSERT_TRUE(runner.spawn([released] { released.wait(); }).ok());
  ASSERT_TRUE(runner.spawn([&] { second_done.set_value(); }).ok());
  // The second job finishes while the first still waits.
  second_done.get_future().wait();
  // Its thread signs off just after the job returns.
  for (int i = 0; i < 2000 && runner.running() != 1u; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(runner.running(), 1u);
  release.set_value();
  runner.wait_idle();
  EXPECT_EQ(runner.running(), 0u);
}

TEST(TaskRunner, ThrowingJobsAreContainedAndCounted) {
  TaskRunner runner;
  std::atomic<int> ran{0};
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(runner.spawn([&ran, i] {
      ++ran;
      if (i % 2) throw std::runtime_error("boom");
    }, 2 * 1024 * 1024).ok());
  runner.wait_idle();
  EXPECT_EQ(ran.load(), 20);
}

}  // namespace
}  // namespace pelk
