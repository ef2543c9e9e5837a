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
    // Another descriptor, as another process would have, finds it taken.
    EXPECT_FALSE(FolderLock::take(dir.path(), false).held());
  }
  EXPECT_TRUE(FolderLock::take(dir.path(), false).held());
  EXPECT_FALSE(FolderLock::take(dir / "missing", false).held());
  EXPECT_FALSE(FolderLock::take(dir / "missing", true).held());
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
