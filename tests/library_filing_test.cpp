// Filing items into builds: kinds, free names, folder copies, and filings at the same moment.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <set>
#include <thread>

#include "library/add_files.h"
#include "library/filing.h"
#include "support/refused_calls.h"
#include "support/test_support.h"

namespace pelk {
namespace {

using testing::TempDir;
using testing::refuse_calls;
using testing::read_file;
using testing::write_file;

TEST(Filing, KindDecidesTheSubFolderAndTheNameStays) {
  TempDir src, build;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Report.PDF", "docs"},       {"setup.EXE", "output"},  {"notes.markdown", "files"},
      {"Makefile", "files"},        {".env", "files"},        {"archive.tar.gz", "files"},
      {"rootfs.img.xz", "output"},  {"app.AppImage", "output"}, {"a.ZIP", "source"},
      {"trailing.", "files"},       {"x.log", "docs"},
  };
  for (const auto& [name, folder] : cases) {
    write_file(src / name, "content of " + name);
    auto filed = file_item(build.path(), src / name);
    ASSERT_TRUE(filed.ok()) << name << ": " << filed.error();
    EXPECT_EQ(filed->folder, folder) << name;
    EXPECT_EQ(filed->name, name);
    EXPECT_EQ(read_file(build / folder / name), "content of " + name);
  }
  // A folder whose name ends in .zip is not a zip for is_zip_file, so it is filed as a folder copy
  // under files and not under source.
  std::filesystem::create_directories(src / "release.zip");
  EXPECT_FALSE(is_zip_file(src / "release.zip"));
  EXPECT_TRUE(is_zip_file(src / "a.ZIP"));
  auto folder = file_item(build.path(), src / "release.zip");
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(folder->folder, "files");
  EXPECT_TRUE(std::filesystem::is_directory(build / "files/release.zip"));
  // Neither the root nor a path ending in .. gives file_item a final name to file under, so both
  // are refused with the same text.
  EXPECT_EQ(file_item(build.path(), "/").error(), "Item has no name");
  EXPECT_EQ(file_item(build.path(), src / "..").error(), "Item has no name");
}

TEST(Filing, CopiesKeepTheSourcesLastWriteTime) {
  TempDir src, build;
  // An image made long before the build: a build collects only what it wrote itself.
  write_file(src / "old.img", "image");
  write_file(src / "folder/inner.txt", "inner");
  // utimensat takes the access time first and the modification time second. The modification time
  // gets a non-zero nanosecond part so that a copy keeping only whole seconds fails the check.
  const struct timespec old_times[2] = {{1600000000, 0}, {1600000000, 123456789}};
  for (const char* name : {"old.img", "folder/inner.txt"})
    ASSERT_EQ(::utimensat(AT_FDCWD, (src / name).c_str(), old_times, 0), 0);
  ASSERT_TRUE(file_item(build.path(), src / "old.img").ok());
  ASSERT_TRUE(file_item(build.path(), src / "folder").ok());
  // old.img was filed under output and the folder under files, so these are the two copies whose
  // times are compared with the sources'.
  for (const char* copy : {"output/old.img", "files/folder/inner.txt"}) {
    struct stat st;
    ASSERT_EQ(::stat((build / copy).c_str(), &st), 0) << copy;
    EXPECT_EQ(st.st_mtim.tv_sec, 1600000000) << copy;
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789) << copy;
  }
}

// Each name is filed three times, from three different source folders, into one build. The number
// goes before the last extension only, so archive.tar.gz becomes archive.tar (2).gz. A name with
// no extension, or with only a leading dot such as README or .env, takes the number at its end.
TEST(Filing, SecondItemsGetNumberedNames) {
  TempDir a, b, c, build;
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"notes.txt", {"notes.txt", "notes (2).txt", "notes (3).txt"}},
      {"archive.tar.gz", {"archive.tar.gz", "archive.tar (2).gz", "archive.tar (3).gz"}},
      {"README", {"README", "README (2)", "README (3)"}},
      {".env", {".env", ".env (2)", ".env (3)"}},
  };
  for (const auto& [name, expected] : cases) {
    int i = 0;
    for (const TempDir* dir : {&a, &b, &c}) {
      write_file(dir->path() / name, name);
      auto filed = file_item(build.path(), dir->path() / name);
      ASSERT_TRUE(filed.ok());
      EXPECT_EQ(filed->name, expected[i++]);
    }
  }
  // Two folders of the same name are numbered the same way as files.
  std::filesystem::create_directories(a / "assets");
  std::filesystem::create_directories(b / "assets");
  EXPECT_EQ(file_item(build.path(), a / "assets")->name, "assets");
  EXPECT_EQ(file_item(build.path(), b / "assets")->name, "assets (2)");
  // Windows finds a name whatever its letter case; so does the choice of a free name.
  write_file(a / "NOTES.TXT", "x");
  // notes.txt, notes (2).txt and notes (3).txt are already filed, so NOTES.TXT collides with all
  // three in any case and gets 4, keeping its own letters.
  EXPECT_EQ(file_item(build.path(), a / "NOTES.TXT")->name, "NOTES (4).TXT");
}

