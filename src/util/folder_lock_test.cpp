#include "util/folder_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "support/test_support.h"

namespace pelk {
namespace {

TEST(FolderLock, OneHolderAtATimeAndNoneForAMissingFolder) {
  testing::TempDir dir;
  {
    FolderLock first = FolderLock::take(dir.path(), false);
    EXPECT_TRUE(first.held());
    EXPECT_FALSE(first.held_elsewhere());
    // Another descriptor, as another process would have, finds it taken.
    FolderLock second = FolderLock::take(dir.path(), false);
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(second.held_elsewhere());
  }
  EXPECT_TRUE(FolderLock::take(dir.path(), false).held());
  // A folder that cannot be opened tells of nobody working in it.
  for (bool wait : {false, true}) {
    FolderLock missing = FolderLock::take(dir / "missing", wait);
    EXPECT_FALSE(missing.held());
    EXPECT_FALSE(missing.held_elsewhere());
  }
}

TEST(FolderLock, AWaitingTakerGetsItWhenTheHolderLetsGo) {
  testing::TempDir dir;
  auto holder = std::make_unique<FolderLock>(FolderLock::take(dir.path(), false));
  ASSERT_TRUE(holder->held());
  std::atomic<bool> taken{false};
  std::thread waiter([&] { taken = FolderLock::take(dir.path(), true).held(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(taken);
  holder.reset();
  waiter.join();
  EXPECT_TRUE(taken);
}

}  // namespace
}  // namespace pelk
