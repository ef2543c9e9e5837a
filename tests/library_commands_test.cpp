// The project, build, note, log, filing and Android options commands through the harness, on
// a sandboxed library.
#include <gtest/gtest.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <set>

#include "core/app.h"
#include "library/build_commands.h"
#include "library/project_commands.h"
#include "support/held_file.h"
#include "support/own_mount_namespace.h"
#include "support/test_support.h"
#include "util/folder_lock.h"
#include "util/json.h"

namespace pelk {
namespace {

using testing::Sandbox;
using testing::call;
using testing::read_file;
using testing::run_harness;
using testing::write_file;

// Each test gets a fresh Sandbox, and commands go through run_harness, so the expectations are on
// the exact JSON or error text a caller sees.
class LibraryCommands : public ::testing::Test {
 protected:
  // Projects are plain folders directly under this path. The setup-info test below shows it is the
  // default library of a session.
  std::filesystem::path root() const { return sandbox.documents() / "Pelk Builder"; }
  // Runs one session and answers each call's answer as compact JSON: {"ok":..,"value"|"error"}.
  std::vector<std::string> run(const std::vector<std::pair<std::string, std::string>>& calls) {
    // Ids run 1, 2, 3… in call order, and session.answer looks each one up by the same id, so
    // out[i] belongs to calls[i].
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < calls.size(); ++i) lines.push_back(call(static_cast<long long>(i + 1), calls[i].first, calls[i].second));
    // One session per run(): the calls share it in the order given, so a later call sees what an
    // earlier one created, renamed or deleted. one() starts a fresh session each time.
    auto session = run_harness(sandbox, lines, std::string(PELK_STANDINS_DIR));
    std::vector<std::string> out;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      json::Value a = session.answer(static_cast<long long>(i + 1));
      const json::Value* ok = a.find("ok");
      // A success becomes the compact JSON of "value", so a command with no result reads "null". A
      // failure becomes "error: " plus its message. A missing answer becomes "no answer" so it
      // fails the comparison.
      if (ok && ok->as_bool())
        out.push_back(json::write_compact(*a.find("value")));
      else if (a.find("error"))
        out.push_back("error: " + a.find("error")->as_string());
      else
        out.push_back("no answer");
    }
    return out;
  }
  // Shorthand for one call in its own session; "{}" is the argument object for commands that take
  // none.
  std::string one(const std::string& cmd, const std::string& args = "{}") { return run({{cmd, args}})[0]; }
  // gtest builds a new fixture for each test, so no two tests share a sandbox.
  Sandbox sandbox;
};

