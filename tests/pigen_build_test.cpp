// Raspberry Pi images made with pi-gen: dropped zips built through the harness with the
// stand-in WSL distribution (its docker, go and the fixture project's build.sh), and the
// flow's cases that the drop's own check never lets through, run by the build thread's body.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <sstream>
#include <thread>

#include "engine/build_job.h"
#include "engine/engine_test_support.h"
#include "engine/pigen_flow.h"
#include "support/test_support.h"

namespace pelk {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::HarnessRun;
using testing::Sandbox;
using testing::ScopedEnv;
using testing::TempDir;

const fs::path kFixture = fs::path(PELK_SOURCE_DIR) / "tests/fixtures/pi-gen";

// The fixture project as zip entries under one top folder.
std::vector<std::pair<std::string, std::string>> fixture_entries() {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& entry : fs::recursive_directory_iterator(kFixture))
    if (entry.is_regular_file())
      entries.emplace_back("pi-image/" + fs::relative(entry.path(), kFixture).string(),
                           testing::read_file(entry.path()));
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// wsl.exe calls as the stand-in records them.
const std::string kAsUser = "wsl.exe\t-d\tUbuntu-24.04\t--exec\tbash\t-c\t";
const std::string kAsRoot = "wsl.exe\t-d\tUbuntu-24.04\t-u\troot\t--exec\tbash\t-c\t";
const std::string kStorePiScript = kAsUser + "cat > \"$HOME/.pelk-builder-pi.sh\"";
const std::string kRunPiScript = kAsUser + "bash \"$HOME/.pelk-builder-pi.sh\"";

// The key the build script saves for the fixture: the quoted architecture and country, then
// the digest of build.sh's pi-gen settings lines (the CONF here-document, RELEASE= and
// PIGEN_BRANCH lines).
std::string fixture_key(const std::string& arch, const std::string& country) {
  std::string selected;
  bool in_conf = false;
  for (const auto& line : lines_of(testing::read_file(kFixture / "image/build.sh"))) {
    bool conf_start = !in_conf && line.find("<<") != std::string::npos &&
                      line.find("CONF", line.find("<<")) != std::string::npos;
    if (conf_start) in_conf = true;
    bool conf_line = in_conf;
    if (in_conf && !conf_start && line.rfind("CONF", 0) == 0) in_conf = false;
    if (conf_line) selected += line + "\n";
    if (line.rfind("RELEASE=", 0) == 0) selected += line + "\n";
    if (line.find("PIGEN_BRANCH") != std::string::npos) selected += line + "\n";
  }
  ProcessOptions sha;
  sha.argv = {"sha256sum"};
  sha.stdin_text = selected;
  auto digest = run_and_capture(sha);
  return "'" + arch + "'|'" + country + "'|" + (digest ? digest->out.substr(0, 64) : "");
}

// A Windows PC with the stand-in WSL: one distribution whose default user's home, Docker
// state and root commands live in a sandbox; the program's own files in another.
class PigenDrop : public ::testing::Test {
 protected:
  PigenDrop()
      : env({{"PELK_WSL_DISTROS", "Ubuntu-24.04"},
             {"PELK_WSL_HOME", home().string()},
             {"PELK_WSL_PATH", testing::standin_linux_path()},
             {"PELK_DOCKER_STATE", docker().string()},
             {"PELK_WSL_ROOT_LOG", (linux_side / "root.log").string()},
             {"PELK_WSL_ROOT_ANSWERS", (linux_side / "answers").string()},
             {"PELK_WSL_CALLS", (linux_side / "calls").string()}}) {
    fs::create_directories(home());
    engine::testing::write_stored_zip(zip(), fixture_entries());
  }

  fs::path home() const { return linux_side / "home"; }
  fs::path docker() const { return linux_side / "docker"; }
  fs::path cache() const { return home() / "pelk-builder-pi/cache"; }
  fs::path zip() const { return box.dir / "drops/pi-image-1.0.3.zip"; }
  fs::path project() const { return box.documents() / "Pelk Builder/Pi"; }

  void settings(const std::string& json) { testing::write_file(box.settings_file(), json); }

