// Builds that never ended because the program was killed during them: the next program's
// listing settles them as "interrupted" and, unless keepWork is on, their working folders go
// then, or when the project's next build starts, whichever comes first: moved aside at once
// and removed in the background, and what cannot be removed is tried again on later listings
// and build starts. A running build's record and working folder stay, also those of another
// process on the same library.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>

#include <algorithm>
#include <map>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "engine/engine_test_support.h"
#include "support/harness_session.h"
#include "support/held_file.h"
#include "support/open_gate.h"
#include "support/own_mount_namespace.h"
#include "support/test_support.h"
#include "util/text.h"
#include "util/unique_fd.h"

namespace pelk {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr milliseconds kWait(20000);
// Removing 20,000 files on a busy machine may take a while; nothing here measures it.
constexpr milliseconds kRemovalWait(60000);

const json::Value* field(const std::optional<json::Value>& v, const char* key, const char* inner = nullptr) {
  const json::Value* f = v ? v->find(key) : nullptr;
  return f && inner ? f->find(inner) : f;
}

// The ids the hanging npm stand-in wrote: its own and its child's.
std::vector<pid_t> wait_for_pids(const fs::path& file) {
  for (int i = 0; i < 2000 && !fs::exists(file); ++i) std::this_thread::sleep_for(milliseconds(10));
  std::istringstream in(testing::read_file(file));
  std::vector<pid_t> pids;
  for (pid_t p; in >> p;) pids.push_back(p);
  return pids;
}

// What a killed program leaves running below it goes as well; reaped when it was ours.
void kill_leftovers(const std::vector<pid_t>& pids) {
  for (pid_t p : pids) ::kill(p, SIGKILL);
  for (pid_t p : pids) {
    EXPECT_TRUE(testing::process_ends(p)) << p;
    ::waitpid(p, nullptr, WNOHANG);
  }
}

class InterruptedBuild : public ::testing::Test {
 protected:
  InterruptedBuild() {
    engine::testing::write_stored_zip(zip(), {{"app/package.json", R"({"name":"demo","version":"0.1.0"})"},
                                              {"app/src-tauri/tauri.conf.json", R"({"productName":"Demo"})"},
                                              {"app/src/main.ts", "console.log(1)"}});
  }

  fs::path zip() const { return box.dir / "app.zip"; }
  fs::path project() const { return box.dir / "lib/App"; }
  fs::path work(const std::string& id) const { return project() / ".work" / id; }

  void settings(bool keep_work) {
    testing::write_file(box.settings_file(), "{\"setupDone\": true, \"keepWork\": " +
                                                 std::string(keep_work ? "true" : "false") + ", \"libraryRoot\": " +
                                                 json::quoted((box.dir / "lib").string()) + "}");
  }

  // A harness whose builds hang in npm install, writing the ids to pid_file.
  std::unique_ptr<testing::HarnessSession> harness(const fs::path& pid_file = {}) {
    auto env = box.env(testing::standin_path());
    if (!pid_file.empty()) env.emplace_back("PELK_NPM_PIDS", pid_file.string());
    auto session = std::make_unique<testing::HarnessSession>(PELK_HARNESS, env);
    EXPECT_EQ(session->error(), "");
    return session;
  }

  // Drops the zip on App; answers the new build's id once its npm install hangs.
  std::string start_hanging_build(testing::HarnessSession& h, const fs::path& pid_file, std::vector<pid_t>& pids) {
    h.send(testing::call(++call_id, "drop_files", R"({"project":"App","paths":[)" + json::quoted(zip().string()) + "]}"));
    auto dropped = h.answer(call_id, kWait);
    const json::Value* id = field(dropped, "value", "meta");
    if (!id || !id->find("id")) {
      ADD_FAILURE() << "the drop answered " << (dropped ? json::write_compact(*dropped) : "nothing");
      return "";
    }
    pids = wait_for_pids(pid_file);
    EXPECT_EQ(pids.size(), 2u);
    return id->find("id")->as_string();
  }