TEST_F(LibraryCommands, ProjectsAreListedCreatedRenamedAndDeleted) {
  // A dot folder such as .git is not a project, and neither is a plain file such as notes.txt or
  // the .pelk-builder-library marker. The listing shows only Alpha, beta and gamma.
  std::filesystem::create_directories(root() / ".git");
  for (const char* p : {"beta", "Alpha", "gamma"}) std::filesystem::create_directories(root() / p);
  write_file(root() / "notes.txt", "");
  write_file(root() / ".pelk-builder-library", "");
  // Inside beta, "1.0" reads as a build number and counts, and "old" does not, giving buildCount
  // 1.
  std::filesystem::create_directories(root() / "beta/1.0");
  std::filesystem::create_directories(root() / "beta/old");
  // utimbuf is {access time, modification time}. The listing's lastTs is 1650000000, the
  // modification time; the access time 5 appears nowhere.
  struct utimbuf t{5, 1650000000};
  ::utime((root() / "beta/1.0").c_str(), &t);

  EXPECT_EQ(one("list_projects"),
            "[{\"name\":\"Alpha\",\"buildCount\":0,\"lastTs\":null,\"startBuild\":null},"
            "{\"name\":\"beta\",\"buildCount\":1,\"lastTs\":1650000000,\"startBuild\":null},"
            "{\"name\":\"gamma\",\"buildCount\":0,\"lastTs\":null,\"startBuild\":null}]");

  // One session, traced: "MyApp. " loses its trailing dot and space, and " 1.0.0 " is trimmed.
  // "myapp" then clashes with MyApp regardless of case. A blank startBuild becomes null, while
  // "01.002" is kept as typed. "notes.txt" clashes with the file of that name. The renames turn
  // MyApp into myapp (a change of case only is allowed) and beta into Beta2, which keeps its build
  // and timestamp.
  auto answers = run({
      {"create_project", R"({"name":"MyApp. ","startBuild":" 1.0.0 "})"},
      {"create_project", R"({"name":"myapp"})"},
      {"create_project", R"({"name":"X","startBuild":"1.0.0-beta"})"},
      {"create_project", R"({"name":"Y","startBuild":"   "})"},
      {"create_project", R"({"name":"Z","startBuild":"01.002"})"},
      {"create_project", R"({"name":"notes.txt"})"},
      {"create_project", R"({"name":"W","startBuild":5})"},
      {"create_project", R"({"name":"lpt1"})"},
      {"rename_project", R"({"oldName":"MyApp","newName":"MyApp"})"},
      {"rename_project", R"({"oldName":"MyApp","newName":"myapp"})"},
      {"rename_project", R"({"oldName":"myapp","newName":"Alpha"})"},
      {"rename_project", R"({"newName":"Alpha"})"},
      {"rename_project", R"({"oldName":"beta","newName":"Beta2"})"},
      {"delete_project", R"({"name":"nothere"})"},
      {"delete_project", R"({"name":"Z"})"},
      // Spelled otherwise, the old name reaches the folder myapp: the new name is its own.
      {"rename_project", R"({"oldName":"MYAPP","newName":"myapp"})"},
  });
  EXPECT_EQ(answers[0], "{\"name\":\"MyApp\",\"buildCount\":0,\"lastTs\":null,\"startBuild\":\"1.0.0\"}");
  EXPECT_EQ(answers[1], "error: A project called 'myapp' already exists");
  EXPECT_EQ(answers[2], "error: First build number must look like 0.0.0 (digits separated by dots)");
  EXPECT_EQ(answers[3], "{\"name\":\"Y\",\"buildCount\":0,\"lastTs\":null,\"startBuild\":null}");
  EXPECT_EQ(answers[4], "{\"name\":\"Z\",\"buildCount\":0,\"lastTs\":null,\"startBuild\":\"01.002\"}");
  EXPECT_EQ(answers[5], "error: A project called 'notes.txt' already exists");
  // Type errors are reported in the argument decoder's wording, naming the key and the command,
  // before any project rule applies.
  EXPECT_EQ(answers[6], "error: invalid args `startBuild` for command `create_project`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(answers[7], "error: That name is reserved by Windows");
  EXPECT_EQ(answers[8], "error: That is already the project's name");
  EXPECT_EQ(answers[9], "{\"name\":\"myapp\",\"buildCount\":0,\"lastTs\":null,\"startBuild\":\"1.0.0\"}");
  EXPECT_EQ(answers[10], "error: A project called 'Alpha' already exists");
  EXPECT_EQ(answers[11], "error: invalid args `oldName` for command `rename_project`: command rename_project missing required key oldName");
  EXPECT_EQ(answers[12], "{\"name\":\"Beta2\",\"buildCount\":1,\"lastTs\":1650000000,\"startBuild\":null}");
  EXPECT_EQ(answers[13], "error: Project 'nothere' not found");
  // delete_project answers null on success; Z existed because its creation earlier in the session
  // succeeded.
  EXPECT_EQ(answers[14], "null");
  EXPECT_EQ(answers[15], "error: That is already the project's name");
  // The record moved with the folder. It is written with two-space indentation, the trimmed
  // start_build and a null last_compiles.
  EXPECT_EQ(read_file(root() / "myapp/project.json"), "{\n  \"start_build\": \"1.0.0\",\n  \"last_compiles\": null\n}");
  // Refused or deleted projects leave no folder. MyApp is absent because its one folder now
  // carries the name myapp.
  EXPECT_FALSE(std::filesystem::exists(root() / "X"));
  EXPECT_FALSE(std::filesystem::exists(root() / "Z"));
  EXPECT_FALSE(std::filesystem::exists(root() / "MyApp"));
}

// Folders whose names differ only in letter case can both exist here (made outside the
// program): renaming one onto the other's name is refused, never attempted.
TEST_F(LibraryCommands, RenamingOntoAnotherFolderOfTheSameNameInOtherCaseIsRefused) {
  // On a case-sensitive file system both spellings can exist side by side.
  std::filesystem::create_directories(root() / "Dup");
  std::filesystem::create_directories(root() / "dup");
  // The exact spelling "dup" picks that folder. The new name "Dup" matches the other folder, so
  // the rename is refused and dup is left untouched.
  EXPECT_EQ(one("rename_project", R"({"oldName":"dup","newName":"Dup"})"),
            "error: A project called 'Dup' already exists");
  EXPECT_TRUE(std::filesystem::is_directory(root() / "dup"));
}

// The 80-character rule is for names the library gives; a folder made on disk with a longer
// name is the project's name as it stands, with the other rules kept.
TEST_F(LibraryCommands, ALongFolderNameMadeOnDiskIsTakenAsItStands) {
  // 120 characters, past the 80-character limit on names the library gives.
  const std::string long_name(120, 'L');
  write_file(root() / long_name / "1.0.0/meta.json", R"({"id":"1.0.0","project":"x","createdTs":7,"status":"success"})");
  const std::string project = "{\"project\":\"" + long_name + "\"";
  // The long name works wherever it names an existing project: a listing, a note, the old side of
  // a rename. As a new name it fails, for creation (121 characters) and as a rename target. A name
  // containing slashes is refused outright.
  auto answers = run({{"list_builds", project + "}"},
                      {"set_note", project + ",\"id\":\"1.0.0\",\"note\":\"kept\"}"},
                      {"create_project", "{\"name\":\"" + long_name + "2\"}"},
                      {"rename_project", "{\"oldName\":\"" + long_name + "\",\"newName\":\"" + long_name + "3\"}"},
                      {"rename_project", "{\"oldName\":\"" + long_name + "\",\"newName\":\"Short\"}"},
                      {"list_builds", R"({"project":"a/../x"})"}});
  // rfind(prefix, 0) == 0 is a starts-with check; only the first build's id is pinned here.
  ASSERT_EQ(answers[0].rfind("[{\"meta\":{\"id\":\"1.0.0\"", 0), 0u) << answers[0];
  EXPECT_EQ(answers[1], "null");
  EXPECT_EQ(answers[2], "error: Name is too long (80 characters max)");
  EXPECT_EQ(answers[3], "error: Name is too long (80 characters max)");
  EXPECT_EQ(answers[4].rfind("{\"name\":\"Short\"", 0), 0u) << answers[4];
  EXPECT_EQ(answers[5], "error: Name cannot contain any of \\ / : * ? \" < > |");
  // The note written under the long name travelled with the folder when it was renamed to Short.
  EXPECT_NE(read_file(root() / "Short/1.0.0/meta.json").find("kept"), std::string::npos);
}

TEST_F(LibraryCommands, BuildsAreListedWithTheirFilesAndSettledWhenLeftBuilding) {
  auto p = root() / "Demo";
  // Builds list newest first, comparing each part as a number: 1.10.0, then 1.2.10, then 1.2.9. As
  // text, 1.2.9 would come first.
  for (const char* b : {"1.2.10", "1.2.9", "1.10.0"}) std::filesystem::create_directories(p / b);
  // A stale record. Its id and project give way to the build's folder name and the spelling the
  // request used ("demo"). Its "building" status becomes "interrupted", since no build is running.
  write_file(p / "1.10.0/meta.json", R"({"id":"x","project":"old","createdTs":7,"status":"building","note":"n"})");
  write_file(p / "1.10.0/B.txt", "bb");
  write_file(p / "1.10.0/a/x.txt", "a");
  write_file(p / "1.10.0/build.log", "log");
  write_file(p / "1.10.0/docs/readme.md", "r");
  write_file(p / "1.10.0/source/app.zip", "zip");
  // Only the record at the top of the build is hidden from the file list; a meta.json deeper down,
  // in docs/, is an ordinary file.
  write_file(p / "1.10.0/docs/meta.json", "{}");
  // Build 1.2.9 has no record. The listing shows it as "manual", with createdTs taken from this
  // modification time, 1600000000.
  struct utimbuf t{5, 1600000000};
  ::utime((p / "1.2.9").c_str(), &t);

  auto answers = run({{"list_builds", R"({"project":"demo"})"}, {"list_builds", R"({"project":"none"})"}});
  auto list = json::parse(answers[0]);
  ASSERT_TRUE(list.ok()) << answers[0];
  ASSERT_EQ(list->as_array().size(), 3u);
  // Fields the record lacks are filled with null or an empty outputs list. Files sort by path
  // without regard to case (a/x.txt before B.txt, which byte order would reverse). Sizes are byte
  // counts, so "bb" is 2.
  EXPECT_EQ(json::write_compact(list->as_array()[0]),
            "{\"meta\":{\"id\":\"1.10.0\",\"project\":\"demo\",\"createdTs\":7,\"status\":\"interrupted\",\"zipName\":null,"
            "\"appName\":null,\"appVersion\":null,\"durationSecs\":null,\"note\":\"n\",\"outputs\":[],\"error\":null},"
            "\"files\":[{\"rel\":\"a/x.txt\",\"size\":1},{\"rel\":\"B.txt\",\"size\":2},{\"rel\":\"build.log\",\"size\":3},"
            "{\"rel\":\"docs/meta.json\",\"size\":2},{\"rel\":\"docs/readme.md\",\"size\":1},{\"rel\":\"source/app.zip\",\"size\":3}]}");
  EXPECT_EQ(list->as_array()[1].find("meta")->find("id")->as_string(), "1.2.10");
  const json::Value* third = list->as_array()[2].find("meta");
  EXPECT_EQ(third->find("status")->as_string(), "manual");
  EXPECT_EQ(third->find("createdTs")->as_uint(), 1600000000u);
  EXPECT_EQ(answers[1], "error: Project 'none' not found");
  // The settled status is written back to disk, pretty-printed.
  EXPECT_NE(read_file(p / "1.10.0/meta.json").find("\"status\": \"interrupted\""), std::string::npos);
  // A build without a record is shown as manual, but no record is made for it.
  EXPECT_FALSE(std::filesystem::exists(p / "1.2.9/meta.json"));
}

// What a crash while meta.json was replaced leaves is no build file: never listed, and
// removed once its writer is gone.
TEST_F(LibraryCommands, LeftoverRecordTemporaryFilesAreNeverListed) {
  auto b = root() / "Demo/1.0.0";
  std::string live = std::to_string(::getpid());  // this test, alive while the harness lists
  // Temporary names carry the writer's process id and a counter. Only a leftover of the build's
  // own record counts: notes.tmp-… and the one inside files/ are ordinary files and get listed.
  // The id 2147483647 is taken to be no live process.
  const std::vector<std::string> names = {"meta.json.tmp-2147483647-3", "meta.json.tmp-" + live + "-0",
                                          "notes.tmp-2147483647-3", "files/meta.json.tmp-2147483647-3"};
  for (const auto& name : names)
    write_file(b / name, "{");
  auto list = json::parse(one("list_builds", R"({"project":"Demo"})"));
  ASSERT_TRUE(list.ok());
  // The listing shows the two look-alike files, sorted by path, and neither record leftover.
  EXPECT_EQ(json::write_compact(*list->as_array()[0].find("files")),
            R"([{"rel":"files/meta.json.tmp-2147483647-3","size":1},{"rel":"notes.tmp-2147483647-3","size":1}])");
  EXPECT_FALSE(std::filesystem::exists(b / "meta.json.tmp-2147483647-3"));
  EXPECT_TRUE(std::filesystem::exists(b / ("meta.json.tmp-" + live + "-0")));  // its writer may still finish

  // A project's own records: their leftovers go when the project is listed, since the file
  // itself may never be replaced again (a project whose creation was cut short).
  auto p = root() / "Demo";
  // Leftovers of project.json and android-options.json from a dead writer go when projects are
  // listed; the one named with this process's id stays.
  for (const char* name : {"project.json.tmp-2147483647-1", "android-options.json.tmp-2147483647-2"})
    write_file(p / name, "{");
  write_file(p / ("project.json.tmp-" + live + "-4"), "{");
  ASSERT_TRUE(json::parse(one("list_projects")).ok());
  EXPECT_FALSE(std::filesystem::exists(p / "project.json.tmp-2147483647-1"));
  EXPECT_FALSE(std::filesystem::exists(p / "android-options.json.tmp-2147483647-2"));
  EXPECT_TRUE(std::filesystem::exists(p / ("project.json.tmp-" + live + "-4")));
}

TEST_F(LibraryCommands, ManualBuildsNotesLogsAndDeletion) {
  auto p = root() / "Demo";
  std::filesystem::create_directories(p);
  // With start_build 1.0.0 and no builds yet, the first manual build is 1.0.0 and the next is
  // 1.0.1.
  write_file(p / "project.json", R"({"start_build":"1.0.0"})");
  // 400001 bytes with a distinct first byte. If the log is cut to its last 400000 bytes, the 'A'
  // is what drops out, leaving only x.
  std::string big(400001, 'x');
  big[0] = 'A';
  std::string note4001;
  // 4001 copies of the two-byte é make 8002 bytes. The stored note equals the first 8000 bytes,
  // here 4000 whole characters.
  for (int i = 0; i < 4001; ++i) note4001 += "\xC3\xA9";
  // read_log on a build with no build.log answers an empty string. set_note answers null. "1.x" is
  // refused as a build number. The second delete of 1.0.1 finds nothing.
  auto answers = run({
      {"create_manual_build", R"({"project":"Demo"})"},
      {"read_log", R"({"project":"Demo","id":"1.0.0"})"},
      {"read_log", R"({"project":"Demo","note":"x"})"},
      {"set_note", R"({"project":"Demo","id":"1.0.0","note":" \n keep \n"})"},
      {"set_note", R"({"project":"Demo","id":"1.x","note":""})"},
      {"create_manual_build", R"({"project":"Demo"})"},
      {"delete_build", R"({"project":"Demo","id":"1.0.1"})"},
      {"delete_build", R"({"project":"Demo","id":"1.0.1"})"},
      {"set_note", R"({"project":"Demo","id":"1.0.0","note":")" + note4001 + "\"}"},
  });
  auto created = json::parse(answers[0]);
  ASSERT_TRUE(created.ok()) << answers[0];
  EXPECT_EQ(created->find("id")->as_string(), "1.0.0");
  EXPECT_EQ(created->find("status")->as_string(), "manual");
  // A manual build is created with its files folder in place.
  EXPECT_TRUE(std::filesystem::is_directory(p / "1.0.0/files"));
  EXPECT_EQ(answers[1], "\"\"");
  EXPECT_EQ(answers[2], "error: invalid args `id` for command `read_log`: command read_log missing required key id");
  EXPECT_EQ(answers[3], "null");
  EXPECT_EQ(answers[4], "error: '1.x' is not a valid build number");
  EXPECT_NE(answers[5].find("\"id\":\"1.0.1\""), std::string::npos);
  EXPECT_EQ(answers[6], "null");
  EXPECT_EQ(answers[7], "error: Build 1.0.1 not found");
  EXPECT_EQ(answers[8], "null");
  auto meta = json::parse(read_file(p / "1.0.0/meta.json"));
  EXPECT_EQ(meta->find("note")->as_string(), note4001.substr(0, 8000));

  // Logs: whole up to 400000 bytes, else the tail behind one line.
  write_file(p / "1.0.0/build.log", std::string(400000, 'y'));
  // An unparsable record: read_log still serves the build, but set_note refuses to save.
  write_file(p / "1.0.0/meta.json", "broken");
  std::filesystem::create_directories(p / "2.0.0");
  write_file(p / "2.0.0/build.log", big);
  answers = run({{"read_log", R"({"project":"Demo","id":"1.0.0"})"},
                 {"read_log", R"({"project":"Demo","id":"2.0.0"})"},
                 {"set_note", R"({"project":"Demo","id":"1.0.0","note":"after"})"}});
  EXPECT_EQ(answers[0], "\"" + std::string(400000, 'y') + "\"");
  EXPECT_EQ(answers[1], "\"... (earlier output trimmed, open the folder for the full build.log)\\n" + std::string(400000, 'x') + "\"");
  // A record that cannot be read is not written over (see unreadable_records_test.cpp).
  EXPECT_EQ(answers[2].rfind("error: The note was not saved: ", 0), 0u) << answers[2];
  EXPECT_EQ(read_file(p / "1.0.0/meta.json"), "broken");
}

