// The real window under Xvfb: the page bridge, events, the window's size, the single-instance
// hand-over, drops, the clipboard, and a screenshot. Each test drives the page through a
// script that the program runs in the page (PELK_TEST_SCRIPT).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/dispatcher.h"
#include "shell/content_type.h"
#include "window_session.h"

namespace pelk::testing {
namespace {

namespace fs = std::filesystem;
using json::Value;

// "<missing>" for an absent or non-string value, so a failed EXPECT_EQ prints a readable mismatch
// instead of dereferencing null.
std::string text_of(const Value* value) { return value && value->is_string() ? value->as_string() : "<missing>"; }
bool bool_of(const Value* value) { return value && value->is_bool() && value->as_bool(); }
// -1 for an absent or non-number value. The cast truncates toward zero, e.g. 12.7 gives 12.
long long number_of(const Value* value) {
  return value && value->is_number() ? static_cast<long long>(value->as_double()) : -1;
}

// Must give the same numbers as the page script's fnv1a. There, Math.imul and >>> 0 keep the
// arithmetic at 32 unsigned bits, as uint32_t wraparound does here.
std::uint32_t fnv1a(const std::string& bytes) {
  std::uint32_t hash = 2166136261u;
  // unsigned char keeps bytes 0x80 and above from sign-extending, matching the page's Uint8Array
  // values of 0 to 255.
  for (unsigned char c : bytes) hash = (hash ^ c) * 16777619u;
  return hash;
}

std::string read_bytes(const fs::path& path) {
  // Binary mode keeps the bytes exactly as stored, so sizes and hashes match what fetch returns.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Bridge, InvokeAnswersErrorsAndUnknownCommands) {
  WindowSession session(R"JS(
    const r = {};
    r.answer = await T.settle(T.invoke("get_settings", {}));
    r.argError = await T.settle(T.invoke("set_settings", {}));
    r.notFound = await T.settle(T.invoke("no_such_command", {}));
    r.noArgs = await T.settle(window.__PELK__.invoke("active_build"));
    await T.report("roundtrip", r);
    await T.quit();
  )JS");
  // Each entry is settle's result: {ok, value} when answered, {ok:false, error, errorType} when
  // refused.
  Value r = session.report("roundtrip");
  const Value* answer = r.find("answer");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(bool_of(answer->find("ok")));
  const Value* settings = answer->find("value");
  ASSERT_TRUE(settings && settings->is_object());
  EXPECT_FALSE(text_of(settings->find("libraryRoot")).empty());
  // Read from the sandbox's fresh config folder, where no settings were saved before.
  EXPECT_EQ(text_of(settings->find("piCountry")), "GB");

  const std::pair<const char*, const char*> failures[] = {
      {"argError", "invalid args `settings` for command `set_settings`: command set_settings missing required key settings"},
      {"notFound", "Command no_such_command not found"},
  };
  for (const auto& [key, text] : failures) {
    const Value* failure = r.find(key);
    ASSERT_TRUE(failure) << key;
    EXPECT_FALSE(bool_of(failure->find("ok"))) << key;
    EXPECT_EQ(text_of(failure->find("errorType")), "string") << key;  // a plain string, not an Error
    EXPECT_EQ(text_of(failure->find("error")), text) << key;
  }
  // noArgs calls window.__PELK__.invoke directly, skipping T.invoke's {} default, so the command
  // gets no arguments at all.
  const Value* no_args = r.find("noArgs");
  ASSERT_TRUE(no_args);
  EXPECT_TRUE(bool_of(no_args->find("ok")));
  EXPECT_TRUE(no_args->find("value") && no_args->find("value")->is_null());
  EXPECT_EQ(session.wait_exit(), 0);
}

// Replies and events reach the page as one text: whatever they hold comes out unchanged.
TEST(Bridge, TextsArriveUnchanged) {
  // Each text is used as a command name. No such command exists, so every reply is the not-found
  // error carrying the name back, and the texts come back through the reply path.
  WindowSession session(R"JS(
    const texts = ["it's", "back\\slash", "\\'", "quote \"", "line\nfeed", "\u2028\u2029", "é ✓ 😀", "</script>", "\u0001"];
    const out = [];
    for (const text of texts) out.push((await T.settle(T.invoke(text))).error);
    await T.report("texts", { texts, out });
    await T.quit();
  )JS");
  Value r = session.report("texts");
  ASSERT_TRUE(r.find("texts") && r.find("out"));
  const auto& texts = r.find("texts")->as_array();
  const auto& out = r.find("out")->as_array();
  // Equal lengths are checked before indexing, so out[i] exists for every i.
  ASSERT_EQ(out.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(text_of(&out[i]), command_not_found_text(texts[i].as_string()));
  EXPECT_EQ(session.wait_exit(), 0);
}

// test:task stays unanswered until test:release. Both inline calls must be answered meanwhile, or
// the script would never reach the release.
TEST(Bridge, TaskCommandAnswersWhileInlineCommandsAreServed) {
  WindowSession session(R"JS(
    const order = [];
    const task = T.invoke("test:task").then((value) => order.push("task:" + value));
    order.push("inline:" + JSON.stringify(await T.invoke("active_build")));
    order.push("inline:" + JSON.stringify((await T.invoke("get_settings")).reuseCache));
    await T.invoke("test:release");
    await task;
    await T.report("order", order);
    await T.quit();
  )JS");
  // Both inline answers are pushed before the task's, which is the order the expected array pins
  // down.
  EXPECT_EQ(json::write_compact(session.report("order")), R"(["inline:null","inline:true","task:released"])");
  EXPECT_EQ(session.wait_exit(), 0);
}

TEST(Bridge, PageFilesAreServedFromTheAppScheme) {
  std::string paths = "[";
  std::vector<std::pair<std::string, std::string>> expected;  // key, bytes
  for (const auto& entry : fs::recursive_directory_iterator(PELK_PAGE_DIR)) {
    if (!entry.is_regular_file()) continue;
    // Keys are paths from the page folder with forward slashes, e.g. "/index.html".
    std::string key = "/" + fs::relative(entry.path(), PELK_PAGE_DIR).generic_string();
    // Builds a JSON array with a comma before every entry but the first, e.g.
    // ["/index.html","/assets/a.js"].
    paths += (expected.empty() ? "" : ",") + json::quoted(key);
    expected.emplace_back(key, read_bytes(entry.path()));
  }
  paths += "]";
  // The array is written into the script's first statement, and the rest of the script follows it.
  WindowSession session("const paths = " + paths + R"JS(;
    const fnv1a = (bytes) => {
      let hash = 2166136261;
      for (const b of bytes) hash = Math.imul(hash ^ b, 16777619) >>> 0;
      return hash;
    };
    const out = {};
    for (const path of paths) {
      const response = await fetch(path);
      const bytes = new Uint8Array(await response.arrayBuffer());
      out[path] = { status: response.status, type: response.headers.get("content-type"), size: bytes.length, hash: fnv1a(bytes) };
    }
    const missing = await fetch("/assets/no-such-file.js");
    out.missing = { status: missing.status };
    out.location = String(location.href);
    await T.report("assets", out);
    await T.quit();
  )JS");
  Value out = session.report("assets");
  EXPECT_EQ(text_of(out.find("location")), "pelk://app/index.html");
  for (const auto& [key, bytes] : expected) {
    const Value* served = out.find(key);
    ASSERT_TRUE(served) << key;
    EXPECT_EQ(number_of(served->find("status")), 200) << key;
    EXPECT_EQ(text_of(served->find("type")), content_type_for(key)) << key;
    EXPECT_EQ(number_of(served->find("size")), static_cast<long long>(bytes.size())) << key;
    // The hash fits in 32 bits, so the page's number converts to long long without loss.
    EXPECT_EQ(number_of(served->find("hash")), static_cast<long long>(fnv1a(bytes))) << key;
  }
  const Value* missing = out.find("missing");
  ASSERT_TRUE(missing);
  EXPECT_EQ(number_of(missing->find("status")), 404);
  EXPECT_EQ(session.wait_exit(), 0);
}

TEST(Bridge, PageCannotLeaveTheAppSchemeOrGainPermissions) {
  // The 500 ms sleeps give each navigation time to happen, or be refused, before location is read.
  WindowSession session(R"JS(
    const out = {};
    out.popup = window.open("https://example.com/") === null;
    location.href = "https://example.com/";
    await T.sleep(500);
    out.afterLink = String(location.href);
    location.href = "file:///etc/hostname";
    await T.sleep(500);
    out.afterFile = String(location.href);
    out.notification = typeof Notification === "undefined" ? "denied" : await Notification.requestPermission();
    await T.report("safety", out);
    await T.quit();
  )JS");
  Value out = session.report("safety");
  // window.open returns null when no new window was opened.
  EXPECT_TRUE(bool_of(out.find("popup")));
  EXPECT_EQ(text_of(out.find("afterLink")), "pelk://app/index.html");
  EXPECT_EQ(text_of(out.find("afterFile")), "pelk://app/index.html");
  // "denied" is reported either when the page has no Notification API or when the request is
  // refused.
  EXPECT_EQ(text_of(out.find("notification")), "denied");
  EXPECT_EQ(session.wait_exit(), 0);
}

TEST(Events, ArriveInOrderAcrossThreads) {
  WindowSession session(R"JS(
    const last = new Map();
    let total = 0, outOfOrder = 0, logs = 0, logsAtFinish = -1, unlistened = 0;
    await window.__PELK__.listen("test-seq", ({ event, payload }) => {
      if (event !== "test-seq") outOfOrder++;
      if (payload.n !== (last.has(payload.thread) ? last.get(payload.thread) + 1 : 0)) outOfOrder++;
      last.set(payload.thread, payload.n);
      total++;
    });
    const unlisten = await window.__PELK__.listen("test-seq", () => unlistened++);
    unlisten();
    let badLines = 0;
    // Lines travel grouped; each still arrives as its own event with its whole payload.
    await window.__PELK__.listen("build-log", ({ event, payload }) => {
      const keys = Object.keys(payload).join();
      if (event !== "build-log" || keys !== "project,id,line" || payload.project !== "Demo" || payload.id !== "1.0.0" ||
          payload.line !== "[" + logs + "] compiling module " + (logs % 97) + " 'src\\m.rs' \"\u00e9\u2028\"") badLines++;
      logs++;
    });
    let secondListener = 0;
    const stopSecond = await window.__PELK__.listen("build-log", () => { if (++secondListener === 100) stopSecond(); });
    const finished = new Promise((resolve) =>
      window.__PELK__.listen("build-finished", ({ payload }) => { logsAtFinish = logs; resolve(payload.status); }));
    await T.invoke("test:emit", { threads: 4, count: 3000 });
    await T.invoke("test:build", { lines: 20000 });
    const status = await finished;
    while (total < 12000) await T.sleep(20);
    await T.report("events", { total, outOfOrder, logs, logsAtFinish, unlistened, status, badLines, secondListener });
    await T.quit();
  )JS");
  Value out = session.report("events");
  // 4 threads × 3000 events = 12000. The script waits until all have arrived. outOfOrder counts a
  // wrong event name or any n that is not one more than that thread's last.
  EXPECT_EQ(number_of(out.find("total")), 12000);
  EXPECT_EQ(number_of(out.find("outOfOrder")), 0);
  EXPECT_EQ(number_of(out.find("logsAtFinish")), 20000);  // the last line came before the end
  EXPECT_EQ(number_of(out.find("badLines")), 0);
  EXPECT_EQ(number_of(out.find("secondListener")), 100);  // no line after it stopped listening
  // The second test-seq listener was removed before any event was sent.
  EXPECT_EQ(number_of(out.find("unlistened")), 0);
  EXPECT_EQ(text_of(out.find("status")), "success");
  EXPECT_EQ(session.wait_exit(), 0);
}

TEST(Events, CodeAwaitingAnAnswerRunsBeforeTheEventsBehindIt) {
  WindowSession session(R"JS(
    let after = 0;
    await window.__PELK__.listen("test-after", () => after++);
    await T.invoke("test:emit", { threads: 0, count: 0, afterAnswer: 3 });
    const seenWhenAnswered = after;
    while (after < 3) await T.sleep(20);
    await T.report("order", { seenWhenAnswered, after });
    await T.quit();
  )JS");
  Value out = session.report("order");
  // The three events are sent after the answer. 0 here means the code after the await ran before
  // their listener did.
  EXPECT_EQ(number_of(out.find("seenWhenAnswered")), 0);
  EXPECT_EQ(number_of(out.find("after")), 3);
  EXPECT_EQ(session.wait_exit(), 0);
}

// Whatever way a batch reaches the page, payloads and answers arrive as JSON reads them: a
// "__proto__" key is a member like any other, not the object's prototype.
TEST(Events, PayloadsArriveAsJsonReadsThem) {
  WindowSession session(R"JS(
    const sent = JSON.parse('{"__proto__":{"polluted":1}}');
    Object.assign(sent, { text: "\u2028 \\ ' \"", n: [-0.5, 1e300, null] });
    const echoed = new Promise((resolve) => window.__PELK__.listen("test-echo", ({ payload }) => resolve(payload)));
    await T.invoke("test:emit", { threads: 0, count: 0, echo: sent });
    const got = await echoed;
    await T.report("echo", {
      same: JSON.stringify(got) === JSON.stringify(sent),
      ownKey: Object.prototype.hasOwnProperty.call(got, "__proto__"),
      plainPrototype: Object.getPrototypeOf(got) === Object.prototype,
      polluted: got.polluted === undefined ? null : got.polluted,
    });
    await T.quit();
  )JS");
  Value out = session.report("echo");
  EXPECT_TRUE(bool_of(out.find("same")));
  // JSON.parse makes "__proto__" an own member, and the echo must keep it that way.
  EXPECT_TRUE(bool_of(out.find("ownKey")));
  EXPECT_TRUE(bool_of(out.find("plainPrototype")));
  // An absent polluted is reported as null. A set prototype would have shown its value here.
  EXPECT_TRUE(out.find("polluted") && out.find("polluted")->is_null());
  EXPECT_EQ(session.wait_exit(), 0);
}

TEST(Window, OpensAt1280x800AndKeepsItsMinimumSize) {
  // The resize asks for 500x300, below the minimum. The script checks up to 50 times, 50 ms apart,
  // for the width to change.
  WindowSession session(R"JS(
    const opened = await T.invoke("test:window");
    await T.invoke("test:resize", { width: 500, height: 300 });
    let shrunk = opened;
    for (let i = 0; i < 50; i++) {
      await T.sleep(50);
      shrunk = await T.invoke("test:window");
      if (shrunk.width !== opened.width) break;
    }
    await T.report("window", { opened, shrunk, title: document.title });
    await T.quit();
  )JS");
  Value out = session.report("window");
  const Value* opened = out.find("opened");
  const Value* shrunk = out.find("shrunk");
  ASSERT_TRUE(opened && shrunk);
  EXPECT_EQ(number_of(opened->find("width")), 1280);
  EXPECT_EQ(number_of(opened->find("height")), 800);
  EXPECT_EQ(text_of(opened->find("title")), "Pelk Builder");
  EXPECT_TRUE(bool_of(opened->find("decorated")));
  EXPECT_TRUE(bool_of(opened->find("resizable")));
  EXPECT_TRUE(bool_of(opened->find("visible")));
  // The window is held at 980x620 rather than going down to 500x300.
  EXPECT_EQ(number_of(shrunk->find("width")), 980);
  EXPECT_EQ(number_of(shrunk->find("height")), 620);
  EXPECT_EQ(text_of(out.find("title")), "Pelk Builder");
  EXPECT_EQ(session.wait_exit(), 0);
}

// Shown windows with the title: GTK's small helper windows (10x10 and less) do not count.
int count_top_level_windows(const std::string& title) {
  ProcessOptions options;
  options.argv = {"xwininfo", "-root", "-children"};
  std::string out;
  // -1 when xwininfo fails, which no expected count matches.
  if (run_with_timeout(options, std::chrono::seconds(10), &out) != 0) return -1;
  int count = 0;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // The title is matched with its quotes, so a window named "Pelk Builder 2" is not counted for
    // "Pelk Builder".
    if (line.find("\"" + title + "\"") == std::string::npos) continue;
    int width = 0, height = 0;
    auto paren = line.rfind(')');
    // The size is read after the last ')'. For a line such as 0x2a00003 "Pelk Builder": ("a" "b")
    // 1280x800+0+0  +0+0 this gives 1280 and 800. Both must exceed 100.
    if (paren != std::string::npos && std::sscanf(line.c_str() + paren + 1, " %dx%d", &width, &height) == 2 &&
        width > 100 && height > 100)
      ++count;
  }
  return count;
}

TEST(SingleInstance, SecondStartHandsOverAndRaisesTheFirstWindow) {
  WindowSession first(R"JS(
    await T.invoke("test:hide");
    await T.report("hidden", await T.invoke("test:window"));
    let state = await T.invoke("test:window");
    while (!state.visible) { await T.sleep(50); state = await T.invoke("test:window"); }
    // Focus follows the show; give a loaded machine a few seconds for it.
    for (let i = 0; i < 100 && !state.active; i++) { await T.sleep(50); state = await T.invoke("test:window"); }
    await T.report("raised", state);
    // Stay open while the test counts the windows on the display.
    await T.sleep(3000);
    await T.quit();
  )JS");
  // The first window is hidden before the second start, so the raised report can show that the
  // hand-over brought it back.
  Value hidden = first.report("hidden");
  EXPECT_FALSE(bool_of(hidden.find("visible")));

  ProcessOptions second;
  second.argv = {PELK_BUILDER, "--some-argument", "file.zip"};
  // Same sandbox home and runtime folder as the first session. An empty PELK_TEST_SCRIPT is added
  // after the one copied from it.
  second.env = first.env();
  second.env.emplace_back("PELK_TEST_SCRIPT", "");
  std::string printed;
  // The second start must end within 30 s with code 0 and print nothing to standard output.
  EXPECT_EQ(run_with_timeout(second, std::chrono::seconds(30), &printed), 0);
  EXPECT_EQ(printed, "");

  Value raised = first.report("raised");
  EXPECT_TRUE(bool_of(raised.find("visible")));
  EXPECT_FALSE(bool_of(raised.find("iconified")));
  EXPECT_TRUE(bool_of(raised.find("active")));
  // Counted while the first script sleeps its 3 s: two starts leave one shown window.
  EXPECT_EQ(count_top_level_windows("Pelk Builder"), 1);
  EXPECT_EQ(first.wait_exit(), 0);
}

// scale is the GDK_SCALE value given to the window. factor is what page coordinates are multiplied
// by in the expected events.
struct DropCase {
  const char* scale;
  double factor;
};

// Shown by the test runner in place of the case's bytes.
void PrintTo(const DropCase& c, std::ostream* os) { *os << "GDK_SCALE=" << c.scale; }

class Drops : public ::testing::TestWithParam<DropCase> {};

TEST_P(Drops, ReachThePageInPhysicalPixels) {
  WindowSession session(R"JS(
    const seen = [];
    await window.__PELK__.listen("window:drag-drop", ({ event, payload }) => seen.push({ event, payload }));
    const paths = ["/home/user/My Project.zip", "/home/user/notes"];
    await T.invoke("test:drop", { type: "enter", paths, x: 10, y: 20 });
    await T.invoke("test:drop", { type: "over", x: 11, y: 21 });
    await T.invoke("test:drop", { type: "leave" });
    await T.invoke("test:drop", { type: "drop", paths, x: 12, y: 22 });
    while (seen.length < 4) await T.sleep(20);
    await T.report("drops", { seen, href: location.href });
    await T.quit();
  )JS",
                        {{"GDK_SCALE", GetParam().scale}});
  Value out = session.report("drops");
  double f = GetParam().factor;
  // For example, at scale 2 the enter at (10, 20) is expected as (20, 40). The cast writes whole
  // numbers, as the page reports them.
  auto position = [f](double x, double y) {
    Value p = Value::object();
    p.set("x", static_cast<long long>(x * f)).set("y", static_cast<long long>(y * f));
    return p;
  };
  Value paths = Value::array();
  paths.push("/home/user/My Project.zip").push("/home/user/notes");
  Value expected = Value::array();
  auto event = [](Value payload) {
    Value e = Value::object();
    e.set("event", "window:drag-drop").set("payload", std::move(payload));
    return e;
  };
  expected.push(event(Value::object().set("type", "enter").set("paths", paths).set("position", position(10, 20))));
  expected.push(event(Value::object().set("type", "over").set("position", position(11, 21))));
  // A leave carries no paths and no position.
  expected.push(event(Value::object().set("type", "leave")));
  expected.push(event(Value::object().set("type", "drop").set("paths", paths).set("position", position(12, 22))));
  const Value* seen = out.find("seen");
  ASSERT_TRUE(seen);
  // The whole list is compared as compact JSON, so a missing, extra or reordered event fails.
  EXPECT_EQ(json::write_compact(*seen), json::write_compact(expected));
  EXPECT_EQ(text_of(out.find("href")), "pelk://app/index.html");
  EXPECT_EQ(session.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, Drops, ::testing::Values(DropCase{"1", 1}, DropCase{"2", 2}),
                         [](const ::testing::TestParamInfo<DropCase>& info) {
                           // Test names such as Scale1 and Scale2 come from the scale text.
                           return std::string("Scale") + info.param.scale;
                         });

TEST(Clipboard, FileListsAndTextGoThroughTheDesktopClipboard) {
  WindowSession session(R"JS(
    await T.report("clipboard", await T.invoke("test:clipboard"));
    await T.quit();
  )JS");
  Value out = session.report("clipboard");
  // After cut, copy and then text, the clipboard is expected to hold no files and no cut mark. The
  // non-ASCII file name must survive the trip.
  EXPECT_EQ(json::write_compact(out),
            R"({"setCut":true,"afterCut":{"cut":true,"files":["/tmp/pelk clip/a.zip","/tmp/pelk clip/Ärger.txt"]},)"
            R"("setCopy":true,"afterCopy":{"cut":false,"files":["/tmp/pelk clip/a.zip"]},)"
            R"("setText":true,"afterText":{"cut":false,"files":[]}})");
  EXPECT_EQ(session.wait_exit(), 0);
}

// Each case opens one dialog from the page and answers it from the window's side.
struct DialogCase {
  const char* name;
  const char* call;      // JS expression run in the page; its value is reported
  const char* response;  // "accept" or "cancel"
  // "message" for alert and confirm, "folder" for the folder picker.
  const char* kind;
  const char* expected;  // the page's result as compact JSON; "FOLDER" stands for the folder offered
};

void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

class Dialogs : public ::testing::TestWithParam<DialogCase> {};

TEST_P(Dialogs, AreNativeAndAnswerThePage) {
  const DialogCase& c = GetParam();
  // The answer is arranged before the call, so the dialog the call opens is answered.
  std::string script = std::string("await T.invoke(\"test:answer_dialog\", { response: \"") + c.response + "\" });\n";
  // Running the call inside then turns a synchronous throw into a rejection that settle catches.
  script += std::string("const result = await T.settle(Promise.resolve().then(() => ") + c.call + "));\n";
  script += "await T.report(\"result\", result.ok ? result.value : { error: result.error });\n";
  script += "await T.quit();\n";
  WindowSession session(script);
  // "dialog" is read first. It must be printed before "result", because report skips and drops the
  // lines it passes.
  Value shown = session.report("dialog");
  Value result = session.report("result");
  EXPECT_EQ(text_of(shown.find("kind")), c.kind);
  std::string expected = c.expected;
  // "FOLDER" becomes the offered folder as a JSON string, e.g. the folder X gives "\"X\"".
  if (expected == "FOLDER") expected = json::quoted(text_of(shown.find("folder")));
  EXPECT_EQ(json::write_compact(result), expected);
  if (std::string(c.kind) == "message") {
    EXPECT_EQ(text_of(shown.find("text")), "Delete build 1.0.0?");
  } else {
    EXPECT_EQ(text_of(shown.find("title")), "Choose the library folder");
    EXPECT_NE(text_of(shown.find("folder")), "");
  }
  EXPECT_EQ(session.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Page, Dialogs,
    ::testing::Values(
        DialogCase{"alert", "alert('Delete build 1.0.0?')", "accept", "message", "null"},
        DialogCase{"confirmOk", "confirm('Delete build 1.0.0?')", "accept", "message", "true"},
        DialogCase{"confirmCancel", "confirm('Delete build 1.0.0?')", "cancel", "message", "false"},
        DialogCase{"pickFolder",
                   "T.invoke('plugin:dialog|open', {options: {directory: true, defaultPath: '/tmp', title: 'Choose the library folder'}})",
                   "accept", "folder", "FOLDER"},
        DialogCase{"pickCancelled",
                   "T.invoke('plugin:dialog|open', {options: {directory: true, defaultPath: '/tmp', title: 'Choose the library folder'}})",
                   "cancel", "folder", "null"}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

TEST(Screenshot, WindowShowsThePage) {
  // The script sleeps 60 s after reporting, so the window stays up while import grabs it.
  // wait_exit is never called, so the destructor kills the program.
  WindowSession session(R"JS(
    // The page has drawn its top bar, then had time to paint it.
    while (!document.querySelector(".topbar")) await T.sleep(25);
    await document.fonts.ready;
    await T.sleep(1500);
    await T.report("shown", { title: document.title, body: document.body.innerText.length });
    await T.sleep(60000);
  )JS");
  Value shown = session.report("shown");
  EXPECT_EQ(text_of(shown.find("title")), "Pelk Builder");
  fs::path shot = fs::current_path() / "window-screenshot.png";
  ProcessOptions grab;
  grab.argv = {"import", "-window", "root", shot.string()};
  ASSERT_EQ(run_with_timeout(grab, std::chrono::seconds(30)), 0);
  // A blank or unpainted window has one or two colours; the page has text and shapes.
  ProcessOptions colours;
  // The window sits at the screen's top left at 1280x800, so this crop is the window. %k counts
  // its distinct colours.
  colours.argv = {"convert", shot.string(), "-crop", "1280x800+0+0", "-format", "%k", "info:"};
  std::string count;
  ASSERT_EQ(run_with_timeout(colours, std::chrono::seconds(30), &count), 0);
  // More than 8 colours means text and shapes were painted, not a blank window.
  EXPECT_GT(std::atoi(count.c_str()), 8) << "screenshot at " << shot;
  std::printf("screenshot: %s (%s colours)\n", shot.c_str(), count.c_str());
}

}  // namespace
}  // namespace pelk::testing