TEST(Filing, ACopyThatCannotBeCreatedIsNamedAsAFailedCopy) {
  TempDir a, b, build;
  // 255 bytes fit; the second copy's " (2)" makes the name too long for the file system.
  std::string name = std::string(251, 'n') + ".txt";
  // 251 n plus ".txt" is 255 bytes, which the first copy fits; the second copy's name would be 259
  // bytes.
  write_file(a / name, "1");
  write_file(b / name, "2");
  ASSERT_TRUE(file_item(build.path(), a / name).ok());
  // A file's copy error carries the source name before the system's ENAMETOOLONG text.
  EXPECT_EQ(file_item(build.path(), b / name).error(), "Could not copy " + name + ": File name too long (os error 36)");
  // A folder that cannot be created keeps the system's text alone.
  std::filesystem::create_directories(a / std::string(255, 'd'));
  std::filesystem::create_directories(b / std::string(255, 'd'));
  // The first 255-byte folder name fits exactly; the second would need " (2)" and so 259 bytes.
  ASSERT_TRUE(file_item(build.path(), a / std::string(255, 'd')).ok());
  EXPECT_EQ(file_item(build.path(), b / std::string(255, 'd')).error(), "File name too long (os error 36)");
}

TEST(Filing, FolderCopiesLeaveOutToolFoldersAndStopAtBrokenLinks) {
  TempDir src, build;
  auto item = src / "proj";
  for (const char* d : {"node_modules/x", "a/target/t", "a/b/.git", "Target", "keep/sub"})
    std::filesystem::create_directories(item / d);
  write_file(item / "a/target/t/f", "x");
  write_file(item / "a/target-file", "x");
  write_file(item / "keep/sub/f.txt", "deep");
  // The file named target is written at the top and then moved into x, giving a plain file called
  // target below the top level.
  write_file(item / "target", "a file named target");
  std::filesystem::create_directories(item / "x");
  std::filesystem::rename(item / "target", item / "x/target");
  // This first filing must succeed and is checked before the broken link is added.
  auto filed = file_item(build.path(), item);
  ASSERT_TRUE(filed.ok()) << filed.error();
  auto copy = build / "files/proj";
  EXPECT_FALSE(std::filesystem::exists(copy / "node_modules"));
  EXPECT_FALSE(std::filesystem::exists(copy / "a/target"));
  EXPECT_FALSE(std::filesystem::exists(copy / "a/b/.git"));
  // Exclusion matches by exact name and only for folders: Target with a capital letter and the
  // file x/target are both copied.
  EXPECT_TRUE(std::filesystem::is_directory(copy / "Target"));
  EXPECT_EQ(read_file(copy / "x/target"), "a file named target");
  EXPECT_EQ(read_file(copy / "keep/sub/f.txt"), "deep");

  // A link to a missing path is added after the first copy. Filing the same folder again then
  // fails with the system's ENOENT text and no prefix.
  std::filesystem::create_symlink(src / "nowhere", item / "broken");
  auto broken = file_item(build.path(), item);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), "No such file or directory (os error 2)");
}

TEST(Filing, AFolderHoldingTheBuildIsNotCopiedIntoItself) {
  TempDir lib;
  auto project = lib / "Proj";
  auto build = project / "1.0.0";
  std::filesystem::create_directories(build);
  write_file(project / "project.json", "{}");
  write_file(build / "meta.json", "{}");
  // The build folder lies inside the project being filed. The copy has to skip it, or it would
  // meet the files it is writing.
  auto filed = file_item(build, project);
  ASSERT_TRUE(filed.ok()) << filed.error();
  auto copy = build / "files/Proj";
  EXPECT_EQ(read_file(copy / "project.json"), "{}");
  EXPECT_FALSE(std::filesystem::exists(copy / "1.0.0"));
  // The build folder itself, filed into itself, is copied once without recursion.
  auto again = file_item(build, build);
  ASSERT_TRUE(again.ok()) << again.error();
  // meta.json reaches the copy, but the files folder the copy is being written into does not
  // appear inside it.
  EXPECT_TRUE(std::filesystem::exists(build / "files/1.0.0/meta.json"));
  EXPECT_FALSE(std::filesystem::exists(build / "files/1.0.0/files/1.0.0"));
}