  // Drops the paths on the project "Pi" and answers the finished build's record.
  json::Value drop(const std::vector<fs::path>& paths) {
    last = testing::run_harness(box, {call(1, "create_project", R"({"name":"Pi"})"), drop_call(paths)},
                                testing::standin_path());
    return finished();
  }
  std::string drop_call(const std::vector<fs::path>& paths) {
    std::string list;
    for (const auto& p : paths) list += (list.empty() ? "" : ",") + json::quoted(p.string());
    return call(2, "drop_files", R"({"project":"Pi","paths":[)" + list + "]}");
  }
  json::Value finished() {
    for (const auto& e : last.events)
      if (e.find("event")->as_string() == "build-finished") return *e.find("payload");
    ADD_FAILURE() << "no build finished; the drop answered " << json::write_compact(last.answer(2));
    return json::Value::object();
  }
  std::string field(const json::Value& meta, const char* key) {
    const json::Value* v = meta.find(key);
    return v && v->is_string() ? v->as_string() : json::write_compact(v ? *v : json::Value());
  }
  std::vector<std::string> log_lines() {
    std::vector<std::string> lines;
    for (const auto& e : last.events)
      if (e.find("event")->as_string() == "build-log") lines.push_back(e.find("payload")->find("line")->as_string());
    return lines;
  }
  std::string log_text() {
    std::string text;
    for (const auto& l : log_lines()) text += l + "\n";
    return text;
  }
  std::vector<std::string> stages() {
    std::vector<std::string> out;
    for (const auto& e : last.events)
      if (e.find("event")->as_string() == "build-stage") out.push_back(e.find("payload")->find("stage")->as_string());
    return out;
  }
  std::vector<double> progress() {
    std::vector<double> out;
    for (const auto& e : last.events)
      if (e.find("event")->as_string() == "build-progress") out.push_back(e.find("payload")->find("pct")->as_double());
    return out;
  }
  std::vector<std::string> root_commands() { return lines_of(testing::read_file(linux_side / "root.log")); }
  std::vector<std::string> docker_calls() { return lines_of(testing::read_file(docker() / "calls")); }
  // Every wsl.exe call in order, its arguments separated by tabs.
  std::vector<std::string> wsl_calls() { return lines_of(testing::read_file(linux_side / "calls")); }