  // In a fresh library with keepWork so set, a build of App that was running when its
  // program was killed; answers its id.
  std::string killed_build(bool keep_work) {
    fs::remove_all(box.dir / "lib");
    settings(keep_work);
    fs::path pid_file = box.dir / "killed-pids";
    fs::remove(pid_file);
    auto h = harness(pid_file);
    h->send(testing::call(++call_id, "create_project", R"({"name":"App"})"));
    EXPECT_TRUE(field(h->answer(call_id, kWait), "ok"));
    std::vector<pid_t> pids;
    std::string id = start_hanging_build(*h, pid_file, pids);
    ::kill(h->pid(), SIGKILL);
    EXPECT_TRUE(testing::process_ends(h->pid()));
    kill_leftovers(pids);
    EXPECT_NE(testing::read_file(project() / id / "meta.json").find("\"status\": \"building\""), std::string::npos);
    EXPECT_TRUE(fs::exists(work(id) / "app/package.json"));
    return id;
  }

  // The status of each build as list_builds answers it, by id.
  std::map<std::string, std::string> list_builds(testing::HarnessSession& h) {
    h.send(testing::call(++call_id, "list_builds", R"({"project":"app"})"));
    auto listed = h.answer(call_id, kWait);
    std::map<std::string, std::string> statuses;
    const json::Value* list = field(listed, "value");
    if (!list || !list->is_array()) {
      ADD_FAILURE() << "list_builds answered " << (listed ? json::write_compact(*listed) : "nothing");
      return statuses;
    }
    for (const auto& build : list->as_array())
      statuses[build.find("meta")->find("id")->as_string()] = build.find("meta")->find("status")->as_string();
    return statuses;
  }

  // The files list_builds answers for build id.
  std::vector<std::string> listed_files(testing::HarnessSession& h, const std::string& id) {
    h.send(testing::call(++call_id, "list_builds", R"({"project":"app"})"));
    auto listed = h.answer(call_id, kWait);
    std::vector<std::string> files;
    const json::Value* list = field(listed, "value");
    if (!list || !list->is_array()) {
      ADD_FAILURE() << "list_builds answered " << (listed ? json::write_compact(*listed) : "nothing");
      return files;
    }
    for (const auto& build : list->as_array())
      if (build.find("meta")->find("id")->as_string() == id)
        for (const auto& file : build.find("files")->as_array()) files.push_back(file.find("rel")->as_string());
    return files;
  }

  // Everything under ".work", relative to it, links not followed.
  std::set<std::string> work_tree() const {
    std::set<std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(project() / ".work", ec), end; !ec && it != end; it.increment(ec))
      found.insert(it->path().lexically_relative(project() / ".work").string());
    return found;
  }

  // Waits until what ".work" holds is done; what it holds then.
  std::set<std::string> work_tree_once(const std::function<bool(const std::set<std::string>&)>& done) const {
    auto deadline = std::chrono::steady_clock::now() + kRemovalWait;
    std::set<std::string> found = work_tree();
    while (!done(found) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(20));
      found = work_tree();
    }
    return found;
  }
  std::set<std::string> work_tree_ends_as(const std::set<std::string>& expected) const {
    return work_tree_once([&](const auto& found) { return found == expected; });
  }

  void cancel(testing::HarnessSession& h, const std::string& id, const std::vector<pid_t>& pids) {
    h.send(testing::call(++call_id, "cancel_build"));
    EXPECT_TRUE(field(h.answer(call_id, kWait), "ok"));
    EXPECT_TRUE(h.build_finished(id, kWait)) << "the build did not end";
    for (pid_t p : pids) EXPECT_TRUE(testing::process_ends(p)) << p;
  }

  testing::Sandbox box;
  long long call_id = 0;
};

TEST_F(InterruptedBuild, TheNextListingSettlesItAndRemovesItsWorkingFolderUnlessKept) {
  for (bool keep_work : {false, true}) {
    SCOPED_TRACE(keep_work ? "keepWork on" : "keepWork off");
    std::string id = killed_build(keep_work);
    auto h = harness();
    EXPECT_EQ(list_builds(*h), (std::map<std::string, std::string>{{id, "interrupted"}}));
    EXPECT_NE(testing::read_file(project() / id / "meta.json").find("\"status\": \"interrupted\""),
              std::string::npos);
    EXPECT_EQ(fs::exists(work(id)), keep_work);
    if (!keep_work) {
      EXPECT_EQ(work_tree_ends_as({}), std::set<std::string>{});
    }
    // Settled once: a later listing finds nothing more to do, nor anything missing.
    EXPECT_EQ(list_builds(*h), (std::map<std::string, std::string>{{id, "interrupted"}}));
  }
}