// A folder mounted into a build (a bind mount of the same file system) is not the library's:
// deleting leaves it and what is in it, removes everything else, and names each mount it
// left. No program holds a mount, so there is no advice to close one.
TEST_F(LibraryCommands, DeletingLeavesAMountedFolderWhole) {
  // The wordings for one mount and for two, joined into the expected error texts below.
  const std::string mounted = " is another drive's folder mounted there, left as it is";
  const std::string both_mounted = " are other drives' folders mounted there, left as they are";
  // One scenario: the command, the mount points inside build 1.0.0, the folder whose remains are
  // walked afterwards, the accepted answers, and the sorted list of what is left.
  struct Case {
    const char* cmd;
    const char* args;
    std::vector<const char*> mounts;  // relative to the build
    const char* deleted;              // relative to the root
    std::vector<std::string> answers;  // one of these, by the order the folders list them
    std::vector<std::string> left;     // relative to the root, seen through the mounts
  };
  // The records stay with what kept their folders.
  const std::vector<std::string> build_left = {"Demo/1.0.0/files", "Demo/1.0.0/files/mnt",
                                               "Demo/1.0.0/files/mnt/keep.txt", "Demo/1.0.0/meta.json"};
  // With both files/mnt and output/mnt mounted, output also stays around its mount point. In the
  // one-mount cases output/ goes entirely. build.log and files/a.txt go either way.
  const std::vector<std::string> both_left = {"Demo/1.0.0/files",         "Demo/1.0.0/files/mnt",
                                              "Demo/1.0.0/files/mnt/keep.txt", "Demo/1.0.0/meta.json",
                                              "Demo/1.0.0/output",         "Demo/1.0.0/output/mnt",
                                              "Demo/1.0.0/output/mnt/keep.txt"};
  // For delete_project the build folder and project.json also stay. Demo/1.0.0 sorts before its
  // children and Demo/project.json after them, matching the sorted walk.
  auto with_build = [](std::vector<std::string> left) {
    left.insert(left.begin(), "Demo/1.0.0");
    left.push_back("Demo/project.json");
    return left;
  };
  // With two mounts either order of naming is accepted, since the order the folders are met in is
  // up to the file system.
  const Case cases[] = {
      {"delete_build", R"({"project":"Demo","id":"1.0.0"})", {"files/mnt"}, "Demo/1.0.0",
       {"error: Could not delete build 1.0.0 (files/mnt" + mounted + ")."}, build_left},
      {"delete_project", R"({"name":"Demo"})", {"files/mnt"}, "Demo",
       {"error: Could not delete the project (1.0.0/files/mnt" + mounted + ")."}, with_build(build_left)},
      {"delete_build", R"({"project":"Demo","id":"1.0.0"})", {"files/mnt", "output/mnt"}, "Demo/1.0.0",
       {"error: Could not delete build 1.0.0 (files/mnt and output/mnt" + both_mounted + ").",
        "error: Could not delete build 1.0.0 (output/mnt and files/mnt" + both_mounted + ")."},
       both_left},
      {"delete_project", R"({"name":"Demo"})", {"files/mnt", "output/mnt"}, "Demo",
       {"error: Could not delete the project (1.0.0/files/mnt and 1.0.0/output/mnt" + both_mounted + ").",
        "error: Could not delete the project (1.0.0/output/mnt and 1.0.0/files/mnt" + both_mounted + ")."},
       with_build(both_left)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " with " + std::to_string(c.mounts.size()) + " mounts");
    // The same outside folder, holding keep.txt, is mounted over each mount point.
    auto outside = sandbox.dir / "outside";
    write_file(outside / "keep.txt", "keep");
    auto build = root() / "Demo/1.0.0";
    write_file(root() / "Demo/project.json", "{}");
    // The hidden.txt files lie under the mount points, so the mounts cover them and they never
    // appear in what is left.
    for (const char* f : {"meta.json", "build.log", "files/a.txt", "files/mnt/hidden.txt", "output/app.exe",
                          "output/mnt/hidden.txt"})
      write_file(build / f, "x");
    // A non-empty answer from with_bind_mount is a reason to skip. The checks run inside the
    // callback, while the mounts are in place.
    std::string why_not = testing::with_bind_mount(outside, build / c.mounts[0], [&] {
      for (std::size_t i = 1; i < c.mounts.size(); ++i) ASSERT_TRUE(testing::bind_folder(outside, build / c.mounts[i]));
      std::string answer = one(c.cmd, c.args);
      EXPECT_NE(std::find(c.answers.begin(), c.answers.end(), answer), c.answers.end()) << answer;
      std::vector<std::string> left;
      // The walk passes through the mounts, which is why each keep.txt shows among what was left.
      for (const auto& e : std::filesystem::recursive_directory_iterator(root() / c.deleted))
        left.push_back(e.path().lexically_relative(root()).string());
      std::sort(left.begin(), left.end());
      EXPECT_EQ(left, c.left);
    });
    if (!why_not.empty()) GTEST_SKIP() << why_not;
    // The mounted folder's own content survived the delete.
    EXPECT_EQ(read_file(outside / "keep.txt"), "keep");
    // Clears the project so the next case starts from the same files.
    std::filesystem::remove_all(root() / "Demo");
  }
}

