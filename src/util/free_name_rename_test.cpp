#include "util/free_name_rename.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/refused_calls.h"
#include "support/test_support.h"
#include "util/unique_fd.h"

namespace pelk {
namespace {

namespace fs = std::filesystem;

// A folder goes to the first free name, never over what is there, also where the file system
// has no no-replace renames (NFS, FAT) and a plain rename has to serve.
TEST(FreeNameRename, TakesTheFirstFreeNameWithOrWithoutNoReplaceRenames) {
  struct Case {
    const char* name;
    int rename_error;  // what renameat2 answers; 0: it works
  } cases[] = {{"no-replace renames", 0}, {"NFS", EINVAL}, {"FUSE", ENOSYS}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    testing::write_file(dir / "a/kept.txt", "moved");
    testing::write_file(dir / ".left-1/theirs.txt", "theirs");
    testing::write_file(dir / ".left-2", "a file");
    fs::create_directory(dir / ".left-3");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.rename_error && !testing::refuse_calls(c.rename_error, 0)) ::_exit(10);
      UniqueFd fd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      unsigned number = 1;
      auto moved = rename_to_free_name(fd.get(), "a", fd.get(), ".left-", number);
      if (!moved) ::_exit(11);
      ::_exit(*moved == ".left-4" && number == 5 ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(testing::read_file(dir / ".left-4/kept.txt"), "moved");
    EXPECT_TRUE(fs::is_empty(dir / ".left-3"));
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_EQ(testing::read_file(dir / ".left-1/theirs.txt"), "theirs");
    EXPECT_EQ(testing::read_file(dir / ".left-2"), "a file");
  }
}

}  // namespace
}  // namespace pelk
