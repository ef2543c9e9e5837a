// Opening library paths, text files and the download page on this build (xdg-open and the
// file manager's D-Bus service, played by stand-ins), and the clipboard commands without a
// window.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "library/library_target.h"
#include "library/open_commands.h"
#include "platform/posix/desktop_open.h"
#include "support/test_support.h"
#include "util/json.h"

namespace pelk {
namespace {

using testing::Sandbox;
using testing::ScopedEnv;
using testing::TempDir;
using Vars = std::vector<std::pair<std::string, std::string>>;
using testing::call;
using testing::read_file;
using testing::run_harness;
using testing::write_file;

TEST(LibraryTarget, ResolvesRootProjectBuildAndPlainPaths) {
  TempDir root;
  auto build = root / "Demo/1.0.3";
  write_file(build / "output/setup.exe", "x");
  write_file(build / "a/b", "x");
  using O = std::optional<std::string>;
  // resolve answers the path, or "error: " followed by the message, so both kinds of answer
  // compare as strings.
  auto resolve = [&](O project, O id, O rel) {
    auto r = resolve_library_target(root.path(), project, id, rel);
    return r ? r->string() : "error: " + r.error();
  };
  // Without a project, id and rel are ignored and the root is answered. A project without an id
  // answers the project folder, even with a bad rel.
  EXPECT_EQ(resolve({}, "x", "..\\x"), root.path().string());
  EXPECT_EQ(resolve("Demo", {}, "..\\x"), (root / "Demo").string());
  // The project is matched in any case, but the folder's real letters are answered. An empty rel
  // or "." means the build itself.
  EXPECT_EQ(resolve("demo", "1.0.3", ""), (root / "Demo/1.0.3").string());
  EXPECT_EQ(resolve("Demo", "1.0.3", "."), build.string());
  // Doubled slashes and "." parts are dropped, and backslashes work as separators.
  EXPECT_EQ(resolve("Demo", "1.0.3", "a//b"), (build / "a/b").string());
  EXPECT_EQ(resolve("Demo", "1.0.3", "a/./b"), (build / "a/b").string());
  EXPECT_EQ(resolve("Demo", "1.0.3", "output\\setup.exe"), (build / "output/setup.exe").string());
  // A ".." anywhere, a drive letter (even without a slash) and a leading slash of either kind are
  // all refused.
  for (const char* bad : {"..\\x", "a\\..\\b", "C:\\x", "\\x", "/x", "c:x"})
    EXPECT_EQ(resolve("Demo", "1.0.3", bad), "error: Invalid path") << bad;
  EXPECT_EQ(resolve("Demo", "1.0.3", "gone.txt"), "error: That file no longer exists");
  EXPECT_EQ(resolve("Demo", "9", {}), "error: Build 9 not found");
  EXPECT_EQ(resolve("Nope", {}, {}), "error: Project 'Nope' not found");
}

TEST(OpenText, NamesAndBytes) {
  const std::vector<std::pair<std::string, std::string>> names = {
      {"My log: 1/2", "My_log__1_2"}, {"\xC3\x84rger", "_rger"}, {"", "build-log"},
      {"___", "build-log"},           {"_a_", "_a_"},            {"a-b.c_d", "a-b.c_d"},
  };
  for (const auto& [given, expected] : names) EXPECT_EQ(sanitize_text_name(given), expected) << given;
  // A UTF-8 BOM is put first and a lone \n becomes \r\n, while \r\n and a lone \r stay as they
  // are.
  EXPECT_EQ(text_file_bytes("a\r\nb\nc\rd"), "\xEF\xBB\xBF" "a\r\nb\r\nc\rd");
  // Written piece by piece: lines longer than a piece, and line ends at a piece's edge.
  const std::string long_line(3 << 20, 'a');
  EXPECT_EQ(text_file_bytes(long_line + "\r\n" + long_line + "\nb\r"),
            "\xEF\xBB\xBF" + long_line + "\r\n" + long_line + "\r\nb\r");
  const std::string short_lines = [] {
    std::string t;
    for (int i = 0; i < 300000; ++i) t += "line\n";
    return t;
  }();
  std::string expected = "\xEF\xBB\xBF";
  for (int i = 0; i < 300000; ++i) expected += "line\r\n";
  EXPECT_EQ(text_file_bytes(short_lines), expected);
}

class OpenCommands : public ::testing::Test {
 protected:
  // Members are built in declaration order (sandbox, record, env), so record already exists when
  // env reads its path. STANDIN_GDBUS_EXIT 0 makes gdbus succeed by default.
  OpenCommands() : env(Vars{{"STANDIN_DIR", record.path().string()}, {"STANDIN_GDBUS_EXIT", "0"}}) {}
  std::filesystem::path root() const { return sandbox.documents() / "Pelk Builder"; }
  testing::HarnessRun run(const std::vector<std::string>& lines) {
    return run_harness(sandbox, lines, std::string(PELK_STANDINS_DIR));
  }
  std::string log() const { return read_file(record / "log"); }
  // The programs outlive the calls: wait until as many have recorded themselves.
  std::string wait_for_lines(std::size_t count) {
    for (int i = 0; i < 400; ++i) {
      std::string text = log();
      if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= count) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return log();
  }
  Sandbox sandbox;
  TempDir record;
  ScopedEnv env;
};

// Expected lines: call 1 has no project and opens the root. Call 2 has no id, so rel is ignored
// and the project folder opens. Call 3 reveals a file through gdbus ShowItems with its file URI.
// Call 4 reveals a folder, which is simply opened. Call 5 opens the file, and call 8 opens the
// page. Calls 6 and 7 fail and start nothing.
TEST_F(OpenCommands, OpenPathUsesXdgOpenAndTheFileManagerToShowAFile) {
  auto build = root() / "Demo/1.0.3";
  write_file(build / "output/setup.exe", "x");
  auto session = run({
      call(1, "open_path", R"({"reveal":false,"id":"1.0.3","rel":".."})"),
      call(2, "open_path", R"({"project":"Demo","rel":"x","reveal":true})"),
      call(3, "open_path", R"({"project":"Demo","id":"1.0.3","rel":"output/setup.exe","reveal":true})"),
      call(4, "open_path", R"({"project":"Demo","id":"1.0.3","rel":"output","reveal":true})"),
      call(5, "open_path", R"({"project":"Demo","id":"1.0.3","rel":"output/setup.exe","reveal":false})"),
      call(6, "open_path", R"({"project":"Demo"})"),
      call(7, "open_path", R"({"project":"Demo","id":"1.0.3","rel":"..\\x","reveal":true})"),
      call(8, "open_download_page"),
  });
  for (int i : {1, 2, 3, 4, 5, 8}) EXPECT_EQ(json::write_compact(session.answer(i)), "{\"id\":" + std::to_string(i) + ",\"ok\":true,\"value\":null}");
  EXPECT_EQ(session.answer(6).find("error")->as_string(),
            "invalid args `reveal` for command `open_path`: command open_path missing required key reveal");
  EXPECT_EQ(session.answer(7).find("error")->as_string(), "Invalid path");
  std::string file = (build / "output/setup.exe").string();
  std::string expected =
      "xdg-open\t" + root().string() + "\n" +
      "xdg-open\t" + (root() / "Demo").string() + "\n" +
      "gdbus\tcall\t--session\t--timeout\t5\t--dest\torg.freedesktop.FileManager1\t--object-path\t"
      "/org/freedesktop/FileManager1\t--method\torg.freedesktop.FileManager1.ShowItems\t['" + posix::file_uri(file) + "']\t\n" +
      "xdg-open\t" + (build / "output").string() + "\n" +
      "xdg-open\t" + file + "\n" +
      "xdg-open\thttps://tovrik.com/pelk-builder/\n";
  // Programs start without being waited for: compare what arrived, in any order.
  std::vector<std::string> want, got;
  // Six successful calls each start one program, so six lines are awaited.
  std::istringstream a(expected), b(wait_for_lines(6));
  for (std::string l; std::getline(a, l);) want.push_back(l);
  for (std::string l; std::getline(b, l);) got.push_back(l);
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
}

TEST_F(OpenCommands, WithoutTheFileManagerTheFoldersIsOpened) {
  // gdbus now exits 1, and PATH holds only the programs' folder, so the fallback also finds the
  // logged xdg-open.
  ScopedEnv failing(Vars{{"STANDIN_GDBUS_EXIT", "1"}, {"PATH", std::string(PELK_STANDINS_DIR)}});
  // Even with gdbus failing, the call succeeds by opening the file's parent folder.
  ASSERT_TRUE(posix::show_file_in_folder("/some/dir/with 'quote'.txt").ok());
  wait_for_lines(2);
  EXPECT_NE(log().find("xdg-open\t/some/dir\n"), std::string::npos) << log();
  // The URI passed to gdbus percent-encodes the space and the single quotes.
  EXPECT_NE(log().find("['file:///some/dir/with%20%27quote%27.txt']"), std::string::npos) << log();
}

TEST_F(OpenCommands, OpenTextWritesTheFileAndStartsTheViewer) {
  auto session = run({
      call(1, "open_text", R"({"text":"a\r\nb\nc\rd","name":"My log: 1/2"})"),
      call(2, "open_text", R"({"text":"long text","name":"x"})"),
      call(3, "open_text", R"({"text":"s","name":"x"})"),
      call(4, "open_text", R"({"name":"x"})"),
  });
  // Calls 2 and 3 both name x, so x.txt holds only the later text, "s".
  auto folder = sandbox.runtime() / "pelk-builder-logs";
  EXPECT_EQ(read_file(folder / "My_log__1_2.txt"), "\xEF\xBB\xBF" "a\r\nb\r\nc\rd");
  EXPECT_EQ(read_file(folder / "x.txt"), "\xEF\xBB\xBF" "s");
  EXPECT_EQ(session.answer(4).find("error")->as_string(),
            "invalid args `text` for command `open_text`: command open_text missing required key text");
  // Three calls succeed, so three lines are awaited before the first file's line is looked for.
  EXPECT_NE(wait_for_lines(3).find("xdg-open\t" + (folder / "My_log__1_2.txt").string() + "\n"), std::string::npos);
}

// The mode bits of a path itself (a link is not followed); 0 when it does not exist.
unsigned mode_of(const std::filesystem::path& path) {
  struct stat st;
  // Only permission bits are kept, 07777 covering setuid, setgid and sticky too, so 0700 and 0600
  // compare directly.
  return ::lstat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0u;
}

// Texts for the viewer are files of this user's alone, in a folder of this user's alone: never
// in the shared temporary folder, where others could read them or plant links.
class PrivateTextFiles : public OpenCommands {
 protected:
  // The folder used when the session has no runtime folder of its own.
  std::filesystem::path temp_folder() const {
    // The folder's name carries the effective user id, so each user has a name of their own.
    return sandbox.temp() / ("pelk-builder-logs-" + std::to_string(::geteuid()));
  }
  // The runtime folder is open to others, so it is not used either.
  void spoil_runtime_folder() const {
    // Assigning these bits replaces the mode: group may read and others may enter, so the folder
    // is no longer the user's alone.
    std::filesystem::permissions(sandbox.runtime(), std::filesystem::perms::owner_all |
                                                        std::filesystem::perms::group_read |
                                                        std::filesystem::perms::others_exec);
  }
  // Writes "x.txt" with open_text; answers where the viewer was sent.
  std::filesystem::path open_x(const std::string& text = "new") {
    auto session = run({call(1, "open_text", R"({"text":")" + text + R"(","name":"x"})")});
    EXPECT_EQ(json::write_compact(session.answer(1)), R"({"id":1,"ok":true,"value":null})");
    std::string line = wait_for_lines(1);
    EXPECT_EQ(line.rfind("xdg-open\t", 0), 0u) << line;
    // 9 is the length of "xdg-open\t", and the extra 1 drops the trailing newline.
    return line.substr(9, line.size() - 10);
  }
  // The folder made for the file when the usual one is not ours alone.
  std::vector<std::filesystem::path> own_folders() const {
    std::vector<std::filesystem::path> found;
    // A folder of the user's own is named after temp_folder plus "-" and more.
    std::string prefix = temp_folder().filename().string() + "-";
    for (const auto& entry : std::filesystem::directory_iterator(sandbox.temp()))
      if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    return found;
  }
};

TEST_F(PrivateTextFiles, RuntimeFolderThenAFolderOfTheUsersOwnInTheTemporaryFolder) {
  auto file = open_x();
  EXPECT_EQ(file, sandbox.runtime() / "pelk-builder-logs/x.txt");
  EXPECT_EQ(mode_of(file.parent_path()), 0700u);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(read_file(file), "\xEF\xBB\xBFnew");

  // Clearing the log makes wait_for_lines(1) see only the next call's line.
  std::filesystem::remove(record / "log");
  spoil_runtime_folder();
  file = open_x();
  EXPECT_EQ(file, temp_folder() / "x.txt");
  EXPECT_EQ(mode_of(temp_folder()), 0700u);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(read_file(file), "\xEF\xBB\xBFnew");
}

TEST_F(PrivateTextFiles, ALinkAtTheFilesNameIsReplacedNeverWrittenThrough) {
  spoil_runtime_folder();
  // A correct 0700 folder is made, so only the link at x.txt is under test.
  std::filesystem::create_directories(temp_folder());
  std::filesystem::permissions(temp_folder(), std::filesystem::perms::owner_all);
  write_file(record / "victim", "keep");
  std::filesystem::create_symlink(record / "victim", temp_folder() / "x.txt");
  auto file = open_x();
  EXPECT_EQ(file, temp_folder() / "x.txt");
  EXPECT_EQ(read_file(record / "victim"), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(file));
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(read_file(file), "\xEF\xBB\xBFnew");
}

TEST_F(PrivateTextFiles, AFolderThatIsNotOursAloneIsLeftAsItIs) {
  spoil_runtime_folder();
  TempDir elsewhere;
  struct Planted {
    const char* what;
    std::function<void(const std::filesystem::path&)> plant;
    bool needs_root;
  };
  const std::vector<Planted> cases = {
      {"a link to a folder", [&](const auto& at) { std::filesystem::create_directory_symlink(elsewhere.path(), at); }, false},
      {"a file", [](const auto& at) { write_file(at, "f"); }, false},
      {"a folder open to others", [](const auto& at) {
         std::filesystem::create_directory(at);
         std::filesystem::permissions(at, std::filesystem::perms::owner_all | std::filesystem::perms::others_all);
       }, false},
      {"another user's folder", [](const auto& at) {
         std::filesystem::create_directory(at);
         std::filesystem::permissions(at, std::filesystem::perms::owner_all);
         ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
       }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // chown to another user works only for root, so that case is skipped for anyone else.
    if (c.needs_root && ::geteuid() != 0) continue;  // only root can give a folder away
    // The temporary folder is emptied for each case, so own_folders finds only what this case
    // made.
    std::filesystem::remove_all(sandbox.temp());
    std::filesystem::create_directories(sandbox.temp());
    std::filesystem::remove(record / "log");
    c.plant(temp_folder());
    // The planted mode is recorded here to show below that opening did not change it.
    unsigned planted_mode = mode_of(temp_folder());

    auto file = open_x();
    // Untouched: nothing written into it or through it, its mode as it was.
    EXPECT_EQ(mode_of(temp_folder()), planted_mode);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
    if (std::filesystem::is_directory(std::filesystem::symlink_status(temp_folder()))) {
      EXPECT_TRUE(std::filesystem::is_empty(temp_folder()));
    }
    // The file went into a folder made for it alone.
    auto own = own_folders();
    // Exactly one own folder: no case makes a second one.
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(file, own[0] / "x.txt");
    EXPECT_EQ(mode_of(own[0]), 0700u);
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(read_file(file), "\xEF\xBB\xBFnew");
    // The next call, of another process too, uses that folder again.
    std::filesystem::remove(record / "log");
    // A second run, as a new process, writes into the same own folder and makes no other.
    EXPECT_EQ(open_x("again"), file);
    EXPECT_EQ(own_folders(), own);
    EXPECT_EQ(read_file(file), "\xEF\xBB\xBF" "again");
  }
}

// The folder is opened once and written in through that descriptor: swapped for a link to
// someone else's folder at any moment, nothing of ours ever lands there.
TEST_F(PrivateTextFiles, AFolderSwappedForALinkMeanwhileIsNeverWrittenThrough) {
  spoil_runtime_folder();
  TempDir theirs;
  const std::filesystem::path usual = temp_folder(), parked = temp_folder().string() + ".parked";
  ASSERT_EQ(::mkdir(usual.c_str(), 0700), 0);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    // Each round moves the usual folder away, puts a link to theirs in its place and yields. It
    // then removes the link if still there and moves the folder back, so calls meet every stage.
    while (!stop) {
      ::rename(usual.c_str(), parked.c_str());
      ::symlink(theirs.path().c_str(), usual.c_str());
      std::this_thread::yield();
      struct stat st;
      if (::lstat(usual.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(usual.c_str());
      ::rename(parked.c_str(), usual.c_str());
    }
  });
  std::vector<std::string> calls;
  for (int i = 1; i <= 300; ++i) calls.push_back(call(i, "open_text", R"({"text":"secret log","name":"x"})"));
  auto session = run(calls);
  stop = true;
  swapper.join();
  // A call whose folder was removed under it fails; none writes anywhere else.
  int written = 0;
  // Some of the 300 calls must succeed, while the folder behind the link stays empty.
  for (int i = 1; i <= 300; ++i) written += session.answer(i).find("ok")->as_bool() ? 1 : 0;
  EXPECT_GT(written, 0);
  EXPECT_TRUE(std::filesystem::is_empty(theirs.path()));
}

// Any name is written: one too long for the folder is cut so that its ".txt" still fits.
TEST_F(OpenCommands, AnyNameIsWrittenCutToWhatTheFolderTakes) {
  // Each € takes three bytes in UTF-8.
  auto euros = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "\xE2\x82\xAC";
    return text;
  };
  // 251 bytes plus ".txt" make 255, the longest name these writes keep.
  const std::string longest(251, 'n');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::string(240, 'n'), std::string(240, 'n')},
      {longest, longest},
      {std::string(252, 'n'), longest},
      {std::string(4000, 'n'), longest},
      // Each character the name cannot keep is one '_', however many bytes it took.
      {std::string(200, 'a') + euros(100), std::string(200, 'a') + std::string(51, '_')},
  };
  std::set<std::string> expected;
  for (const auto& [given, written] : cases) {
    SCOPED_TRACE(given.size());
    expected.insert(written + ".txt");
    json::Value request = json::Value::object();
    // The text records whether the name's size was odd or even, so the file shows which call wrote
    // it last: 252 even overwrites 251 odd.
    request.set("text", given.size() % 2 ? "odd" : "even").set("name", given);
    auto session = run({call(1, "open_text", json::write_compact(request))});
    EXPECT_EQ(json::write_compact(session.answer(1)), R"({"id":1,"ok":true,"value":null})");
    EXPECT_EQ(read_file(sandbox.runtime() / "pelk-builder-logs" / (written + ".txt")),
              std::string("\xEF\xBB\xBF") + (given.size() % 2 ? "odd" : "even"));
  }
  // No temporary file is left beside them.
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(sandbox.runtime() / "pelk-builder-logs"))
    names.insert(e.path().filename().string());
  // Equal sets mean every file is present and no temporary file remains.
  EXPECT_EQ(names, expected);
}

