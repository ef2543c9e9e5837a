// The settings commands and the command handler, driven through the headless harness as the
// page drives them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_support.h"

namespace pelk {
namespace {

using testing::call;
using testing::HarnessRun;
using testing::Sandbox;

// Fails the test without stopping it unless the answer has "ok" false; the whole answer goes into
// the failure message, and an answer without "error" gives an empty string so the comparison fails
// as well.
std::string error_of(const json::Value& answer) {
  EXPECT_FALSE(answer.find("ok")->as_bool()) << json::write_compact(answer);
  const json::Value* e = answer.find("error");
  return e ? e->as_string() : "";
}

// Fails the test without stopping it unless "ok" is true, then gives the "value" member, or a null
// value when it is missing.
const json::Value& value_of(const json::Value& answer) {
  EXPECT_TRUE(answer.find("ok")->as_bool()) << json::write_compact(answer);
  // A reference is returned, so a missing value needs a value that outlives the call: this
  // function-level static null serves every such case.
  static const json::Value none;
  const json::Value* v = answer.find("value");
  return v ? *v : none;
}

// A name must match a table entry exactly: a different case, a blank before or after, camel case
// or an empty name each gets the same "Command … not found" answer, and the harness still ends
// with 0.
TEST(HarnessCommands, NamesOutsideTheTableAreNotFound) {
  Sandbox box;
  const char* names[] = {"Get_settings", " get_settings", "get_settings ", "getSettings", "nope", ""};
  std::vector<std::string> lines;
  // Each call's id is its index in names, so answer(i) below finds the answer to names[i].
  for (int i = 0; i < 6; ++i) lines.push_back(call(i, names[i]));
  HarnessRun run = run_harness(box, lines);
  EXPECT_EQ(run.exit_code, 0);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(error_of(run.answer(i)), std::string("Command ") + names[i] + " not found");
}

// Arguments are checked as a whole before set_settings runs: a missing key, a wrong type, a
// duplicate key, a string or a null each gets an error naming `settings`, and no settings file is
// written.
TEST(HarnessCommands, ArgumentErrorsAreAnsweredBeforeTheCommandRuns) {
  Sandbox box;
  HarnessRun run = run_harness(box, {
      call(1, "set_settings"),
      call(2, "set_settings", R"({"settings": {"reuseCache": "x"}})"),
      call(3, "set_settings", R"({"settings": {"setupDone": true, "setupDone": true}})"),
      call(4, "set_settings", R"({"settings": "text"})"),
      call(5, "set_settings", R"({"settings": null})"),
      R"({"id": 6, "cmd": "set_settings"})",
  });
  EXPECT_EQ(error_of(run.answer(1)),
            "invalid args `settings` for command `set_settings`: command set_settings missing required key settings");
  EXPECT_EQ(error_of(run.answer(2)),
            "invalid args `settings` for command `set_settings`: invalid type: string \"x\", expected a boolean");
  EXPECT_EQ(error_of(run.answer(3)), "invalid args `settings` for command `set_settings`: duplicate field `setupDone`");
  EXPECT_EQ(error_of(run.answer(4)),
            "invalid args `settings` for command `set_settings`: invalid type: string \"text\", expected struct Settings");
  EXPECT_EQ(error_of(run.answer(5)),
            "invalid args `settings` for command `set_settings`: invalid type: null, expected struct Settings");
  // Call 6 carries no "args" at all; the harness puts an empty object in its place, so it gets the
  // same error as call 1.
  EXPECT_EQ(error_of(run.answer(6)),
            "invalid args `settings` for command `set_settings`: command set_settings missing required key settings");
  // Nothing was written.
  EXPECT_FALSE(std::filesystem::exists(box.settings_file()));
}

// An unknown argument is ignored, and the answer holds every setting with its default, with
// libraryRoot resolved to "Pelk Builder" in the documents folder.
TEST(HarnessSettings, GetAnswersTheResolvedDefaultLibrary) {
  Sandbox box;
  HarnessRun run = run_harness(box, {call(1, "get_settings", R"({"unused": 1})")});
  const json::Value& v = value_of(run.answer(1));
  auto library = box.documents() / "Pelk Builder";
  EXPECT_EQ(json::write_compact(v),
            "{\"libraryRoot\":" + json::quoted(library.string()) +
                ",\"reuseCache\":true,\"keepWork\":false,\"setupDone\":false,\"piCountry\":\"GB\",\"piArch\":"
                "\"armhf\",\"wslDistro\":\"Ubuntu-24.04\",\"expoMode\":\"cloud\",\"expoToken\":\"\"}");
  // Reading the settings creates the library folder, but neither the settings file nor the
  // library's marker.
  EXPECT_TRUE(std::filesystem::is_directory(library));
  // No settings file and no marker until set-up is done.
  EXPECT_FALSE(std::filesystem::exists(box.settings_file()));
  EXPECT_FALSE(std::filesystem::exists(library / ".pelk-builder-library"));
}

// A settings file is read only if it is wholly valid, else every default is used (setupDone
// false). A byte-order mark, a duplicate key, trailing text, a tenth array element, a wrong type
// or bytes that are not UTF-8 each count as invalid. An unknown object key is ignored. An array is
// read by position, so the fourth element of [null, true, false, true] gives setupDone true.
TEST(HarnessSettings, FileReadingRulesAtStart) {
  struct Case {
    std::string file;
    bool setup_done;
  } cases[] = {
      {"{}", false},
      {"[]", false},
      {"{\"setupDone\": true, \"other\": 1}", true},
      {"[null, true, false, true]", true},
      {"\xEF\xBB\xBF{\"setupDone\": true}", false},
      {"{\"setupDone\": true, \"setupDone\": true}", false},
      {"{\"setupDone\": true} trailing", false},
      {"[null,true,false,true,\"GB\",\"armhf\",\"Ubuntu-24.04\",\"cloud\",\"\",\"tenth\"]", false},
      {"{\"setupDone\": true, \"reuseCache\": \"no\"}", false},
      {"{\"setupDone\": true, \"piCountry\": \"\xFF\"}", false},  // not UTF-8
  };
  // A fresh sandbox for each case, so no file or folder from one case reaches the next.
  for (const auto& c : cases) {
    Sandbox box;
    testing::write_file(box.settings_file(), c.file);
    HarnessRun run = run_harness(box, {call(1, "get_settings")});
    const json::Value& v = value_of(run.answer(1));
    // A fatal check here, so a missing key ends the case before the null pointer is dereferenced.
    ASSERT_NE(v.find("setupDone"), nullptr) << c.file;
    EXPECT_EQ(v.find("setupDone")->as_bool(), c.setup_done) << c.file;
    // The file is left untouched.
    EXPECT_EQ(testing::read_file(box.settings_file()), c.file);
  }
}

// Only set_settings replaces the file, so a crash's temporary file goes when the next start
// finds it, not at a save that may never come; the file itself is read as usual.
TEST(HarnessSettings, LeftoverOfACutShortSaveIsRemovedAtStart) {
  // The settings file is valid, and a truncated file beside it is named like a save's temporary
  // file.
  Sandbox box;
  testing::write_file(box.settings_file(), R"({"setupDone": true})");
  // The name has the settings file's own name and its temporary suffix, so start-up treats it as a
  // leftover save and removes it.
  auto leftover = box.settings_file().parent_path() / "settings.json.tmp-2147483647-0";
  testing::write_file(leftover, R"({"setupDo)");
  HarnessRun run = run_harness(box, {call(1, "get_settings")});
  EXPECT_TRUE(value_of(run.answer(1)).find("setupDone")->as_bool());
  EXPECT_FALSE(std::filesystem::exists(leftover));
}

// A save writes every setting in a fixed key order, each on its own line indented by two spaces,
// with the quotes inside the token escaped. It makes the file readable and writable by the owner
// only, writes the marker into the chosen library, and records the library's path in the app's
// config folder.
TEST(HarnessSettings, SetWritesTheExactFileOwnerOnlyAndMarksTheLibrary) {
  Sandbox box;
  auto root = box.dir / "My Library";
  std::string settings = R"({"libraryRoot": )" + json::quoted(root.string()) +
                         R"(, "setupDone": true, "expoToken": "secret \"token\"", "piArch": "arm64"})";
  HarnessRun run = run_harness(box, {call(1, "set_settings", "{\"settings\": " + settings + "}")});
  const json::Value& v = value_of(run.answer(1));
  EXPECT_EQ(v.find("libraryRoot")->as_string(), root.string());
  EXPECT_EQ(v.find("reuseCache")->as_bool(), true);  // keys left out are reset to defaults
  EXPECT_EQ(testing::read_file(box.settings_file()),
            "{\n"
            "  \"libraryRoot\": " + json::quoted(root.string()) + ",\n"
            "  \"reuseCache\": true,\n"
            "  \"keepWork\": false,\n"
            "  \"setupDone\": true,\n"
            "  \"piCountry\": \"GB\",\n"
            "  \"piArch\": \"arm64\",\n"
            "  \"wslDistro\": \"Ubuntu-24.04\",\n"
            "  \"expoMode\": \"cloud\",\n"
            "  \"expoToken\": \"secret \\\"token\\\"\"\n"
            "}");
  struct stat st;
  ASSERT_EQ(::stat(box.settings_file().c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits, dropping the file-type bits of st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(testing::read_file(root / ".pelk-builder-library"), "Pelk Builder library. Do not delete this file.\n");
  // library-path.txt holds the bare path, with no line end.
  EXPECT_EQ(testing::read_file(box.app_config() / "library-path.txt"), root.string());

  // The next start reads the file back.
  HarnessRun again = run_harness(box, {call(1, "get_settings")});
  EXPECT_EQ(value_of(again.answer(1)).find("piArch")->as_string(), "arm64");
}

// A libraryRoot of blanks only is answered as the default library but written to the file
// unchanged, and no folder of that name is made.
TEST(HarnessSettings, BlankLibraryRootMeansTheDefaultAndIsStoredAsGiven) {
  Sandbox box;
  HarnessRun run = run_harness(box, {call(1, "set_settings", R"({"settings": {"libraryRoot": "   "}})")});
  EXPECT_EQ(value_of(run.answer(1)).find("libraryRoot")->as_string(), (box.documents() / "Pelk Builder").string());
  EXPECT_NE(testing::read_file(box.settings_file()).find("\"libraryRoot\": \"   \""), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(box.dir / "   "));
}

// A root that is not blank is never trimmed: the leading blank and the blank after "lib" stay in
// the answer.
TEST(HarnessSettings, LibraryRootWithBlanksAroundIsUsedExactly) {
  Sandbox box;
  std::string root = " " + (box.dir / "lib ").string();
  HarnessRun run = run_harness(box, {call(1, "set_settings", "{\"settings\": {\"libraryRoot\": " + json::quoted(root) + "}}")});
  EXPECT_EQ(value_of(run.answer(1)).find("libraryRoot")->as_string(), root);
}

// A folder cannot be made inside a regular file (ENOTDIR, os error 20), so the save is refused as
// a whole: no settings file is written, and the next get still gives the default library.
TEST(HarnessSettings, FolderThatCannotBeMadeChangesNothing) {
  Sandbox box;
  testing::write_file(box.dir / "a-file", "x");
  std::string root = (box.dir / "a-file" / "library").string();
  HarnessRun run = run_harness(box, {call(1, "set_settings", "{\"settings\": {\"libraryRoot\": " + json::quoted(root) + "}}"),
                                     call(2, "get_settings")});
  EXPECT_EQ(error_of(run.answer(1)), "Cannot use that folder: Not a directory (os error 20)");
  EXPECT_FALSE(std::filesystem::exists(box.settings_file()));
  EXPECT_EQ(value_of(run.answer(2)).find("libraryRoot")->as_string(), (box.documents() / "Pelk Builder").string());
}

// The stored root lies inside a regular file, so the library cannot be made.
TEST(HarnessSettings, StoredLibraryThatCannotBeUsedIsReported) {
  Sandbox box;
  testing::write_file(box.dir / "a-file", "x");
  auto root = box.dir / "a-file" / "library";
  testing::write_file(box.settings_file(), "{\"setupDone\": true, \"libraryRoot\": " + json::quoted(root.string()) + "}");
  HarnessRun run = run_harness(box, {call(1, "get_settings")});
  // Start-up went on without the library; the command names it.
  EXPECT_EQ(error_of(run.answer(1)),
            "Cannot use library folder " + root.string() + ": Not a directory (os error 20)");
}

// With no build, both commands answer null, and neither makes the default library.
TEST(HarnessSettings, FirstStartCreatesNoLibrary) {
  Sandbox box;
  HarnessRun run = run_harness(box, {call(1, "active_build"), call(2, "cancel_build")});
  EXPECT_TRUE(value_of(run.answer(1)).is_null());
  EXPECT_TRUE(value_of(run.answer(2)).is_null());
  EXPECT_FALSE(std::filesystem::exists(box.documents() / "Pelk Builder"));
}

// An empty input ends the harness straight after start-up, so the marker shows that a start with
// setupDone true marks the default library by itself.
TEST(HarnessSettings, SetUpDoneAtStartMarksTheLibrary) {
  Sandbox box;
  testing::write_file(box.settings_file(), "{\"setupDone\": true}");
  HarnessRun run = run_harness(box, {});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(std::filesystem::exists(box.documents() / "Pelk Builder" / ".pelk-builder-library"));
}

// A line that is not JSON has no id, so its answer is found by position; the line without "cmd" is
// answered under id 7; call 8 shows the session goes on after both.
TEST(HarnessInput, BadLinesAreAnsweredAndTheSessionGoesOn) {
  Sandbox box;
  HarnessRun run = run_harness(box, {"not json", R"({"id": 7})", call(8, "active_build")});
  ASSERT_EQ(run.answers.size(), 3u);
  // The reader's own message, with its line and column, follows "Bad request: ".
  EXPECT_EQ(error_of(run.answers[0]), "Bad request: expected ident at line 1 column 2");
  EXPECT_EQ(error_of(run.answer(7)), "Bad request: `cmd` must be a string");
  EXPECT_TRUE(value_of(run.answer(8)).is_null());
}

// JSON.stringify writes a lone UTF-16 surrogate as \ud800, which the reader refuses: such a
// call is still answered, under its id when the members in front of the fault name it.
TEST(HarnessInput, UnreadableCallsAreAnsweredUnderTheirId) {
  Sandbox box;
  HarnessRun run = run_harness(box, {
      R"({"id": 1, "cmd": "create_project", "args": {"name": "a\ud800", "startBuild": null}})",
      R"({"cmd": "create_project", "id": "two", "args": {"name": "\udc00"}})",
      "{\"id\": 3, \"cmd\": \"create_project\", \"args\": {\"name\": \"caf\xE9\"}}",
      R"({"id": "\ud800", "cmd": "active_build"})",
      R"({"cmd": "x\ud800", "id": 5})",
      call(6, "list_projects"),
  });
  ASSERT_EQ(run.answers.size(), 6u);
  EXPECT_EQ(error_of(run.answer(1)), "Bad request: unexpected end of hex escape at line 1 column 61");
  // The whole line is compared, to show that a string id is echoed unchanged.
  EXPECT_EQ(json::write_compact(run.answers[1]),
            R"({"id":"two","ok":false,"error":"Bad request: lone leading surrogate in hex escape at line 1 column 63"})");
  EXPECT_EQ(error_of(run.answer(3)), "Bad request: invalid unicode code point at line 1 column 57");
  // The id itself cannot be read, or stands behind the fault: nobody to name.
  for (std::size_t i : {3u, 4u}) EXPECT_TRUE(run.answers[i].find("id")->is_null()) << i;
  // No refused create_project made a project, so the list that follows is empty.
  EXPECT_TRUE(value_of(run.answer(6)).as_array().empty());
}

}  // namespace
}  // namespace pelk
