// The Windows behaviour of opening and of the clipboard: command lines, the raw Explorer
// argument, Notepad, and the PowerShell clipboard scripts run against stand-in programs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/windows/clipboard_scripts.h"
#include "platform/windows/command_line.h"
#include "platform/windows/explorer.h"
#include "platform/windows/user_files.h"
#include "support/test_support.h"
#include "util/json.h"

namespace pelk {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using Vars = std::vector<std::pair<std::string, std::string>>;
using testing::read_file;

TEST(WindowsCommandLine, QuotesByTheUsualRules) {
  EXPECT_EQ(windows::command_line({"notepad.exe", "C:\\Users\\Ann Lee\\AppData\\Local\\Temp\\pelk-builder-logs\\x.txt"}),
            "\"notepad.exe\" \"C:\\Users\\Ann Lee\\AppData\\Local\\Temp\\pelk-builder-logs\\x.txt\"");
  EXPECT_EQ(windows::command_line({"notepad.exe", "C:\\Temp\\x.txt"}), "\"notepad.exe\" C:\\Temp\\x.txt");
  EXPECT_EQ(windows::command_line({"p", "", "a\"b", "c d\\", "e\\\\\"f"}), "\"p\" \"\" a\\\"b \"c d\\\\\" e\\\\\\\\\\\"f");
  EXPECT_EQ(windows::command_line(windows::powershell_arguments("C:\\Temp\\pelkb-clip-4242-0.ps1")),
            "\"powershell.exe\" -NoProfile -STA -ExecutionPolicy Bypass -File C:\\Temp\\pelkb-clip-4242-0.ps1");
}

TEST(WindowsExplorer, TheArgumentIsAppendedRaw) {
  EXPECT_EQ(windows::explorer_argument("C:\\Lib\\Demo\\1.0.3\\output\\setup.exe", true),
            "/select,\"C:\\Lib\\Demo\\1.0.3\\output\\setup.exe\"");
  EXPECT_EQ(windows::explorer_command_line(windows::explorer_argument("C:\\Lib\\My Demo", false)),
            "\"explorer.exe\" \"C:\\Lib\\My Demo\"");
  EXPECT_EQ(windows::explorer_command_line(windows::explorer_argument("C:\\Lib\\a b\\setup.exe", true)),
            "\"explorer.exe\" /select,\"C:\\Lib\\a b\\setup.exe\"");
  EXPECT_EQ(windows::notepad_command_line("C:\\Temp\\pelk-builder-logs\\build-log.txt"),
            "\"notepad.exe\" C:\\Temp\\pelk-builder-logs\\build-log.txt");
}

class WindowsStandIns : public ::testing::Test {
 protected:
  WindowsStandIns()
      : env(Vars{{"STANDIN_DIR", record.path().string()},
             {"TMPDIR", temp.path().string()},
             {"PATH", std::string(PELK_STANDINS_DIR)}}) {}
  std::string log() const { return read_file(record / "log"); }
  std::string wait_for_log(const std::string& text) {
    for (int i = 0; i < 200 && log().find(text) == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return log();
  }
  std::string script_name(std::uint32_t n) const {
    return windows::clipboard_script_name(static_cast<unsigned long>(::getpid()), n);
  }
  TempDir record, temp;
  ScopedEnv env;
};

TEST_F(WindowsStandIns, ExplorerAndNotepadStartWithTheirArguments) {
  ASSERT_TRUE(windows::show_file_in_folder("/lib/Demo/1.0.3/output/setup.exe").ok());
  EXPECT_NE(wait_for_log("explorer.exe\t/select,\"/lib/Demo/1.0.3/output/setup.exe\"\n").find("/select,"), std::string::npos);
  ASSERT_TRUE(windows::open_location("/lib/My Demo").ok());
  wait_for_log("explorer.exe\t\"/lib/My Demo\"\n");
  ASSERT_TRUE(windows::open_address("https://example.invalid/download").ok());
  wait_for_log("explorer.exe\t\"https://example.invalid/download\"\n");
  ASSERT_TRUE(windows::open_text_file("/tmp/pelk-builder-logs/a b.txt").ok());
  std::string all = wait_for_log("notepad.exe\t/tmp/pelk-builder-logs/a b.txt\n");
  EXPECT_NE(all.find("explorer.exe\t\"/lib/My Demo\"\n"), std::string::npos) << all;
  EXPECT_NE(all.find("explorer.exe\t\"https://example.invalid/download\"\n"), std::string::npos) << all;
  EXPECT_NE(all.find("notepad.exe\t/tmp/pelk-builder-logs/a b.txt\n"), std::string::npos) << all;
}

TEST_F(WindowsStandIns, TextFilesGoToTheTemporaryFoldersLogFolder) {
  auto first = windows::write_user_file("x.txt", write_bytes("long text"));
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value(), temp / "pelk-builder-logs/x.txt");
  auto second = windows::write_user_file("x.txt", write_bytes("s"));
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(read_file(second.value()), "s");
}

TEST_F(WindowsStandIns, MissingProgramsAreTheSystemError) {
  ScopedEnv empty_path(Vars{{"PATH", temp.path().string()}});
  EXPECT_EQ(windows::start_explorer("\"x\"").error(), "No such file or directory (os error 2)");
  auto run = windows::run_clipboard_script(windows::set_text_script, {{"PB_TEXT", "x"}});
  EXPECT_EQ(run.error(), "Could not start PowerShell: No such file or directory (os error 2)");
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));  // the script is gone all the same
}