TEST_F(OpenCommands, ClipboardCommandsCheckTheirArgumentsThenSayThereIsNoClipboard) {
  write_file(root() / "Demo/1.0.0/a.txt", "x");
  const std::string none = "The clipboard is not available while Pelk Builder runs without its window.";
  // Arguments are checked first: an empty rels gives "Nothing selected" and a missing file its own
  // error. Only valid calls reach the missing clipboard. copy_path with a bad rel but no id still
  // reaches it, since rel is then ignored.
  auto session = run({
      call(1, "clipboard_copy", R"({"project":"Demo","id":"1.0.0","rels":[],"cut":false})"),
      call(2, "clipboard_copy", R"({"project":"Demo","id":"1.0.0","rels":["a.txt","gone"],"cut":false})"),
      call(3, "clipboard_copy", R"({"project":"Demo","id":"1.0.0","rels":["a.txt"],"cut":true})"),
      call(4, "clipboard_read"),
      call(5, "copy_path", R"({"project":"Demo","rel":"..\\x"})"),
      call(6, "copy_path", R"({"project":"Demo","id":"2.0"})"),
      call(7, "clipboard_copy", R"({"project":"Demo","id":"1.0.0","rels":["a.txt"]})"),
  });
  EXPECT_EQ(session.answer(1).find("error")->as_string(), "Nothing selected");
  EXPECT_EQ(session.answer(2).find("error")->as_string(), "That file no longer exists");
  EXPECT_EQ(session.answer(3).find("error")->as_string(), none);
  EXPECT_EQ(session.answer(4).find("error")->as_string(), none);
  EXPECT_EQ(session.answer(5).find("error")->as_string(), none);
  EXPECT_EQ(session.answer(6).find("error")->as_string(), "Build 2.0 not found");
  EXPECT_EQ(session.answer(7).find("error")->as_string(),
            "invalid args `cut` for command `clipboard_copy`: command clipboard_copy missing required key cut");
}

}  // namespace
}  // namespace pelk