// A large working folder costs the listing a rename; it is removed in the background: the
// listing answers while the removal waits at a gate the test holds shut.
TEST_F(InterruptedBuild, ALargeWorkingFolderIsSettledAtOnceAndRemovedInTheBackground) {
  std::string id = killed_build(false);
  for (int i = 0; i < 20000; ++i)
    testing::write_file(work(id) / "app/node_modules" / ("p" + std::to_string(i / 500)) / (std::to_string(i) + ".js"), "x");
  testing::OpenGate gate(work(id));
  auto h = harness();
  EXPECT_EQ(list_builds(*h), (std::map<std::string, std::string>{{id, "interrupted"}}));
  EXPECT_NE(testing::read_file(project() / id / "meta.json").find("\"status\": \"interrupted\""), std::string::npos);
  EXPECT_FALSE(fs::exists(work(id)));
  if (gate.holding()) {
    // The removal has begun and is held before its first file: nothing of it is gone yet.
    EXPECT_TRUE(gate.wait_for_caller(kWait));
    EXPECT_TRUE(fs::exists(project() / ".work" / (".left-" + id + "-1") / "app/node_modules/p39/19999.js"));
    gate.release();
  }
  EXPECT_EQ(work_tree_ends_as({}), std::set<std::string>{});
  if (!gate.holding()) GTEST_SKIP() << "only the end was checked: no way to hold the removal here";
}

// A folder mounted into a left working folder (npm links a package there; here a bind mount
// of the same file system) is not entered: what is in it stays, the rest goes, and the build's
// log says so.
TEST_F(InterruptedBuild, ALeftWorkingFolderNeverHasAMountedFolderEmptied) {
  std::string id = killed_build(false);
  fs::path outside = box.dir / "outside";
  testing::write_file(outside / "keep.txt", "keep");
  fs::create_directories(work(id) / "app/node_modules/linked");
  std::string why_not = testing::with_bind_mount(outside, work(id) / "app/node_modules/linked", [&] {
    auto h = harness();
    EXPECT_EQ(list_builds(*h), (std::map<std::string, std::string>{{id, "interrupted"}}));
    std::string aside = ".left-" + id + "-1";
    std::set<std::string> expected{aside, aside + "/app", aside + "/app/node_modules",
                                   aside + "/app/node_modules/linked", aside + "/app/node_modules/linked/keep.txt"};
    // Done once nothing else is left.
    std::set<std::string> left = work_tree_once([&](const auto& found) {
      return std::all_of(found.begin(), found.end(), [&](const std::string& f) { return expected.count(f) > 0; });
    });
    EXPECT_EQ(left, expected);
    // The build's log names what stayed, once: later listings try again without a word.
    EXPECT_EQ(list_builds(*h), (std::map<std::string, std::string>{{id, "interrupted"}}));
    h.reset();  // once every removal it started has ended
    const std::string note = "Note: could not fully remove the working folder " + path_text(work(id)) +
                             " (app/node_modules/linked is another drive's folder mounted there, left as it is)\n";
    std::string log = testing::read_file(project() / id / "build.log");
    std::size_t first = log.find(note);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(note, first + 1), std::string::npos) << log;
  });
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  EXPECT_EQ(testing::read_file(outside / "keep.txt"), "keep");
}

// A file that cannot be removed (held open on Windows by a daemon that survived, immutable)
// keeps only itself; the rest goes, and it is tried again by the next listing or build start.
TEST_F(InterruptedBuild, WhatCannotBeRemovedIsTriedAgainLater) {
  for (bool by_listing : {true, false}) {
    SCOPED_TRACE(by_listing ? "a later listing" : "the next build start");
    std::string id = killed_build(false);
    fs::path held_path = work(id) / "app/held/daemon.lock";
    testing::write_file(held_path, "lock");
    testing::HeldFile held(held_path);
    if (!held.held()) GTEST_SKIP() << "no way to hold a file here";
    auto h = harness(by_listing ? fs::path() : box.dir / "next-pids");
    EXPECT_EQ(list_builds(*h), (std::map<std::string, std::string>{{id, "interrupted"}}));
    // Moved aside whole, then emptied but for the held file.
    std::set<std::string> left = work_tree_once([](const auto& found) { return found.size() == 4; });
    ASSERT_EQ(left.size(), 4u) << ::testing::PrintToString(left);
    std::string aside = *left.begin();
    EXPECT_EQ(left, (std::set<std::string>{aside, aside + "/app", aside + "/app/held", aside + "/app/held/daemon.lock"}));
    held.release();
    if (by_listing) {
      EXPECT_EQ(list_builds(*h), (std::map<std::string, std::string>{{id, "interrupted"}}));
      EXPECT_EQ(work_tree_ends_as({}), std::set<std::string>{});
    } else {
      fs::remove(box.dir / "next-pids");
      std::vector<pid_t> pids;
      std::string new_id = start_hanging_build(*h, box.dir / "next-pids", pids);
      std::set<std::string> now = work_tree_once([&](const auto& found) { return found.count(aside) == 0; });
      EXPECT_EQ(now.count(aside), 0u) << ::testing::PrintToString(now);
      EXPECT_TRUE(now.count(new_id + "/app/package.json")) << ::testing::PrintToString(now);
      cancel(*h, new_id, pids);
    }
  }
}