TEST(Filing, ALinkBackUpTheTreeEndsTheCopyInsteadOfLooping) {
  TempDir src, build;
  std::filesystem::create_directories(src / "p/sub");
  // The link inside sub points back at p, its own ancestor, so a copy that follows it would
  // descend without end.
  std::filesystem::create_directory_symlink(src / "p", src / "p/sub/up");
  auto filed = file_item(build.path(), src / "p");
  ASSERT_FALSE(filed.ok());
  // The filing ends with the system's ELOOP text instead of looping.
  EXPECT_EQ(filed.error(), "Too many levels of symbolic links (os error 40)");
}

// A folder whose names cannot be read (here reading any folder fails, in a child of its own)
// frees no name: the name asked for may be a file's already, and that file stays as it is.
TEST(Filing, AFolderThatCannotBeReadFreesNoName) {
  TempDir out;
  // The folder already holds the name in upper case, while the child asks for it in lower case.
  write_file(out / "X-1.IMG", "filed");
  // Only the forked child refuses directory reads, so the parent can still check the folder and
  // call free_name normally afterwards.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // getdents64 is the system call that reads a folder's entries, and here it fails with EIO.
    // Exit code 100 signals that the refusal could not be installed, which the parent reports
    // separately from a wrong answer.
    if (!testing::refuse_system_calls({{SYS_getdents64, EIO}})) ::_exit(100);
    auto name = free_name(out.path(), "x-1.img");
    // said is true only when free_name failed and its message names the folder with the EIO text,
    // not when it offered a name.
    bool said = !name && name.error() == out.path().string() + " could not be read: Input/output error (os error 5)";
    ::_exit(said ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  ASSERT_NE(WEXITSTATUS(status), 100) << "no way to refuse the reading here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(out / "X-1.IMG"), "filed");
  // With reading allowed again, X-1.IMG is found despite the case difference, so the free name is
  // the (2) one.
  EXPECT_EQ(free_name(out.path(), "x-1.img").value(), "x-1 (2).img");
}

TEST(Filing, FilingsAtTheSameMomentNeverShareAName) {
  TempDir src, build;
  write_file(src / "same.txt", "x");
  std::filesystem::create_directories(src / "dir");
  constexpr int kThreads = 16;
  std::vector<std::string> names(kThreads * 2);
  std::vector<std::thread> threads;
  // Each thread writes only its own two slots of names, so the vector needs no lock.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      names[t * 2] = file_item(build.path(), src / "same.txt")->name;
      names[t * 2 + 1] = file_item(build.path(), src / "dir")->name;
    });
  for (auto& t : threads) t.join();
  // Any name handed out twice would shrink the set below 32.
  std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size());
  // Each kind's folder must hold exactly 16 entries: a copy that overwrote another's name would
  // leave fewer.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(build / "docs"), {}), kThreads);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(build / "files"), {}), kThreads);
}