// A delete that leaves something (a folder or a file of another mount) removes the records
// last: each build and project that stays keeps its record, so it lists as it was, with the
// files that stayed. A mounted file is named as a mount, with no advice to close programs.
TEST_F(LibraryCommands, ADeleteThatLeavesSomethingKeepsTheRecords) {
  // The 1.0.0 record as written, compared byte for byte afterwards to show it was never rewritten.
  const std::string meta = R"({"id":"1.0.0","project":"Demo","createdTs":7,"status":"success","note":"kept"})";
  struct Case {
    const char* cmd;
    const char* args;
    const char* mounted;  // in build 1.0.0, over a folder or a file of the same kind
    std::string answer;
    std::string files;  // of build 1.0.0 as listed afterwards
  };
  // The second and third cases bind one file over another, output/app.deb. Seen through the mount
  // its content is "deb", which is why the listed size is 3.
  const Case cases[] = {
      {"delete_build", R"({"project":"Demo","id":"1.0.0"})", "output/mnt",
       "error: Could not delete build 1.0.0 (output/mnt is another drive's folder mounted there, left as it is).",
       R"([{"rel":"output/mnt/keep.txt","size":4}])"},
      {"delete_build", R"({"project":"Demo","id":"1.0.0"})", "output/app.deb",
       "error: Could not delete build 1.0.0 (output/app.deb is another drive's file mounted there, left as it is).",
       R"([{"rel":"output/app.deb","size":3}])"},
      {"delete_project", R"({"name":"Demo"})", "output/app.deb",
       "error: Could not delete the project (1.0.0/output/app.deb is another drive's file mounted there, left as it "
       "is).",
       R"([{"rel":"output/app.deb","size":3}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " with " + c.mounted + " mounted");
    auto outside = sandbox.dir / "outside";
    write_file(outside / "mnt/keep.txt", "keep");
    write_file(outside / "app.deb", "deb");
    auto project = root() / "Demo";
    // The project also has an options file and a second build, 1.0.1, that no mount holds.
    write_file(project / "project.json", R"({"start_build": "1.0.0"})");
    const std::string options = R"({"submit": true, "lastSubmittedCode": 12})";
    write_file(project / "android-options.json", options);
    write_file(project / "1.0.0/meta.json", meta);
    for (const char* f : {"build.log", "source/app.zip", "output/app.deb", "output/mnt/hidden.txt"})
      write_file(project / "1.0.0" / f, "x");
    write_file(project / "1.0.1/meta.json", R"({"createdTs":8,"status":"success"})");
    // A file mount needs a file as its source and a folder mount a folder, so the source follows
    // the mount point.
    const bool file_mount = std::string(c.mounted) == "output/app.deb";
    std::string why_not =
        testing::with_bind_mount(file_mount ? outside / "app.deb" : outside / "mnt", project / "1.0.0" / c.mounted, [&] {
          // The three calls share one session while the mount is in place, so the listings see
          // what the delete left.
          auto answers = run({{c.cmd, c.args}, {"list_builds", R"({"project":"Demo"})"}, {"list_projects", "{}"}});
          EXPECT_EQ(answers[0], c.answer);
          auto list = json::parse(answers[1]);
          ASSERT_TRUE(list.ok()) << answers[1];
          // The build deleted in full goes with its record.
          std::size_t builds = std::string(c.cmd) == "delete_project" ? 1 : 2;
          ASSERT_EQ(list->as_array().size(), builds) << answers[1];
          // Builds list newest first, so 1.0.0 is the last entry whether or not 1.0.1 remains.
          const json::Value& kept = list->as_array().back();
          EXPECT_EQ(json::write_compact(*kept.find("meta")),
                    "{\"id\":\"1.0.0\",\"project\":\"Demo\",\"createdTs\":7,\"status\":\"success\",\"zipName\":null,"
                    "\"appName\":null,\"appVersion\":null,\"durationSecs\":null,\"note\":\"kept\",\"outputs\":[],"
                    "\"error\":null}");
          EXPECT_EQ(json::write_compact(*kept.find("files")), c.files);
          // lastTs follows the newest remaining build: 8 from 1.0.1 when it stays, 7 from 1.0.0
          // when it is the only one.
          std::string summary = "{\"name\":\"Demo\",\"buildCount\":" + std::to_string(builds) + ",\"lastTs\":" +
                                (builds == 1 ? "7" : "8") + ",\"startBuild\":\"1.0.0\"}";
          EXPECT_EQ(answers[2], "[" + summary + "]");
          EXPECT_EQ(read_file(project / "1.0.0/meta.json"), meta);
          EXPECT_EQ(read_file(project / "android-options.json"), options);
        });
    if (!why_not.empty()) GTEST_SKIP() << why_not;
    EXPECT_EQ(read_file(outside / "app.deb"), "deb");
    EXPECT_EQ(read_file(outside / "mnt/keep.txt"), "keep");
    std::filesystem::remove_all(project);
    std::filesystem::remove_all(outside);
  }
}

TEST_F(LibraryCommands, AddFilesFilesCopiesAndMovesOnlyFromTheLibrary) {
  auto p = root() / "Demo";
  std::filesystem::create_directories(p / "1.0.0");
  std::filesystem::create_directories(p / "0.9.0/output");
  write_file(p / "0.9.0/output/app.exe", "exe");
  Sandbox& s = sandbox;
  // An item outside the library: it is copied, even though moveFromLibrary is true.
  auto outside = s.home() / "Desktop/notes.txt";
  write_file(outside, "n");
  // An item inside the library: with moveFromLibrary it is moved, so it is gone from 0.9.0
  // afterwards.
  auto inside = p / "0.9.0/output/app.exe";
  // gone.txt does not exist and is skipped; the answer names only the two items filed.
  std::string args = "{\"project\":\"Demo\",\"id\":\"1.0.0\",\"moveFromLibrary\":true,\"paths\":[" +
                     json::quoted(inside.string()) + "," + json::quoted((s.home() / "gone.txt").string()) + "," +
                     json::quoted(outside.string()) + "]}";
  auto answers = run({
      {"add_files", args},
      {"add_files", R"({"project":"Demo","id":"1.0","paths":[],"moveFromLibrary":false})"},
      {"add_files", R"({"project":"Demo","id":"x","paths":["/nope"],"moveFromLibrary":false})"},
      {"add_files", R"({"project":"Demo","id":"1.0.0","paths":["/nope"],"moveFromLibrary":false})"},
      {"add_files", R"({"project":"Demo","id":"1.0.0","paths":["/nope"]})"},
  });
  EXPECT_EQ(answers[0], "[\"app.exe\",\"notes.txt\"]");
  EXPECT_EQ(answers[1], "error: Build 1.0 not found");
  EXPECT_EQ(answers[2], "error: 'x' is not a valid build number");
  EXPECT_EQ(answers[3], "[]");
  EXPECT_EQ(answers[4], "error: invalid args `moveFromLibrary` for command `add_files`: command add_files missing required key moveFromLibrary");
  EXPECT_FALSE(std::filesystem::exists(inside));
  EXPECT_TRUE(std::filesystem::exists(outside));
  // Items are filed by kind: the .exe lands in output/ and the .txt in docs/.
  EXPECT_EQ(read_file(p / "1.0.0/output/app.exe"), "exe");
  EXPECT_EQ(read_file(p / "1.0.0/docs/notes.txt"), "n");
}

// A move whose item cannot leave its old place (held there) is no move: the answer names
// what stayed, and the copy is filed all the same.
TEST_F(LibraryCommands, AMoveThatLeavesItsSourceNamesWhatStayed) {
  auto p = root() / "Demo";
  std::filesystem::create_directories(p / "1.0.0");
  auto inside = p / "0.9.0/output/app.exe";
  write_file(inside, "exe");
  // HeldFile keeps the file from being removed; where no such hold is possible the test is
  // skipped.
  testing::HeldFile held(inside);
  if (!held.held()) GTEST_SKIP() << "no way to hold a file here";
  std::string args = "{\"project\":\"Demo\",\"id\":\"1.0.0\",\"moveFromLibrary\":true,\"paths\":[" +
                     json::quoted(inside.string()) + "]}";
  std::string answer = one("add_files", args);
  held.release();
  // Only the start is compared; after "could not be removed: " comes the system's own message.
  const std::string said = "error: Added to build 1.0.0, but " + inside.string() +
                           " stayed where it was (app.exe could not be removed: ";
  EXPECT_EQ(answer.substr(0, said.size()), said) << answer;
  // The source stayed where it was, and the copy was filed all the same.
  EXPECT_EQ(read_file(inside), "exe");
  EXPECT_EQ(read_file(p / "1.0.0/output/app.exe"), "exe");
}

// A folder cut and pasted into a build within the library: only what its copy holds goes.
// The folders a copy leaves out (.git, target and node_modules, at any depth) stay where they
// were, with the folders above them, and the answer names them.
TEST_F(LibraryCommands, AMoveLeavesWhatItsCopyLeftOutWhereItWas) {
  auto p = root() / "Demo";
  std::filesystem::create_directories(p / "1.0.0");
  auto item = p / "0.9.0/files/proj";
  // Four left-out items in three kinds of folder, one nested under sub/, so the answer must cut
  // its list after three.
  const std::vector<std::string> left_out = {".git/HEAD", "target/data.csv", "node_modules/x/index.js",
                                             "sub/target/keep.txt"};
  write_file(item / "a.txt", "a");
  for (const auto& f : left_out) write_file(item / f, f);
  std::string args = "{\"project\":\"Demo\",\"id\":\"1.0.0\",\"moveFromLibrary\":true,\"paths\":[" +
                     json::quoted(item.string()) + "]}";
  std::string answer = one("add_files", args);
  const std::string said = "error: Added to build 1.0.0, but " + item.string() + " stayed where it was (";
  const std::string why =
      " and 1 more were not filed: .git, target and node_modules folders are not filed into builds)";
  // The error opens with the item's path and ends with the count not named; the middle lists names
  // separated by ", ".
  ASSERT_TRUE(answer.starts_with(said) && answer.ends_with(why)) << answer;
  // The first three of the four left out, by their place in the folder, in the order met.
  std::string named = answer.substr(said.size(), answer.size() - said.size() - why.size());
  std::set<std::string> names;
  // Example: "a, b, c" yields a (next start 3), then b (next start 6). Then c, because find
  // returns npos and min clamps it to the end. The start then passes the end and the loop stops.
  for (std::size_t at = 0; at <= named.size();) {
    std::size_t comma = std::min(named.find(", ", at), named.size());
    names.insert(named.substr(at, comma - at));
    at = comma + 2;
  }
  EXPECT_EQ(names.size(), 3u) << named;
  // Names are paths within the moved folder, so the nested one reads sub/target.
  const std::set<std::string> left_out_folders = {".git", "target", "node_modules", "sub/target"};
  for (const auto& name : names) EXPECT_TRUE(left_out_folders.count(name)) << name;

  // a.txt was moved: it is in the build and gone from its old place.
  EXPECT_EQ(read_file(p / "1.0.0/files/proj/a.txt"), "a");
  EXPECT_FALSE(std::filesystem::exists(item / "a.txt"));
  // Each left-out file is still where it was, with no copy in the build.
  for (const auto& f : left_out) {
    EXPECT_EQ(read_file(item / f), f);
    EXPECT_FALSE(std::filesystem::exists(p / "1.0.0/files/proj" / f)) << f;
  }
}

TEST_F(LibraryCommands, MovingTheProjectIntoItsOwnBuildKeepsTheBuild) {
  auto p = root() / "Demo";
  std::filesystem::create_directories(p / "1.0.0");
  write_file(p / "project.json", "{}");
  // The project folder lies in the library and holds the very build it is filed into.
  std::string args = "{\"project\":\"Demo\",\"id\":\"1.0.0\",\"moveFromLibrary\":true,\"paths\":[" + json::quoted(p.string()) + "]}";
  // The copy is filed, but the project folder is not removed, since that would also remove the
  // build holding the copy.
  EXPECT_EQ(one("add_files", args), "[\"Demo\"]");
  EXPECT_TRUE(std::filesystem::exists(p / "1.0.0/files/Demo/project.json"));
  EXPECT_TRUE(std::filesystem::exists(p / "project.json"));
}

TEST_F(LibraryCommands, DropFilesFilesAManualBuildAndChecksItsArguments) {
  // Demo has no project.json, and build 1.0.0 already exists.
  std::filesystem::create_directories(root() / "Demo/1.0.0");
  auto notes = sandbox.home() / "notes-1.0.0.txt";
  write_file(notes, "n");
  auto answers = run({
      {"drop_files", "{\"project\":\"Demo\",\"paths\":[" + json::quoted(notes.string()) + "]}"},
      {"drop_files", R"({"project":"Demo"})"},
      {"drop_files", R"({"project":"Demo","paths":"x"})"},
      {"drop_files", R"({"project":"Demo","paths":["/no/such/file"]})"},
  });
  auto answer = json::parse(answers[0]);
  ASSERT_TRUE(answer.ok()) << answers[0];
  std::string meta = json::write_compact(*answer->find("meta"));
  EXPECT_EQ(meta.rfind("{\"id\":\"1.0.1\",\"project\":\"Demo\",\"createdTs\":", 0), 0u) << meta;
  EXPECT_NE(meta.find("\"status\":\"manual\",\"zipName\":null"), std::string::npos) << meta;
  // Everything after the meta is compared exactly. building is false, there are no extra zips, a
  // note says why the number moved on to 1.0.1, and needsSetup is null.
  EXPECT_EQ(answers[0].substr(answers[0].find("},\"building\"")),
            "},\"building\":false,\"extraZips\":0,\"idNote\":\"Build 1.0.0 already exists, so this was filed as 1.0.1\",\"needsSetup\":null}");
  EXPECT_EQ(read_file(root() / "Demo/1.0.1/docs/notes-1.0.0.txt"), "n");
  EXPECT_EQ(answers[1], "error: invalid args `paths` for command `drop_files`: command drop_files missing required key paths");
  EXPECT_EQ(answers[2], "error: invalid args `paths` for command `drop_files`: invalid type: string \"x\", expected a sequence");
  // Paths that all no longer exist are refused here, whereas add_files answers [].
  EXPECT_EQ(answers[3], "error: Nothing to file: those items no longer exist");
}

// A copy's temporary name (".pelk-copy-" and six letters or digits) is the program's own:
// a user's file or folder of that name is filed under a free name, so no later sweep of
// cut-off copies takes it, and a move never loses it.
TEST_F(LibraryCommands, ItemsNamedLikeACopysTemporaryFileAreFiledUnderAFreeNameAndKept) {
  auto p = root() / "Demo";
  std::filesystem::create_directories(p / "1.0.0");
  auto home = sandbox.home();
  // Each name is ".pelk-copy-" plus six letters or digits. The four items are a copied file, a
  // file moved within the library, a copied folder, and a dropped file.
  write_file(home / ".pelk-copy-Notes1", "copied");
  write_file(p / "0.9.0/files/.pelk-copy-Moved1", "moved");
  write_file(home / ".pelk-copy-Dir001/inner.txt", "inner");
  write_file(home / "drop/.pelk-copy-Drop01", "dropped");
  // Arguments for add_files with one item into build 1.0.0.
  auto add = [](const std::filesystem::path& item, bool move) {
    return "{\"project\":\"Demo\",\"id\":\"1.0.0\",\"moveFromLibrary\":" + std::string(move ? "true" : "false") +
           ",\"paths\":[" + json::quoted(item.string()) + "]}";
  };
  auto answers = run({
      {"add_files", add(home / ".pelk-copy-Notes1", false)},
      {"add_files", add(p / "0.9.0/files/.pelk-copy-Moved1", true)},
      {"add_files", add(home / ".pelk-copy-Dir001", false)},
      {"drop_files", "{\"project\":\"Demo\",\"paths\":[" + json::quoted((home / "drop/.pelk-copy-Drop01").string()) + "]}"},
  });
  // A listing sweeps; the next one, of another program, shows what is left.
  one("list_builds", R"({"project":"Demo"})");
  // A second session's listing: anything the first listing's sweep removed would be missing here.
  std::string listed = one("list_builds", R"({"project":"Demo"})");
  // Each item is filed under its name plus " (2)".
  EXPECT_EQ(answers[0], "[\".pelk-copy-Notes1 (2)\"]");
  EXPECT_EQ(answers[1], "[\".pelk-copy-Moved1 (2)\"]");
  EXPECT_EQ(answers[2], "[\".pelk-copy-Dir001 (2)\"]");
  EXPECT_NE(answers[3].find("\"status\":\"manual\""), std::string::npos) << answers[3];
  for (const char* file : {"files/.pelk-copy-Notes1 (2)", "files/.pelk-copy-Moved1 (2)",
                             "files/.pelk-copy-Dir001 (2)/inner.txt", "files/.pelk-copy-Drop01 (2)"})
    EXPECT_NE(listed.find(std::string("\"rel\":\"") + file + "\""), std::string::npos) << file << " in " << listed;
  EXPECT_EQ(read_file(p / "1.0.0/files/.pelk-copy-Notes1 (2)"), "copied");
  EXPECT_EQ(read_file(p / "1.0.0/files/.pelk-copy-Moved1 (2)"), "moved");
  EXPECT_EQ(read_file(p / "1.0.0/files/.pelk-copy-Dir001 (2)/inner.txt"), "inner");
  // The drop made a new build, 1.0.1, since 1.0.0 exists.
  EXPECT_EQ(read_file(p / "1.0.1/files/.pelk-copy-Drop01 (2)"), "dropped");
  EXPECT_FALSE(std::filesystem::exists(p / "0.9.0/files/.pelk-copy-Moved1"));
}

// A listing sweeps cut-off copies only in the build's own folders: a kind folder, or a whole
// build folder, that is a link to a folder elsewhere keeps what it holds there.
TEST_F(LibraryCommands, AListingSweepsNoFolderALinkLeadsTo) {
  auto p = root() / "Demo";
  auto outside = sandbox.home() / "elsewhere";
  // Two leftovers outside the library, reached only through links.
  write_file(outside / "files/.pelk-copy-Ab12Cd", "not the library's");
  write_file(outside / "build/output/.pelk-copy-Cd34Ef", "not the library's either");
  // A real leftover in the build's own output folder, which the listing sweeps.
  write_file(p / "1.0.0/output/.pelk-copy-Ef56Gh", "cut off");
  // The files folder of 1.0.0 and the whole of build 2.0.0 are links to folders outside.
  std::filesystem::create_directory_symlink(outside / "files", p / "1.0.0/files");
  std::filesystem::create_directory_symlink(outside / "build", p / "2.0.0");
  std::string listed = one("list_builds", R"({"project":"Demo"})");
  // No .pelk-copy- name appears in the listing: not the swept one, and not the two behind links.
  EXPECT_EQ(listed.find(".pelk-copy-"), std::string::npos) << listed;
  EXPECT_NE(listed.find("\"id\":\"2.0.0\""), std::string::npos) << listed;
  EXPECT_FALSE(std::filesystem::exists(p / "1.0.0/output/.pelk-copy-Ef56Gh"));
  EXPECT_EQ(read_file(outside / "files/.pelk-copy-Ab12Cd"), "not the library's");
  EXPECT_EQ(read_file(outside / "build/output/.pelk-copy-Cd34Ef"), "not the library's either");
}

TEST_F(LibraryCommands, SetupInfoOffersTheDefaultAndAPreviousLibrary) {
  std::string expected_default = json::quoted(root().string());
  // With no SundriftBuilder in documents there is no previous library.
  EXPECT_EQ(one("get_setup_info"), "{\"defaultLibrary\":" + expected_default + ",\"previousLibrary\":null}");
  // A plain file of that name does not count; only a folder is offered.
  write_file(sandbox.documents() / "SundriftBuilder", "a file");
  EXPECT_EQ(one("get_setup_info"), "{\"defaultLibrary\":" + expected_default + ",\"previousLibrary\":null}");
  std::filesystem::remove(sandbox.documents() / "SundriftBuilder");
  std::filesystem::create_directories(sandbox.documents() / "SundriftBuilder");
  EXPECT_EQ(one("get_setup_info"), "{\"defaultLibrary\":" + expected_default + ",\"previousLibrary\":" +
                                       json::quoted((sandbox.documents() / "SundriftBuilder").string()) + "}");
}

TEST_F(LibraryCommands, AndroidOptionsAreReadDefaultedAndSaved) {
  auto p = root() / "App";
  std::filesystem::create_directories(p);
  // What is answered when the project has no options file.
  const std::string defaults =
      "{\"buildApk\":true,\"buildAab\":true,\"submit\":false,\"track\":\"internal\",\"releaseStatus\":\"draft\",\"lastSubmittedCode\":0}";
  // "none " is trimmed in the error. Turning off both APK and AAB is refused. Fields left out of
  // the options keep their defaults. The given lastSubmittedCode of 99 is not taken: the answer
  // and the saved file both keep 0.
  auto answers = run({
      {"get_android_options", R"({"project":"App"})"},
      {"get_android_options", R"({"project":"none "})"},
      {"set_android_options", R"({"project":"App","options":{"buildApk":false,"buildAab":false}})"},
      {"set_android_options", R"({"project":"App","options":{"buildApk":false,"track":"nightly","lastSubmittedCode":99}})"},
      {"set_android_options", R"({"project":"App","options":{"lastSubmittedCode":-5}})"},
      {"set_android_options", R"({"project":"App","options":{"submit":true,"submit":false}})"},
      {"set_android_options", R"({"project":"App","options":null})"},
      {"set_android_options", R"({"options":{}})"},
  });
  EXPECT_EQ(answers[0], defaults);
  EXPECT_EQ(answers[1], "error: Project 'none' not found");
  EXPECT_EQ(answers[2], "error: Switch at least one of APK and AAB on");
  EXPECT_EQ(answers[3],
            "{\"buildApk\":false,\"buildAab\":true,\"submit\":false,\"track\":\"internal\",\"releaseStatus\":\"draft\",\"lastSubmittedCode\":0}");
  // Decoding is strict: a negative count, a repeated key and null options are each refused.
  EXPECT_EQ(answers[4], "error: invalid args `options` for command `set_android_options`: invalid value: integer `-5`, expected u64");
  EXPECT_EQ(answers[5], "error: invalid args `options` for command `set_android_options`: duplicate field `submit`");
  EXPECT_EQ(answers[6], "error: invalid args `options` for command `set_android_options`: invalid type: null, expected struct AndroidOpts");
  EXPECT_EQ(answers[7], "error: invalid args `project` for command `set_android_options`: command set_android_options missing required key project");
  // The saved file is pretty-printed with two-space indentation in a fixed field order.
  EXPECT_EQ(read_file(p / "android-options.json"),
            "{\n  \"buildApk\": false,\n  \"buildAab\": true,\n  \"submit\": false,\n  \"track\": \"nightly\",\n"
            "  \"releaseStatus\": \"draft\",\n  \"lastSubmittedCode\": 0\n}");

  // Two byte-order marks, an unknown key "x" and stored values. The stored 7 reaching the answer
  // below shows the file was read despite them.
  write_file(p / "android-options.json", "\xEF\xBB\xBF\xEF\xBB\xBF{\"track\":\"Alpha\",\"releaseStatus\":\"halted\",\"lastSubmittedCode\":7,\"x\":[1]}");
  // Options may also come as an array in field order. Its 99 in the lastSubmittedCode place is not
  // taken; the stored 7 is.
  answers = run({{"set_android_options", R"({"project":"App","options":[true,false,true,"beta","inProgress",99]})"}});
  EXPECT_EQ(answers[0],
            "{\"buildApk\":true,\"buildAab\":false,\"submit\":true,\"track\":\"beta\",\"releaseStatus\":\"inProgress\",\"lastSubmittedCode\":7}");
  // Each of these stored files reads as the full defaults. They hold a fraction or exponent, a
  // wrong type, a repeated key, trailing text, no text, or seven array items for six fields.
  for (const char* bad : {"{\"lastSubmittedCode\":1.0}", "{\"lastSubmittedCode\":1e3}", "{\"submit\":\"yes\"}",
                          "{\"buildApk\":true,\"buildApk\":true}", "{} x", "", "[1,2,3,4,5,6,7]"}) {
    write_file(p / "android-options.json", bad);
    EXPECT_EQ(one("get_android_options", R"({"project":"App"})"), defaults) << bad;
  }
  // A one-item array sets buildApk and leaves the rest at their defaults.
  write_file(p / "android-options.json", "[false]");
  EXPECT_EQ(one("get_android_options", R"({"project":"App"})"),
            "{\"buildApk\":false,\"buildAab\":true,\"submit\":false,\"track\":\"internal\",\"releaseStatus\":\"draft\",\"lastSubmittedCode\":0}");
}

}  // namespace
}  // namespace pelk