TEST_F(WindowsStandIns, ScriptsCarryNoDataAndRunFromNumberedFiles) {
  EXPECT_EQ(windows::copy_files_script.size(), 525u);
  EXPECT_EQ(windows::read_clipboard_script.size(), 591u);
  EXPECT_EQ(windows::set_text_script.size(), 101u);
  EXPECT_EQ(windows::clipboard_script_name(4242, 0), "pelkb-clip-4242-0.ps1");
  EXPECT_EQ(windows::clipboard_script_name(4242, 1), "pelkb-clip-4242-1.ps1");

  windows::PowerShellClipboard clipboard;
  std::vector<std::string> paths = {"/lib/\xC3\x84rger/1.0.0/output/a \"b\".exe", "/lib/x", "/lib/x"};
  ASSERT_TRUE(clipboard.set_files(paths, true).ok());
  // The run's number comes from a counter shared by every run: find the script this run used.
  std::string line = log();
  auto file_pos = line.find("-File\t");
  ASSERT_NE(file_pos, std::string::npos);
  std::string script_path = line.substr(file_pos + 6, line.find('\n', file_pos) - file_pos - 6);
  std::string name = std::filesystem::path(script_path).filename();
  EXPECT_EQ(line, "powershell.exe\t-NoProfile\t-STA\t-ExecutionPolicy\tBypass\t-File\t" + (temp.path() / name).string() + "\n");
  EXPECT_EQ(name.rfind("pelkb-clip-" + std::to_string(::getpid()) + "-", 0), 0u);
  EXPECT_EQ(read_file(record / name), std::string(windows::copy_files_script));
  EXPECT_EQ(read_file(record / (name + ".PB_PATHS")),
            "[\"/lib/\xC3\x84rger/1.0.0/output/a \\\"b\\\".exe\",\"/lib/x\",\"/lib/x\"]");
  EXPECT_EQ(read_file(record / (name + ".PB_CUT")), "1");
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));

  auto read = clipboard.read_files();
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_TRUE(read->cut);
  EXPECT_EQ(read->files, paths);
  ASSERT_TRUE(clipboard.set_files({"/a"}, false).ok());
  EXPECT_FALSE(clipboard.read_files()->cut);

  ASSERT_TRUE(clipboard.set_text("line 1\nline 2").ok());
  EXPECT_EQ(read_file(record / "clipboard-text"), "line 1\nline 2");
  EXPECT_EQ(clipboard.read_files()->files.size(), 0u);
  // Each run had a script of its own, and none is left behind.
  std::size_t scripts = 0;
  for (const auto& e : std::filesystem::directory_iterator(record.path()))
    if (e.path().extension() == ".ps1") ++scripts;
  EXPECT_EQ(scripts, 6u);
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST_F(WindowsStandIns, FailuresOfPowerShell) {
  ScopedEnv failing(Vars{{"STANDIN_POWERSHELL_EXIT", "1"}, {"STANDIN_POWERSHELL_ERR", "  Denied\r\n"}});
  windows::PowerShellClipboard clipboard;
  EXPECT_EQ(clipboard.set_text("x").error(), "Clipboard failed: Denied");
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
  ScopedEnv silent(Vars{{"STANDIN_POWERSHELL_ERR", ""}});
  EXPECT_EQ(clipboard.set_text("x").error(), "Clipboard failed: ");
}

TEST_F(WindowsStandIns, TheReadScriptsOutputIsParsedForgivingly) {
  struct Case {
    std::string out;
    std::string answer;  // "cut|file,file" or the error
  };
  const std::string prefix = "Could not read the clipboard: ";
  const std::vector<Case> cases = {
      {R"({"cut":true,"files":"C:\\a.txt"})", "1|C:\\a.txt"},
      {R"({"files":[5,"b",null],"cut":false})", "0|b"},
      {R"({"cut":false,"files":{"a":1}})", "0|"},
      {R"({"cut":true,"files":null})", "1|"},
      {R"([true,["x"]])", "1|x"},
      {R"({"cut":false,"files":[],"other":1})", "0|"},
      {"", prefix + "EOF while parsing a value at line 1 column 0"},
      {R"({"files":[]})", prefix + "missing field `cut` at line 1 column 12"},
      {R"({"cut":true})", prefix + "missing field `files` at line 1 column 12"},
      {R"({"cut":true,"cut":true,"files":[]})", prefix + "duplicate field `cut` at line 1 column 17"},
      {"5", prefix + "invalid type: integer `5`, expected struct Raw at line 1 column 1"},
      {R"({"cut":"yes","files":[]})", prefix + "invalid type: string \"yes\", expected a boolean at line 1 column 12"},
      {"{\"cut\":true,\n \"files\":[],\"cut\":1}", prefix + "duplicate field `cut` at line 2 column 17"},
      {"[true]", prefix + "invalid length 1, expected struct Raw with 2 elements at line 1 column 6"},
      {"[true,[],3]", prefix + "trailing characters at line 1 column 9"},
      {"\"text\"", prefix + "invalid type: string \"text\", expected struct Raw at line 1 column 6"},
      {"[\"x\",[]]", prefix + "invalid type: string \"x\", expected a boolean at line 1 column 4"},
  };
  for (const auto& c : cases) {
    auto r = windows::parse_clipboard_output(c.out);
    std::string got;
    if (r) {
      got = r->cut ? "1|" : "0|";
      for (std::size_t i = 0; i < r->files.size(); ++i) got += (i ? "," : "") + r->files[i];
    } else {
      got = r.error();
    }
    EXPECT_EQ(got, c.answer) << c.out;
  }
  ScopedEnv text_only(Vars{{"STANDIN_POWERSHELL_OUT", R"({"files":[],"cut":false})"}});
  auto read = windows::PowerShellClipboard().read_files();
  ASSERT_TRUE(read.ok());
  EXPECT_FALSE(read->cut);
}

}  // namespace
}  // namespace pelk
