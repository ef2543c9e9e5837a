// A record that is there but cannot be read (edited by hand, or on a disk that fails) is never
// written over: a command refuses and names it, and a writer with nobody to ask leaves it as
// it is. Only a record that is not there at all is made anew.
#include <gtest/gtest.h>

#include "android/android_options.h"
#include "library/build_record.h"
#include "support/test_support.h"
#include "util/json.h"

namespace pelk {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::read_file;
using testing::Sandbox;
using testing::write_file;

struct Unreadable {
  std::string what;
  std::string bytes;       // what the file holds
  bool read_fails;         // and reading it fails with EIO, as on a failing disk
  std::string reason;      // as the refusal gives it
};

// A record whose text member is key, after the members others (each followed by ", "), in
// each way it may be unreadable.
std::vector<Unreadable> unreadable_forms(const std::string& others, const std::string& key) {
  const std::string front = "{" + others + "\"" + key + "\": ";
  const std::string cut = front + "\"ke";
  return {
      {"a text saved as ANSI", front + "\"caf\xE9\"}", false, "not UTF-8 text"},
      {"a key given twice", front + "\"a\", \"" + key + "\": \"b\"}", false, "duplicate field `" + key + "`"},
      {"a file cut short", cut, false, "EOF while parsing a string at line 1 column " + std::to_string(cut.size())},
      {"a read error", front + "\"kept\"}", true, "Input/output error (os error 5)"},
  };
}

// The harness's environment, in which reading file fails with EIO.
std::vector<std::pair<std::string, std::string>> failing_reads(const fs::path& file) {
  return {{"LD_PRELOAD", PELK_UNREADABLE_FOLDER_SHIM},
          {"PELK_UNREADABLE_FOLDER", file.string()},
          {"PELK_UNREADABLE_FOLDER_ERROR", "5"}};
}

// The answer of one call in a session of its own: "error: ..." or the value as compact JSON.
std::string answer_of(const Sandbox& box, const std::string& cmd, const std::string& args,
                      const std::vector<std::pair<std::string, std::string>>& env = {}) {
  auto run = testing::run_harness(box, {call(1, cmd, args)}, testing::standin_path(), env);
  const json::Value& answer = run.answer(1);
  if (const json::Value* error = answer.find("error")) return "error: " + error->as_string();
  const json::Value* value = answer.find("value");
  return value ? json::write_compact(*value) : json::write_compact(answer);
}

std::string refusal(const std::string& what_was, const fs::path& file, const std::string& reason) {
  return "error: " + what_was + " not saved: " + file.string() + " cannot be read (" + reason +
         "), and saving would replace what it holds. Correct the file in a text editor (save it as UTF-8), or move "
         "it out of its folder, then try again.";
}

TEST(UnreadableRecords, ANoteNeverReplacesABuildRecordThatCannotBeRead) {
  // Beside the old note, what a hand edit leaves: the status, the time, the outputs.
  for (const auto& form :
       unreadable_forms("\"status\": \"success\", \"createdTs\": 1700000000, \"outputs\": [\"a.exe\"], ", "note")) {
    SCOPED_TRACE(form.what);
    Sandbox box;
    const fs::path meta = box.documents() / "Pelk Builder/Demo/1.0.0/meta.json";
    const std::string& bytes = form.bytes;
    write_file(meta, bytes);
    EXPECT_EQ(answer_of(box, "set_note", R"({"project":"Demo","id":"1.0.0","note":"new"})",
                        form.read_fails ? failing_reads(meta) : std::vector<std::pair<std::string, std::string>>{}),
              refusal("The note was", meta, form.reason));
    EXPECT_EQ(read_file(meta), bytes);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(meta.parent_path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"meta.json"}) << "nothing set aside, nothing left half written";
  }
}

TEST(UnreadableRecords, ABuildFolderWithoutARecordGetsOneWithTheNote) {
  Sandbox box;
  const fs::path build = box.documents() / "Pelk Builder/Demo/1.0.0";
  fs::create_directories(build);
  EXPECT_EQ(answer_of(box, "set_note", R"({"project":"Demo","id":"1.0.0","note":"new"})"), "null");
  auto meta = read_build_meta(build.parent_path(), "Demo", "1.0.0");
  EXPECT_EQ(meta.status, "manual");
  EXPECT_EQ(meta.note, "new");
}

TEST(UnreadableRecords, TheCompileCountNeverReplacesAProjectFileThatCannotBeRead) {
  testing::TempDir project;
  for (const auto& form : unreadable_forms("\"last_compiles\": 7, ", "start_build")) {
    if (form.read_fails) continue;  // the count is saved in this process: no shim reaches it
    SCOPED_TRACE(form.what);
    write_file(project / "project.json", form.bytes);
    save_last_compiles(project.path(), 42);
    EXPECT_EQ(read_file(project / "project.json"), form.bytes);
  }
  // A project file that reads keeps its first build number; one that is not there is made.
  write_file(project / "project.json", R"({"start_build": "2.0.0", "last_compiles": 7})");
  save_last_compiles(project.path(), 42);
  EXPECT_EQ(read_file(project / "project.json"), "{\n  \"start_build\": \"2.0.0\",\n  \"last_compiles\": 42\n}");
  fs::remove(project / "project.json");
  save_last_compiles(project.path(), 42);
  EXPECT_EQ(read_file(project / "project.json"), "{\n  \"start_build\": null,\n  \"last_compiles\": 42\n}");
}

TEST(UnreadableRecords, AndroidOptionsThatCannotBeReadAreNeverReplaced) {
  // Beside the track, a code sent before, which the dialog never showed.
  for (const auto& form : unreadable_forms("\"lastSubmittedCode\": 12, ", "track")) {
    SCOPED_TRACE(form.what);
    Sandbox box;
    const fs::path options = box.documents() / "Pelk Builder/App/android-options.json";
    const std::string& bytes = form.bytes;
    write_file(options, bytes);
    EXPECT_EQ(answer_of(box, "set_android_options", R"({"project":"App","options":{"buildApk":false}})",
                        form.read_fails ? failing_reads(options) : std::vector<std::pair<std::string, std::string>>{}),
              refusal("The Android options were", options, form.reason));
    EXPECT_EQ(read_file(options), bytes);
    if (form.read_fails) continue;
    // Nor does a Google Play submission's record of its code replace it.
    auto recorded = record_submitted_code(options.parent_path(), 13);
    EXPECT_EQ(recorded.ok() ? "" : recorded.error(),
              options.string() + " cannot be read (" + form.reason + "), so it was left as it is");
    EXPECT_EQ(read_file(options), bytes);
  }
}

TEST(UnreadableRecords, SettingsThatCannotBeReadAreNeverReplaced) {
  for (const auto& form : unreadable_forms("\"setupDone\": true, ", "expoToken")) {
    SCOPED_TRACE(form.what);
    Sandbox box;
    write_file(box.settings_file(), form.bytes);
    const fs::path library = box.dir / "lib";
    EXPECT_EQ(answer_of(box, "set_settings",
                        "{\"settings\": {\"setupDone\": true, \"libraryRoot\": " + json::quoted(library.string()) + "}}",
                        form.read_fails ? failing_reads(box.settings_file())
                                        : std::vector<std::pair<std::string, std::string>>{}),
              refusal("The settings were", box.settings_file(), form.reason));
    EXPECT_EQ(read_file(box.settings_file()), form.bytes);
    EXPECT_FALSE(fs::exists(library)) << "nothing else changes";
  }
}

}  // namespace
}  // namespace pelk
