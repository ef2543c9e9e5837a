#include "util/folder_lock.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <thread>

#include "support/refused_calls.h"
#include "support/spare_descriptors.h"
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
  // A folder that cannot be opened is neither held here nor elsewhere.
  for (bool wait : {false, true}) {
    FolderLock missing = FolderLock::take(dir / "missing", wait);
    EXPECT_FALSE(missing.held());
    EXPECT_FALSE(missing.held_elsewhere());
  }
}

// Each way of not taking the lock has its answer, each tried in a child of its own (a
// seccomp filter stays for a process's life): only a refusal as held tells of someone working
// there, and only a file system without locks (ENOLCK, or EBADF from NFS's emulation) lets a
// caller go on without the lock; one that could not be tried tells nothing either way.
TEST(FolderLock, EachWayOfNotTakingItHasItsOwnAnswer) {
  namespace fs = std::filesystem;
  testing::TempDir dir;
  fs::create_directories(dir / "free");
  fs::create_directories(dir / "held");
  testing::write_file(dir / "file", "");
  FolderLock other = FolderLock::take(dir / "held", false);
  ASSERT_TRUE(other.held());
  enum Answer { Held = 1, HeldElsewhere = 2, NoLocksHere = 4, NoOtherHolder = 8 };
  struct Case {
    const char* what;
    const char* folder;
    std::function<bool()> prepare;  // in the child
    int answer;
  } cases[] = {
      {"free", "free", {}, Held | NoOtherHolder},
      {"held by another descriptor", "held", {}, HeldElsewhere},
      {"no locks on its file system", "free", [] { return testing::refuse_flock(ENOLCK); }, NoLocksHere | NoOtherHolder},
      {"NFS's emulation refusing a folder", "free", [] { return testing::refuse_flock(EBADF); }, NoLocksHere | NoOtherHolder},
      {"flock failing otherwise", "free", [] { return testing::refuse_flock(EINVAL); }, 0},
      {"no folder there", "file", {}, 0},
      {"gone", "missing", {}, 0},
      {"no descriptor left", "free",
       [] {
         static testing::SpareDescriptors none(0);  // for the child's life
         return none.lowered();
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.prepare && !c.prepare()) ::_exit(100);
      FolderLock lock = FolderLock::take(dir / c.folder, false);
      ::_exit((lock.held() ? Held : 0) | (lock.held_elsewhere() ? HeldElsewhere : 0) |
              (lock.no_locks_here() ? NoLocksHere : 0) | (lock.no_other_holder() ? NoOtherHolder : 0));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    ASSERT_NE(WEXITSTATUS(status), 100) << "could not prepare the case";
    EXPECT_EQ(WEXITSTATUS(status), c.answer);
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