  Sandbox box;
  TempDir linux_side;
  ScopedEnv env;
  HarnessRun last;
};

TEST_F(PigenDrop, FirstBuildCollectsItsImageAndSavesTheBase) {
  // An image made long ago, dropped with the zip: filed into output, but not this build's.
  testing::write_file(box.dir / "drops/old.img", "old image");
  const struct timespec old_times[2] = {{1600000000, 0}, {1600000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (box.dir / "drops/old.img").c_str(), old_times, 0), 0);

  auto meta = drop({zip(), box.dir / "drops/old.img"});
  const json::Value* answer = last.answer(2).find("value");
  ASSERT_TRUE(answer) << json::write_compact(last.answer(2));
  EXPECT_EQ(json::write_compact(*answer->find("needsSetup")), "null");
  EXPECT_TRUE(answer->find("building")->as_bool());
  EXPECT_EQ(field(meta, "status"), "success") << log_text();
  EXPECT_EQ(field(meta, "id"), "1.0.3");
  EXPECT_EQ(field(meta, "appName"), "my-pi");
  EXPECT_EQ(json::write_compact(*meta.find("outputs")), R"(["my-pi-1.0.3.img.xz"])");
  EXPECT_EQ(testing::read_file(project() / "1.0.3/output/my-pi-1.0.3.img.xz"), "xz image");
  EXPECT_TRUE(fs::exists(project() / "1.0.3/output/old.img"));

  auto lines = log_lines();
  for (const char* line :
       {"Wi-Fi country GB, armhf, Linux side: Ubuntu-24.04", "===== Checking WSL, Docker and tools =====",
        "Docker is running in Linux.", "== Copying the project into Linux",
        "== No saved base yet: full build (the next one will be much quicker)",
        "settings: WPA_COUNTRY=GB ARCH=armhf VERSION=1.0.3 CONTINUE= PRESERVE_CONTAINER=1 CLEAN=",
        "== Saving the base so later builds are quicker", "Saving my-pi-1.0.3.img.xz", "== Image copied",
        "Saved image: my-pi-1.0.3.img.xz", "===== BUILD OK ====="})
    EXPECT_TRUE(has_line(lines, line)) << line << "\n" << log_text();
  EXPECT_EQ(stages(), (std::vector<std::string>{"Extracting", "Checking Linux tools", "Building the Pi image",
                                                "Collecting files", "Cleaning up", "Done"}));
  auto pct = progress();
  ASSERT_GE(pct.size(), 6u);
  EXPECT_EQ(std::vector<double>(pct.begin(), pct.begin() + 3), (std::vector<double>{1, 5, 6}));
  EXPECT_EQ(std::vector<double>(pct.end() - 3, pct.end()), (std::vector<double>{97, 99, 100}));
  EXPECT_TRUE(std::is_sorted(pct.begin(), pct.end()));
  // pi-gen's phase lines moved the estimate on: the project's own stage runs from 70.
  EXPECT_TRUE(std::any_of(pct.begin(), pct.end(), [](double p) { return p >= 70 && p < 97; }));

  // The saved base: the key and pi-gen's tree without the deploy and project stage folders.
  EXPECT_EQ(testing::read_file(cache() / "key"), fixture_key("armhf", "GB"));
  EXPECT_TRUE(fs::exists(cache() / "pi-gen/stage2/built"));
  EXPECT_FALSE(fs::exists(cache() / "pi-gen/deploy"));
  EXPECT_FALSE(fs::exists(cache() / "pi-gen/stage-corvane"));
  EXPECT_TRUE(fs::exists(docker() / "containers/pigen_work"));
  // The copy in the Linux home goes, as root, after the build.
  EXPECT_EQ(root_commands(),
            std::vector<std::string>{"bash -c rm -rf /home/*/pelk-builder-pi/1.0.3 /root/pelk-builder-pi/1.0.3"});
  // The drop's check, then the flow: the tool check and the image build, each stored and run,
  // and the removal of the copy.
  EXPECT_EQ(wsl_calls(), (std::vector<std::string>{
                             "wsl.exe\t-l\t-q",
                             kAsUser + "cat > \"$HOME/.pelk-builder-env.sh\"",
                             kAsUser + "bash \"$HOME/.pelk-builder-env.sh\" < /dev/null",
                             kStorePiScript,
                             kRunPiScript,
                             kStorePiScript,
                             kRunPiScript,
                             kAsRoot + "rm -rf /home/*/pelk-builder-pi/1.0.3 /root/pelk-builder-pi/1.0.3",
                         }));
}

// Images of earlier builds dropped with the zip under the new image's names, in other letter
// case: filed into output and kept there; the new image takes the first free name and is
// listed and logged once, by that name.
TEST_F(PigenDrop, TheImageTakesAFreeNameBesideFilesOfItsName) {
  const struct timespec old_times[2] = {{1600000000, 0}, {1600000000, 0}};
  for (const char* name : {"MY-PI-1.0.3.IMG.XZ", "My-Pi-1.0.3.img (2).XZ"}) {
    testing::write_file(box.dir / "drops" / name, "earlier image");
    ASSERT_EQ(::utimensat(AT_FDCWD, (box.dir / "drops" / name).c_str(), old_times, 0), 0);
  }
  auto meta = drop({zip(), box.dir / "drops/MY-PI-1.0.3.IMG.XZ", box.dir / "drops/My-Pi-1.0.3.img (2).XZ"});
  EXPECT_EQ(field(meta, "status"), "success") << log_text();
  EXPECT_EQ(json::write_compact(*meta.find("outputs")), R"(["my-pi-1.0.3.img (3).xz"])");
  fs::path output = project() / "1.0.3/output";
  EXPECT_EQ(testing::read_file(output / "my-pi-1.0.3.img (3).xz"), "xz image");
  EXPECT_EQ(testing::read_file(output / "MY-PI-1.0.3.IMG.XZ"), "earlier image");
  EXPECT_EQ(testing::read_file(output / "My-Pi-1.0.3.img (2).XZ"), "earlier image");
  EXPECT_FALSE(fs::exists(output / "my-pi-1.0.3.img.xz"));
  auto lines = log_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Saved image: my-pi-1.0.3.img (3).xz"), 1) << log_text();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Saved image: "); }),
            1);
}