// A copy into a build cut off by a kill leaves its temporary file: never listed, and gone at
// the next listing, build start or start of the program, unless a live copy holds it (here the test itself, as
// another process's copy would). Without locks nobody can show that they hold one, so
// only the program's own copies are known and both go.
TEST_F(InterruptedBuild, ACopyCutOffIsNeverListedAndGoesUnlessACopyHoldsIt) {
  enum class When { Listing, Start, ProgramStart, ListingWithoutLocks };
  for (When when : {When::Listing, When::Start, When::ProgramStart, When::ListingWithoutLocks}) {
    SCOPED_TRACE(when == When::Listing        ? "a listing"
                 : when == When::Start        ? "a build start"
                 : when == When::ProgramStart ? "the program's start"
                                              : "a listing without locks");
    std::string id = killed_build(false);
    fs::path left = project() / id / "output/.pelk-copy-Ab12Cd";
    fs::path held_path = project() / id / "output/.pelk-copy-Held01";
    testing::write_file(left, std::string(256 * 1024, 'x'));
    testing::write_file(held_path, "being copied");
    UniqueFd held(::open(held_path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    testing::write_file(project() / id / "output/app.exe", "exe");

    auto env = box.env(testing::standin_path());
    if (when == When::Start) env.emplace_back("PELK_NPM_PIDS", (box.dir / "next-pids").string());
    if (when == When::ListingWithoutLocks) env.emplace_back("LD_PRELOAD", PELK_NO_FLOCK_SHIM);
    auto h = std::make_unique<testing::HarnessSession>(PELK_HARNESS, env);
    ASSERT_EQ(h->error(), "");
    if (when == When::Start) {
      fs::remove(box.dir / "next-pids");
      std::vector<pid_t> pids;
      std::string new_id = start_hanging_build(*h, box.dir / "next-pids", pids);
      cancel(*h, new_id, pids);
      h.reset();  // once every removal it started has ended
    } else if (when == When::ProgramStart) {
      h.reset();  // once the sweep it started has ended
    } else {
      std::vector<std::string> files = listed_files(*h, id);
      EXPECT_TRUE(std::count(files.begin(), files.end(), "output/app.exe")) << ::testing::PrintToString(files);
      auto is_copy = [](const std::string& f) { return f.find(".pelk-copy-") != std::string::npos; };
      EXPECT_TRUE(std::none_of(files.begin(), files.end(), is_copy)) << ::testing::PrintToString(files);
    }
    EXPECT_FALSE(fs::exists(left));
    EXPECT_EQ(fs::exists(held_path), when != When::ListingWithoutLocks);
    EXPECT_EQ(testing::read_file(project() / id / "output/app.exe"), "exe");
  }
}

// The sweep at a build's start is one of its own, not the program start's seen late: a copy
// cut off after the program started, which the start's sweep passed over while it was still
// held, goes when the project's next build starts, with no listing in between.
TEST_F(InterruptedBuild, ABuildStartSweepsCopiesCutOffSinceTheProgramStarted) {
  settings(false);
  fs::path left = project() / "0.0.1/output/.pelk-copy-Ab12Cd";
  testing::write_file(left, "cut off after the start");
  UniqueFd held(::open(left.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
  // Closing it is the last thing a sweep does with a file it looked at.
  UniqueFd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  ASSERT_TRUE(watch);
  ASSERT_GE(::inotify_add_watch(watch.get(), left.c_str(), IN_CLOSE_NOWRITE), 0);

  fs::path pid_file = box.dir / "pids";
  auto h = harness(pid_file);
  pollfd looked{watch.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&looked, 1, static_cast<int>(kWait.count())), 1) << "the program's start swept nothing";
  ASSERT_TRUE(fs::exists(left)) << "the start's sweep took a held copy";
  held.reset();  // the copy's process is gone now

  std::vector<pid_t> pids;
  std::string id = start_hanging_build(*h, pid_file, pids);
  auto deadline = std::chrono::steady_clock::now() + kWait;
  while (fs::exists(left) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds(10));
  EXPECT_FALSE(fs::exists(left)) << "the build's start left a cut-off copy";
  cancel(*h, id, pids);
}

// A build that ended keeps the working folder keepWork kept, also once keepWork is off; what
// its own removal could not take is moved aside and cleared by a later listing.
TEST_F(InterruptedBuild, BuildsThatEndedKeepWhatTheSettingKeptAndLoseWhatTheirRemovalLeft) {
  fs::remove_all(box.dir / "lib");
  settings(true);
  fs::path pid_file = box.dir / "ended-pids";
  auto h = harness(pid_file);
  h->send(testing::call(++call_id, "create_project", R"({"name":"App"})"));
  EXPECT_TRUE(field(h->answer(call_id, kWait), "ok"));
  std::vector<pid_t> pids;
  std::string kept_id = start_hanging_build(*h, pid_file, pids);
  cancel(*h, kept_id, pids);
  h.reset();

  settings(false);
  fs::remove(pid_file);
  h = harness(pid_file);
  std::string held_id = start_hanging_build(*h, pid_file, pids);
  fs::path held_path = work(held_id) / "app/held/daemon.lock";
  testing::write_file(held_path, "lock");
  testing::HeldFile held(held_path);
  if (!held.held()) GTEST_SKIP() << "no way to hold a file here";
  cancel(*h, held_id, pids);
  std::set<std::string> left = work_tree();
  std::erase_if(left, [&](const std::string& name) { return name.starts_with(kept_id); });
  ASSERT_EQ(left.size(), 4u) << ::testing::PrintToString(left);
  std::string aside = *left.begin();
  EXPECT_TRUE(aside.starts_with(".left-" + held_id + "-")) << aside;
  EXPECT_EQ(left, (std::set<std::string>{aside, aside + "/app", aside + "/app/held", aside + "/app/held/daemon.lock"}));
  held.release();

  EXPECT_EQ(list_builds(*h), (std::map<std::string, std::string>{{kept_id, "cancelled"}, {held_id, "cancelled"}}));
  std::set<std::string> now = work_tree_once([&](const auto& found) { return found.count(aside) == 0; });
  EXPECT_EQ(now.count(aside), 0u) << ::testing::PrintToString(now);
  EXPECT_TRUE(now.count(kept_id + "/app/package.json")) << ::testing::PrintToString(now);
}

// A build's own removal leaves a folder mounted into its working folder as it is, and its log
// says so: at its end, and at its start where a deleted build of its number left one.
TEST_F(InterruptedBuild, ABuildsOwnRemovalLeavesAMountedFolderAndLogsIt) {
  const std::string note = "Note: could not fully remove the working folder ";
  const std::string named = " (app/node_modules/linked is another drive's folder mounted there, left as it is)";
  std::string id = killed_build(false);
  fs::path outside = box.dir / "outside";
  testing::write_file(outside / "keep.txt", "keep");
  fs::create_directories(work(id) / "app/node_modules/linked");
  std::string why_not = testing::with_bind_mount(outside, work(id) / "app/node_modules/linked", [&] {
    fs::path pid_file = box.dir / "next-pids";
    auto h = harness(pid_file);
    // The next build gets the deleted build's number and finds its working folder.
    h->send(testing::call(++call_id, "delete_build", R"({"project":"App","id":")" + id + "\"}"));
    EXPECT_TRUE(field(h->answer(call_id, kWait), "ok"));
    std::vector<pid_t> pids;
    ASSERT_EQ(start_hanging_build(*h, pid_file, pids), id);
    EXPECT_TRUE(fs::exists(work(id) / "app/package.json"));
    EXPECT_NE(testing::read_file(project() / id / "build.log").find(note + path_text(work(id)) + named),
              std::string::npos);

    fs::create_directories(work(id) / "app/node_modules/linked");
    ASSERT_TRUE(testing::bind_folder(outside, work(id) / "app/node_modules/linked"));
    cancel(*h, id, pids);
    std::string log = testing::read_file(project() / id / "build.log");
    std::size_t first = log.find(note);
    EXPECT_NE(log.find(note + path_text(work(id)) + named, first + 1), std::string::npos) << log;
  });
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  EXPECT_EQ(testing::read_file(outside / "keep.txt"), "keep");
}

TEST_F(InterruptedBuild, WithoutAListingTheNextBuildRemovesItsWorkingFolderAndKeepsItsOwn) {
  for (bool keep_work : {false, true}) {
    SCOPED_TRACE(keep_work ? "keepWork on" : "keepWork off");
    std::string old_id = killed_build(keep_work);
    fs::path pid_file = box.dir / "next-pids";
    fs::remove(pid_file);
    auto h = harness(pid_file);
    std::vector<pid_t> pids;
    std::string new_id = start_hanging_build(*h, pid_file, pids);
    ASSERT_NE(new_id, old_id);
    EXPECT_EQ(fs::exists(work(old_id)), keep_work);
    EXPECT_TRUE(fs::exists(work(new_id) / "app/package.json"));
    // The record is the listing's to settle; the running build is left alone by it too.
    EXPECT_NE(testing::read_file(project() / old_id / "meta.json").find("\"status\": \"building\""),
              std::string::npos);
    EXPECT_EQ(list_builds(*h),
              (std::map<std::string, std::string>{{old_id, "interrupted"}, {new_id, "building"}}));
    EXPECT_TRUE(fs::exists(work(new_id) / "app/package.json"));
    cancel(*h, new_id, pids);
  }
}

// The program runs once per user, but the harness beside it is another process: a build it
// runs on the same library is no leftover; the other's listing leaves its record as it is.
TEST_F(InterruptedBuild, ABuildOfAnotherProcessKeepsItsWorkingFolder) {
  settings(false);
  fs::path pid_file = box.dir / "running-pids";
  auto running = harness(pid_file);
  running->send(testing::call(++call_id, "create_project", R"({"name":"App"})"));
  ASSERT_TRUE(field(running->answer(call_id, kWait), "ok"));
  std::vector<pid_t> pids;
  std::string id = start_hanging_build(*running, pid_file, pids);

  auto other = harness();
  EXPECT_EQ(list_builds(*other), (std::map<std::string, std::string>{{id, "building"}}));
  EXPECT_NE(testing::read_file(project() / id / "meta.json").find("\"status\": \"building\""), std::string::npos);
  EXPECT_TRUE(fs::exists(work(id) / "app/package.json"));
  cancel(*running, id, pids);
  // Ended, the build is its own process's to record.
  EXPECT_EQ(list_builds(*other), (std::map<std::string, std::string>{{id, "cancelled"}}));
}

// Where the file system offers no locks (NFS without its lock service), nobody can hold a
// build's: the next listing settles a build that never ended and clears its working folder,
// as a build of this process would be known by its own state.
TEST_F(InterruptedBuild, WithoutLocksTheNextListingStillSettlesIt) {
  std::string id = killed_build(false);
  auto env = box.env(testing::standin_path());
  env.emplace_back("LD_PRELOAD", PELK_NO_FLOCK_SHIM);
  testing::HarnessSession h(PELK_HARNESS, env);
  ASSERT_EQ(h.error(), "");
  EXPECT_EQ(list_builds(h), (std::map<std::string, std::string>{{id, "interrupted"}}));
  EXPECT_NE(testing::read_file(project() / id / "meta.json").find("\"status\": \"interrupted\""), std::string::npos);
  EXPECT_EQ(work_tree_ends_as({}), std::set<std::string>{});
}

// A build whose lock cannot be tried (here its folder cannot be opened, as one its user may
// not read) is not known to have ended: its record stays "building" and its working folder
// stays.
TEST_F(InterruptedBuild, ABuildWhoseLockCannotBeTriedIsLeftAsItIs) {
  std::string id = killed_build(false);
  auto env = box.env(testing::standin_path());
  env.emplace_back("LD_PRELOAD", PELK_UNREADABLE_FOLDER_SHIM);
  env.emplace_back("PELK_UNREADABLE_FOLDER", (project() / id).string());
  testing::HarnessSession h(PELK_HARNESS, env);
  ASSERT_EQ(h.error(), "");
  EXPECT_EQ(list_builds(h), (std::map<std::string, std::string>{{id, "building"}}));
  EXPECT_NE(testing::read_file(project() / id / "meta.json").find("\"status\": \"building\""), std::string::npos);
  // Moved aside, it would be gone from here at once.
  EXPECT_TRUE(fs::exists(work(id) / "app/package.json"));
}

}  // namespace
}  // namespace pelk