// A finished download moves to a free name whatever the file system offers: a no-replace
// rename, else a link, else (FAT, exFAT) a copy into a name made exclusively. A file of that
// name in any letter case is never replaced, and on failure the download stays.
TEST(Filing, MovesToAFreeNameWithoutRenamesOrLinks) {
  struct Case {
    const char* name;
    // These are the errors the child makes renames and links fail with. The first case's zeros
    // leave both calls working.
    int rename_error, link_error;
    bool same_file;            // the download's own file got the name
    const char* answer;        // the name, or the error
  } cases[] = {
      {"a no-replace rename", 0, 0, true, "app (2).apk"},
      {"no such rename: a link", EINVAL, 0, true, "app (2).apk"},
      {"FAT: neither, a copy", EINVAL, EPERM, false, "app (2).apk"},
      {"FUSE: neither, a copy", ENOSYS, ENOTSUP, false, "app (2).apk"},
      {"a link refused for another reason", EINVAL, EACCES, false, "error: Permission denied (os error 13)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // APP.APK takes app.apk in another letter case, so a move has to choose app (2).apk and leave
    // this file untouched.
    write_file(dir / "APP.APK", "filed by the drop");
    write_file(dir / "app.apk.part", "downloaded");
    struct stat before;
    // The inode is kept so that a rename or link, which keep it, can be told apart from a copy,
    // which makes a new one.
    ASSERT_EQ(::stat((dir / "app.apk.part").c_str(), &before), 0);
    int answer[2];
    // The child reports through a pipe because the refusals exist only in it, and its answer must
    // reach the parent as text.
    ASSERT_EQ(::pipe(answer), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(answer[0]);
      std::string text = "no filter";
      // If the refusals cannot be installed, "no filter" is sent, which matches no expected answer
      // and fails the case.
      if (refuse_calls(c.rename_error, c.link_error)) {
        auto moved = move_file_to_free_name(dir / "app.apk.part", dir.path(), "app.apk");
        text = moved ? *moved : "error: " + moved.error();
      }
      (void)!::write(answer[1], text.data(), text.size());
      ::_exit(0);
    }
    ::close(answer[1]);
    std::string text;
    char buffer[256];
    // read returns 0 once the child has exited and closed its write end, which ends the loop.
    for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    ::close(answer[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(text, c.answer);
    EXPECT_EQ(read_file(dir / "APP.APK"), "filed by the drop");
    // Any answer that does not start with "error: " is a name, which means the move happened.
    bool moved = text.rfind("error: ", 0) != 0;
    EXPECT_EQ(std::filesystem::exists(dir / "app.apk.part"), !moved);
    if (!moved) {
      EXPECT_FALSE(std::filesystem::exists(dir / "app (2).apk"));
      continue;
    }
    EXPECT_EQ(read_file(dir / "app (2).apk"), "downloaded");
    struct stat after;
    ASSERT_EQ(::stat((dir / "app (2).apk").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino == before.st_ino, c.same_file);
    // A move done by link must have removed the .part name, leaving the new name as the file's
    // only link.
    EXPECT_EQ(after.st_nlink, 1u);
  }
}

// A copy or move killed part-way (here by the size limit's signal, as by a kill or a power
// loss) never leaves a cut-short file under the name it was to get: the download stays.
TEST(Filing, ACopyCutShortIsNeverFoundUnderItsName) {
  struct Case {
    const char* name;
    bool move;
    int rename_error, link_error;
  } cases[] = {
      {"a copy", false, 0, 0},
      {"a move on FAT", true, EINVAL, EPERM},
  };
  // 4 MiB is four times the 1 MiB file-size limit set in the child, so the write is cut off
  // partway.
  const std::string content(4 << 20, 'd');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir from, dir;
    write_file(from / "app.apk.part", content);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Exit code 3 means the refusals could not be installed. The parent's check for SIGXFSZ then
      // fails and prints the status.
      if ((c.move && !refuse_calls(c.rename_error, c.link_error))) ::_exit(3);
      rlimit limit{1 << 20, 1 << 20};
      ::signal(SIGXFSZ, SIG_DFL);
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(4);
      if (c.move)
        (void)move_file_to_free_name(from / "app.apk.part", dir.path(), "app.apk");
      else
        (void)copy_file_to_free_name(from / "app.apk.part", dir.path(), "app.apk");
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
    // The killed child must leave no file at the final name, and the source must still hold all 4
    // MiB.
    EXPECT_FALSE(std::filesystem::exists(dir / "app.apk"));
    EXPECT_EQ(read_file(from / "app.apk.part"), content);
  }
}

TEST(Filing, InsideTheLibraryIsATextTest) {
  // The test compares text: letter case and the slash kind are ignored, and a trailing separator
  // on the library does not matter. A path counts only if it lies strictly below the library.
  // "/library" is not inside "/lib", and the library itself is not inside.
  EXPECT_TRUE(lies_inside_library("/lib/Proj/x.txt", "/lib"));
  EXPECT_TRUE(lies_inside_library("/LIB/proj", "/lib/"));
  EXPECT_FALSE(lies_inside_library("/library/x", "/lib"));
  EXPECT_FALSE(lies_inside_library("/lib", "/lib"));
  EXPECT_TRUE(lies_inside_library("D:\\x\\y", "D:\\"));
  EXPECT_TRUE(lies_inside_library("c:/Lib/a", "C:\\lib"));
}

}  // namespace
}  // namespace pelk