TEST_F(PigenDrop, TheBaseIsReusedUntilTheKeyChangesOrTheCacheIsOff) {
  ASSERT_EQ(field(drop({zip()}), "status"), "success") << log_text();

  // Again: the saved base comes back, its stages are skipped and the kept container continues.
  auto again = drop({zip()});
  ASSERT_EQ(field(again, "status"), "success") << log_text();
  EXPECT_EQ(field(again, "id"), "1.0.4");
  auto lines = log_lines();
  EXPECT_TRUE(has_line(lines, "== Reusing the saved Raspberry Pi OS base (only the project part is rebuilt)"));
  EXPECT_TRUE(has_line(lines, "settings: WPA_COUNTRY=GB ARCH=armhf VERSION=1.0.4 CONTINUE=1 PRESERVE_CONTAINER=1 CLEAN=1"));
  for (const char* stage : {"stage0", "stage1", "stage2"}) {
    EXPECT_TRUE(has_line(lines, std::string("[12:00:00] Skipping ") + stage)) << stage;
    EXPECT_TRUE(fs::exists(home() / "pelk-builder-pi/1.0.4/image/pi-gen" / stage / "SKIP")) << stage;
    EXPECT_FALSE(fs::exists(cache() / "pi-gen" / stage / "SKIP")) << stage;
  }
  EXPECT_FALSE(has_line(lines, "== Saving the base so later builds are quicker"));
  std::string image_id = testing::read_file(docker() / "images/pi-gen");
  image_id.pop_back();
  EXPECT_TRUE(has_line(docker_calls(), "run --rm --volumes-from pigen_work " + image_id + " sh -c rm -f /pi-gen/deploy/*"));
  EXPECT_EQ(json::write_compact(*again.find("outputs")), R"(["my-pi-1.0.4.img.xz"])");

  // Another country is another base: a full build saves it under the new key.
  settings(R"({"setupDone": true, "piCountry": "de"})");
  ASSERT_EQ(field(drop({zip()}), "status"), "success") << log_text();
  EXPECT_TRUE(has_line(log_lines(), "== No saved base yet: full build (the next one will be much quicker)"));
  EXPECT_EQ(testing::read_file(cache() / "key"), fixture_key("armhf", "DE"));

  // With the cache off the base and the container go, before and after the build.
  settings(R"({"setupDone": true, "piCountry": "DE", "piArch": "arm64", "reuseCache": false})");
  fs::remove(docker() / "calls");
  auto off = drop({zip()});
  ASSERT_EQ(field(off, "status"), "success") << log_text();
  EXPECT_TRUE(has_line(log_lines(), "settings: WPA_COUNTRY=DE ARCH=arm64 VERSION=1.0.6 CONTINUE= PRESERVE_CONTAINER= CLEAN="));
  EXPECT_FALSE(has_line(log_lines(), "== No saved base yet: full build (the next one will be much quicker)"));
  EXPECT_FALSE(fs::exists(cache()));
  EXPECT_FALSE(fs::exists(docker() / "containers/pigen_work"));
  auto calls = docker_calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "rm -fv pigen_work"), 2);
}