namespace pelk {
namespace {

// The running build, set in the slot as a drop sets it.
class WhileABuildRuns : public ::testing::Test {
 protected:
  WhileABuildRuns() {
    // The library is a temporary folder set through the settings, and commands are called directly
    // on the App rather than through a harness session.
    Settings s = default_settings();
    s.libraryRoot = lib.path().string();
    app.state.replace_settings(s);
    // MyApp/1.0.0 and Other/1.0.0 carry a "building" record; MyApp/1.0.1 has none.
    for (const char* b : {"MyApp/1.0.0", "MyApp/1.0.1", "Other/1.0.0"}) std::filesystem::create_directories(lib / b);
    for (const char* b : {"MyApp/1.0.0", "Other/1.0.0"})
      testing::write_file(lib / b / "meta.json", R"({"status":"building"})");
    // active is guarded by active_mutex, so it is set while holding the lock.
    std::lock_guard lock(app.state.active_mutex);
    // Only MyApp 1.0.0 is running; Other 1.0.0 merely shares its number.
    app.state.active = ActiveBuild{"MyApp", "1.0.0"};
  }
  // lib is declared before app, so app is destroyed first, while the library folder still exists.
  testing::TempDir lib;
  App app;
};

TEST_F(WhileABuildRuns, ItsProjectAndBuildAreKeptAndOthersAreNot) {
  const std::string running = "A build of this project is running. Wait for it to finish or cancel it first.";
  EXPECT_EQ(rename_project(app, "MyApp", "New").error(), running);
  EXPECT_EQ(delete_project(app, "MyApp").error(), running);
  // The running build has its own message. 1.0.1 of the same project can still be deleted and a
  // manual build added.
  EXPECT_EQ(delete_build(app, "MyApp", "1.0.0").error(), "That build is running. Cancel it first.");
  EXPECT_TRUE(delete_build(app, "MyApp", "1.0.1").ok());
  EXPECT_TRUE(create_manual_build(app, "MyApp").ok());

  auto mine = json::parse(list_builds(app, "MyApp").value());
  ASSERT_TRUE(mine.ok());
  // Builds list newest first, so the last entry is 1.0.0. Its "building" record is neither settled
  // nor rewritten.
  EXPECT_EQ(mine->as_array().back().find("meta")->find("status")->as_string(), "building");
  EXPECT_EQ(testing::read_file(lib / "MyApp/1.0.0/meta.json"), R"({"status":"building"})");
  // The same number in another project is no running build.
  auto other = json::parse(list_builds(app, "Other").value());
  // Other's 1.0.0 has no running build behind it, so it is settled as interrupted.
  EXPECT_EQ(other->as_array()[0].find("meta")->find("status")->as_string(), "interrupted");

  auto renamed = rename_project(app, "Other", "Third");
  ASSERT_TRUE(renamed.ok()) << renamed.error();
  // The rename carries Other's single build over, giving buildCount 1.
  EXPECT_EQ(renamed->buildCount, 1u);
  EXPECT_TRUE(delete_project(app, "Third").ok());
}

// A listing removes the working folder of each build it settles as "interrupted", whatever
// spelling reached the project, and never follows a link out of it; the running build's
// folder and those of builds that ended stay. Folders are moved aside at once and removed in
// the background.
TEST_F(WhileABuildRuns, SettledBuildsLoseTheirWorkingFolders) {
  namespace fs = std::filesystem;
  // A folder outside the library, reached by links inside a working folder; it must survive.
  testing::TempDir outside;
  testing::write_file(outside / "keep.txt", "kept");
  // Working folders sit at <project>/.work/<build id>.
  for (const char* w : {"MyApp/.work/1.0.0/app", "MyApp/.work/1.0.1/app", "Other/.work/1.0.0/app/node_modules"})
    fs::create_directories(lib / w);
  // A link to a folder and a link to a file, both inside the working folder that will be removed.
  fs::create_symlink(outside.path(), lib / "Other/.work/1.0.0/app/node_modules/linked");
  fs::create_symlink(outside / "keep.txt", lib / "Other/.work/1.0.0/app/file-link");
  {
    std::lock_guard lock(app.state.active_mutex);
    // project_dir ties the running build to a folder, whatever spelling a request uses.
    app.state.active->project_dir = lib / "MyApp";  // as the drop resolved it
  }

  // "myapp" reaches MyApp. 1.0.0 is running and 1.0.1 has no record, so neither working folder
  // goes.
  auto mine = list_builds(app, "myapp");
  ASSERT_TRUE(mine.ok()) << mine.error();
  EXPECT_TRUE(fs::exists(lib / "MyApp/.work/1.0.0/app"));
  EXPECT_TRUE(fs::exists(lib / "MyApp/.work/1.0.1/app"));
  // "OTHER " reaches Other, and its 1.0.0 is settled.
  ASSERT_TRUE(list_builds(app, "OTHER ").ok());
  EXPECT_NE(testing::read_file(lib / "Other/1.0.0/meta.json").find("\"status\": \"interrupted\""),
            std::string::npos);
  // Right after the listing the working folder is gone from its place; symlink_status would also
  // catch a link left there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(lib / "Other/.work/1.0.0")));
  // Waits for the background removal before checking that nothing remains.
  app.tasks.wait_idle();
  EXPECT_TRUE(fs::is_empty(lib / "Other/.work"));
  std::vector<std::string> mine_left;
  for (const auto& e : fs::directory_iterator(lib / "MyApp/.work")) mine_left.push_back(e.path().filename().string());
  std::sort(mine_left.begin(), mine_left.end());
  EXPECT_EQ(mine_left, (std::vector<std::string>{"1.0.0", "1.0.1"}));
  // Removing the working folder followed neither link.
  EXPECT_EQ(testing::read_file(outside / "keep.txt"), "kept");
}

// The working folder stays when kept by the setting, or in use by a build of another process
// on the same library (which holds the build folder's lock, so its record stays "building"
// too); one already gone is no error.
TEST_F(WhileABuildRuns, WorkingFoldersThatStayWhenTheirBuildIsSettled) {
  namespace fs = std::filesystem;
  const fs::path work = lib / "Other/.work/1.0.0";
  struct Case {
    const char* what;
    // keep_work sets keepWork. locked takes the build folder's lock as another process would.
    // present says whether the working folder exists before the listing.
    bool keep_work, locked, present;
  } cases[] = {{"kept by the setting", true, false, true},
               {"another process builds it", false, true, true},
               {"already gone", false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Settings are copied, changed and put back, so each case builds on the app's current
    // settings.
    Settings s = app.state.settings_copy();
    s.keepWork = c.keep_work;
    app.state.replace_settings(s);
    // Each case starts from a "building" record and a freshly made working folder, or none.
    testing::write_file(lib / "Other/1.0.0/meta.json", R"({"status":"building"})");
    fs::remove_all(work);
    if (c.present) fs::create_directories(work / "app");
    // An empty FolderLock holds nothing; assigning from take() keeps the lock until this iteration
    // ends.
    FolderLock other_process;
    if (c.locked) other_process = FolderLock::take(lib / "Other/1.0.0", false);

    auto listed = list_builds(app, "Other");
    ASSERT_TRUE(listed.ok()) << listed.error();
    // A locked build stays "building"; otherwise it is settled.
    EXPECT_NE(listed->find(c.locked ? R"("status":"building")" : R"("status":"interrupted")"), std::string::npos);
    // The working folder is as it was: still there where it existed, and its absence caused no
    // error.
    EXPECT_EQ(fs::exists(work / "app"), c.present);
  }
}

// The slot as a drop for "myapp" fills it when the folder is spelled MyApp: every spelling
// that reaches that folder is the running build's project.
TEST_F(WhileABuildRuns, EverySpellingOfItsFolderIsGuarded) {
  {
    std::lock_guard lock(app.state.active_mutex);
    // The slot names the project "myapp", but its folder is MyApp.
    app.state.active->project = "myapp";
    app.state.active->project_dir = lib / "MyApp";
  }
  const std::string running = "A build of this project is running. Wait for it to finish or cancel it first.";
  // Each spelling reaches MyApp: another case, trailing spaces or dots, or a leading space.
  for (std::string spelling : {"MyApp", "myapp", "MYAPP", "MyApp ", " myApp.", "MyApp. ."}) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(rename_project(app, spelling, "New").error(), running);
    EXPECT_EQ(delete_project(app, spelling).error(), running);
    EXPECT_EQ(delete_build(app, spelling, "1.0.0").error(), "That build is running. Cancel it first.");
    auto listed = list_builds(app, spelling);
    ASSERT_TRUE(listed.ok());
    // Through any spelling the running build lists as "building" and its record is not rewritten.
    EXPECT_NE(listed->find(R"("status":"building")"), std::string::npos);
    EXPECT_EQ(testing::read_file(lib / "MyApp/1.0.0/meta.json"), R"({"status":"building"})");
  }
  // Another build of the project and the same number elsewhere are not the running build.
  EXPECT_TRUE(delete_build(app, "MYAPP", "1.0.1").ok());
  // "other" reaches Other, whose 1.0.0 only shares the number, so it is deleted.
  EXPECT_TRUE(delete_build(app, "other", "1.0.0").ok());
  // The running build itself stays.
  EXPECT_TRUE(std::filesystem::exists(lib / "MyApp/1.0.0"));
}

}  // namespace
}  // namespace pelk