TEST_F(PigenDrop, CancelDuringTheImageBuildCleansUp) {
  ASSERT_EQ(field(drop({zip()}), "status"), "success") << log_text();
  ASSERT_TRUE(fs::exists(cache() / "key"));

  fs::path pids = linux_side / "pids";
  ScopedEnv sleeping({{"PELK_PIGEN_PIDS", pids.string()}});
  last = testing::run_harness_paced(box, {call(1, "active_build"), drop_call({zip()})}, pids,
                                    {call(3, "cancel_build")}, testing::standin_path());
  auto meta = finished();
  EXPECT_EQ(field(meta, "status"), "cancelled") << log_text();
  EXPECT_EQ(field(meta, "error"), "null");
  auto lines = log_lines();
  EXPECT_TRUE(has_line(lines, "Stopping the Docker build..."));
  EXPECT_EQ(lines.back(), "===== CANCELLED =====");
  EXPECT_FALSE(fs::exists(cache()));
  EXPECT_FALSE(fs::exists(docker() / "containers/pigen_work"));
  EXPECT_TRUE(has_line(docker_calls(), "rm -fv pigen_work"));
  EXPECT_EQ(root_commands().back(), "bash -c rm -rf /home/*/pelk-builder-pi/1.0.4 /root/pelk-builder-pi/1.0.4");
  // After the stopped image build: the clean-up as the user first, then the removal as root.
  auto calls = wsl_calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{
                kRunPiScript,
                kAsUser + "docker rm -fv pigen_work >/dev/null 2>&1; rm -rf \"$HOME/pelk-builder-pi/cache\"; true",
                kAsRoot + "rm -rf /home/*/pelk-builder-pi/1.0.4 /root/pelk-builder-pi/1.0.4"}));
  // build.sh and its sleep were stopped with the step.
  std::istringstream in(testing::read_file(pids));
  pid_t p;
  int seen = 0;
  while (in >> p) {
    ++seen;
    EXPECT_TRUE(testing::process_ends(p)) << p;
  }
  EXPECT_EQ(seen, 2);
}

struct FailureCase {
  std::string name;
  std::string settings;
  std::vector<std::pair<std::string, std::string>> vars;
  bool script_file_blocked = false;
  std::string status = "failed";
  std::string error;
  std::string log_line;  // a line the log must hold
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class PigenFailure : public PigenDrop, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PigenFailure, EndsWithItsSentence) {
  const auto& c = GetParam();
  if (!c.settings.empty()) settings(c.settings);
  // A folder where the build script is stored: the distribution cannot take it.
  if (c.script_file_blocked) fs::create_directories(home() / ".pelk-builder-pi.sh");
  ScopedEnv vars(c.vars);
  auto meta = drop({zip()});
  EXPECT_EQ(field(meta, "status"), c.status) << log_text();
  EXPECT_EQ(field(meta, "error"), c.error);
  if (!c.log_line.empty()) {
    EXPECT_TRUE(has_line(log_lines(), c.log_line)) << c.log_line << "\n" << log_text();
  }
}

const std::string kStartDocker = "bash -c (service docker start || systemctl start docker) >/dev/null 2>&1; sleep 3";

INSTANTIATE_TEST_SUITE_P(
    Table, PigenFailure,
    ::testing::Values(
        FailureCase{.name = "CountryCode",
                    .settings = R"({"setupDone": true, "piCountry": "GBR"})",
                    .error = "Set the Pi image Wi-Fi country code (two letters, for example GB) in Settings first",
                    .log_line = "Extracting pi-image-1.0.3.zip"},
        FailureCase{.name = "ScriptCannotBeStored",
                    .script_file_blocked = true,
                    .error = "`store build script` failed (exit code 1). Is the Linux distro 'Ubuntu-24.04' installed? "
                             "In PowerShell run `wsl --install -d Ubuntu-24.04`, restart, and finish its first-run "
                             "user setup. The distro name can be changed in Settings.",
                    .log_line = "===== Checking WSL, Docker and tools ====="},
        FailureCase{.name = "GoTooOld",
                    .vars = {{"PELK_GO_VERSION", "go version go1.20.14 linux/amd64"}},
                    .error = "The Go in Linux is too old (1.20.14). Corvane-style projects need Go 1.21 or newer. "
                             "Ubuntu 24.04 has it; install that distro and set its name in Settings.",
                    .log_line = "go version go1.20.14 linux/amd64"},
        FailureCase{.name = "DockerDoesNotStart",
                    .vars = {{"PELK_DOCKER_INFO", "ok down down"}},
                    .error = "Docker is installed but not running. Start Docker Desktop (leave it open) and try again",
                    .log_line = "Docker is not running; trying to start it..."},
        FailureCase{.name = "DockerStarts",
                    .vars = {{"PELK_DOCKER_INFO", "ok down ok"}},
                    .status = "success",
                    .error = "null",
                    .log_line = "Docker is running in Linux."},
        FailureCase{.name = "ProjectBuildFails",
                    .vars = {{"PELK_PIGEN_EXIT", "2"}},
                    .error = "`build in Linux` failed (exit code 2)",
                    .log_line = "[12:00:00] End /pi-gen/stage-corvane"},
        FailureCase{.name = "NoImageMade",
                    .vars = {{"PELK_PIGEN_NO_IMAGE", "1"}},
                    .error = "`build in Linux` failed (exit code 3)",
                    .log_line = "No image file was found in pi-gen/deploy"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// An output folder that cannot be read whole frees no name for the image and lists no
// outputs: the build fails naming it. Read at once, the script's own look at it in Linux stops
// the build there; read until the new image is in, the program's listing of the images fails.
struct UnreadOutputCase {
  const char* name;
  const char* after;  // entries read before the reading breaks off; null: none at all
  bool with_old_image;
  std::string error;     // {output} stands for the output folder
  std::string log_line;  // the same
};

void PrintTo(const UnreadOutputCase& c, std::ostream* os) { *os << c.name; }

class PigenUnreadOutput : public PigenDrop, public ::testing::WithParamInterface<UnreadOutputCase> {};

TEST_P(PigenUnreadOutput, FailsNamingTheFolder) {
  const auto& c = GetParam();
  const fs::path output = project() / "1.0.3/output";
  auto with_output = [&](std::string text) {
    if (auto at = text.find("{output}"); at != std::string::npos) text.replace(at, 8, output.string());
    return text;
  };
  std::vector<std::pair<std::string, std::string>> vars = {{"LD_PRELOAD", PELK_UNREADABLE_FOLDER_SHIM},
                                                           {"PELK_UNREADABLE_FOLDER", output.string()},
                                                           {"PELK_UNREADABLE_FOLDER_ERROR", std::to_string(EIO)}};
  vars.emplace_back(c.after ? "PELK_UNREADABLE_FOLDER_AFTER" : "PELK_UNREADABLE_FOLDER_READ", c.after ? c.after : "1");
  testing::write_file(box.dir / "drops/old.img", "old image");
  std::vector<fs::path> dropped{zip()};
  if (c.with_old_image) dropped.push_back(box.dir / "drops/old.img");
  json::Value meta;
  {
    ScopedEnv failing(vars);
    meta = drop(dropped);
  }
  EXPECT_EQ(field(meta, "status"), "failed") << log_text();
  EXPECT_EQ(field(meta, "error"), with_output(c.error));
  EXPECT_TRUE(has_line(log_lines(), with_output(c.log_line))) << with_output(c.log_line) << "\n" << log_text();
  if (c.with_old_image) {
    EXPECT_EQ(testing::read_file(output / "old.img"), "old image");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PigenUnreadOutput,
    ::testing::Values(UnreadOutputCase{"InLinux", nullptr, false, "`build in Linux` failed (exit code 4)",
                                       "The output folder {output} could not be read"},
                      UnreadOutputCase{"ListingTheImages", "1", true,
                                       "Could not collect the images: {output} could not be read: Input/output error "
                                       "(os error 5)",
                                       "== Image copied"}),
    [](const ::testing::TestParamInfo<UnreadOutputCase>& info) { return info.param.name; });

TEST_F(PigenDrop, DockerStartIsTriedOnceAsRoot) {
  ScopedEnv down({{"PELK_DOCKER_INFO", std::string("ok down down")}});
  drop({zip()});
  // Checks end the build before anything is copied into Linux, so nothing is removed.
  EXPECT_EQ(root_commands(), std::vector<std::string>{kStartDocker});
}

// The build thread's body on a pi-gen zip, for what the drop's check would stop first.
class PigenBuild : public ::testing::Test {
 protected:
  PigenBuild()
      : env({{"PATH", testing::standin_path()},
             {"PELK_WSL_DISTROS", "Ubuntu-24.04"},
             {"PELK_WSL_HOME", (linux_side / "home").string()},
             {"PELK_WSL_PATH", testing::standin_linux_path()},
             {"PELK_DOCKER_STATE", (linux_side / "docker").string()},
             {"PELK_WSL_ROOT_LOG", (linux_side / "root.log").string()},
             {"PELK_WSL_ROOT_ANSWERS", (linux_side / "answers").string()},
             {"PELK_WSL_CALLS", (linux_side / "calls").string()}}) {
    app.events = std::make_shared<Discard>();
  }
  // A distribution PATH without one of its stand-ins.
  void without(const std::string& tool) {
    fs::create_directories(linux_side / "bin");
    for (const char* name : {"docker", "git", "go", "unzip", "id"})
      if (name != tool)
        fs::create_symlink(fs::path(PELK_STANDINS_DIR + std::string("-linux")) / name, linux_side / "bin" / name);
    ::setenv("PELK_WSL_PATH", ((linux_side / "bin").string() + ":" + PELK_STANDINS_DIR + "/../standin-tools").c_str(), 1);
  }
  BuildMeta build() {
    fs::path build_dir = library.path() / "Pi/1.0";
    engine::testing::write_stored_zip(build_dir / "source/pi.zip", fixture_entries());
    BuildJob job;
    job.meta.id = "1.0";
    job.meta.project = "Pi";
    job.meta.status = "building";
    job.meta.zipName = "pi.zip";
    job.app = &app;
    job.project_dir = library.path() / "Pi";
    job.settings = build_settings_from(default_settings());
    ActiveBuild active{"Pi", "1.0"};
    job.cancel = active.cancel;
    job.pid = active.pid;
    app.state.active = active;
    run_build(std::move(job));
    return read_build_meta(library.path() / "Pi", "Pi", "1.0");
  }
  std::vector<std::string> root_commands() { return lines_of(testing::read_file(linux_side / "root.log")); }
  std::vector<std::string> wsl_calls() { return lines_of(testing::read_file(linux_side / "calls")); }
  std::string build_log() { return testing::read_file(library.path() / "Pi/1.0/build.log"); }

  struct Discard : EventSink {
    void emit(std::string_view, std::string) override {}
  };
  TempDir library, linux_side;
  ScopedEnv env;
  App app;
};

TEST_F(PigenBuild, MissingGoIsInstalledAsRootWithQuotedPackages) {
  without("go");
  auto meta = build();
  EXPECT_EQ(meta.status, "success") << build_log();
  EXPECT_NE(build_log().find("\nInstalling missing tools in Linux: go\n"), std::string::npos);
  ASSERT_GE(root_commands().size(), 1u);
  EXPECT_EQ(root_commands()[0],
            "bash -c apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y -- 'golang-go'");
  // The tool check is not run again after the install: one run for it, one for the image.
  auto calls = wsl_calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), kRunPiScript), 2) << build_log();
}

TEST_F(PigenBuild, FailingAptInstallEndsTheBuild) {
  without("go");
  testing::write_file(linux_side / "answers/apt-get", "100\nE: Unable to locate package golang-go\n");
  auto meta = build();
  EXPECT_EQ(meta.error, "`apt-get install` failed (exit code 100)");
  EXPECT_NE(build_log().find("\nE: Unable to locate package golang-go\n"), std::string::npos);
}

TEST_F(PigenBuild, WithoutDockerInTheDistribution) {
  without("docker");
  EXPECT_EQ(build().error,
            "Docker is not available inside Ubuntu-24.04. Install Docker Desktop, open it, then Settings > Resources > "
            "WSL integration, switch on Ubuntu-24.04, and try again");
}

TEST_F(PigenBuild, NothingCollectedFromBeforeTheReferenceTime) {
  fs::path root = linux_side / "project/pi-image";
  fs::create_directories(root);
  fs::copy(kFixture, root, fs::copy_options::recursive);
  engine::testing::TestContext test(library.path());
  test.settings = build_settings_from(default_settings());
  engine::testing::RecordingSink sink;
  engine::BuildLogger logger(sink);
  BuildMeta meta;
  meta.id = "1";
  // A reference time in the future: the image the script copies is older than it.
  auto outcome = engine::build_pigen_image(test.context(), meta, logger, root,
                                           std::chrono::system_clock::now() + std::chrono::hours(1));
  EXPECT_EQ(outcome.message, "The build finished but no image file was saved in the output folder");
  EXPECT_TRUE(fs::exists(test.project_dir / "1/output/my-pi-1.img.xz"));
}

}  // namespace
}  // namespace pelk
