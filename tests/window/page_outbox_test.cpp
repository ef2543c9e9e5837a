// The outbox: messages from many threads reach the page in the order each thread sent them,
// in bounded batches, few at a time.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <map>
#include <thread>
#include <vector>

#include "shell/page_outbox.h"
#include "util/json.h"

namespace pelk {
namespace {

std::string joined(const std::vector<std::string>& pieces) {
  std::string all;
  for (const auto& piece : pieces) all += piece;
  return all;
}

TEST(PageOutbox, BatchesKeepEachThreadsOrderAndWaitForThePage) {
  constexpr int kThreads = 4, kPerThread = 50000;
  std::vector<std::string> batches;
  int in_flight = 0, most_in_flight = 0;
  PageOutbox* outbox_ptr = nullptr;
  PageOutbox outbox([&](std::vector<std::string> batch, std::function<void()> done) {
    most_in_flight = std::max(most_in_flight, ++in_flight);
    batches.push_back(joined(batch));
    // The page answers a little later, as the web view does.
    auto* finish = new std::function<void()>([&in_flight, done] {
      --in_flight;
      done();
    });
    g_timeout_add(1, [](gpointer data) -> gboolean {
      auto* run = static_cast<std::function<void()>*>(data);
      (*run)();
      delete run;
      return G_SOURCE_REMOVE;
    }, finish);
  });
  outbox_ptr = &outbox;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t)
    senders.emplace_back([outbox_ptr, t] {
      for (int n = 0; n < kPerThread; ++n)
        outbox_ptr->push(event_message("test-seq", "[" + std::to_string(t) + "," + std::to_string(n) + "]"));
    });
  for (auto& sender : senders) sender.join();

  std::size_t received = 0;
  std::map<long long, long long> last;
  bool in_order = true;
  // Until the page has answered the last batch too: nothing may call the outbox after it is gone.
  for (int spins = 0; (received < kThreads * kPerThread || in_flight > 0) && spins < 100000; ++spins) {
    g_main_context_iteration(nullptr, TRUE);
    for (; !batches.empty(); batches.erase(batches.begin())) {
      // A batch of the window's own small events: more values than outside input may hold.
      auto parsed = json::parse(batches.front(), {.max_values = std::numeric_limits<std::size_t>::max()});
      ASSERT_TRUE(parsed.ok()) << parsed.error();
      EXPECT_LE(batches.front().size(), PageOutbox::kMaxBatchBytes + 100);
      for (const auto& message : parsed->as_array()) {
        const auto& payload = message.as_array().at(2).as_array();
        auto thread = static_cast<long long>(payload.at(0).as_double());
        auto n = static_cast<long long>(payload.at(1).as_double());
        if (last.count(thread) ? last[thread] + 1 != n : n != 0) in_order = false;
        last[thread] = n;
        ++received;
      }
    }
  }
  EXPECT_EQ(received, static_cast<std::size_t>(kThreads * kPerThread));
  EXPECT_TRUE(in_order);
  EXPECT_LE(most_in_flight, PageOutbox::kMaxInFlight);
}

// An outbox whose page takes every batch at once; the events it received, as (name,
// payload) with line groups handed out line by line, as the bridge does.
struct PageEvents {
  PageOutbox outbox{[this](std::vector<std::string> batch, std::function<void()> done) {
    batches.push_back(joined(batch));
    done();
  }};
  std::vector<std::string> batches;

  std::size_t groups = 0, largest_group = 0;  // bytes of its lines

  std::vector<std::pair<std::string, std::string>> received() {
    for (int spins = 0; spins < 1000 && g_main_context_iteration(nullptr, FALSE); ++spins) {
    }
    std::vector<std::pair<std::string, std::string>> events;
    for (const auto& batch : batches) {
      auto parsed = json::parse(batch);
      EXPECT_TRUE(parsed.ok()) << parsed.error();
      if (!parsed.ok()) continue;
      for (const auto& message : parsed->as_array()) {
        const auto& parts = message.as_array();
        std::string name = parts.at(1).as_string();
        if (parts.at(0).as_double() == 1) {
          events.emplace_back(name, json::write_compact(parts.at(2)));
          continue;
        }
        ++groups;
        largest_group = std::max(largest_group, json::write_compact(parts.at(3)).size());
        std::string fields = json::write_compact(parts.at(2));
        fields = fields.substr(1, fields.size() - 2);
        for (const auto& line : parts.at(3).as_array())
          events.emplace_back(name, "{" + fields + ",\"line\":" + json::quoted(line.as_string()) + "}");
      }
    }
    batches.clear();
    return events;
  }
};

// Lines travel grouped, yet the page receives each as the event it was, in order: a group
// only takes lines of the same event and fields that follow each other.
TEST(PageOutbox, LineGroupsHandOutEveryLineInOrder) {
  PageEvents page;
  std::vector<std::pair<std::string, std::string>> sent;
  LineBatch batch;
  auto line = [&](std::string_view event, std::string_view fields, std::string text) {
    batch.push_back(text);
    sent.emplace_back(event, "{" + std::string(fields) + ",\"line\":" + json::quoted(text) + "}");
  };
  auto send_lines = [&](std::string_view event, std::string_view fields) {
    page.outbox.push_lines(event, fields, batch);
    batch.clear();
  };
  auto other = [&](std::string_view event, std::string payload) {
    page.outbox.push(event_message(event, payload));
    sent.emplace_back(event, payload);
  };
  const std::string a = R"("project":"A","id":"1.0")", b = R"("project":"B","id":"1.0")";
  line("build-log", a, "first");
  send_lines("build-log", a);
  line("build-log", a, "second \"quoted\" \\ \u00e9");
  line("build-log", a, "");
  send_lines("build-log", a);
  other("build-stage", R"({"project":"A","id":"1.0","stage":"Building"})");
  line("build-log", a, "");
  send_lines("build-log", a);
  line("build-log", b, "another build's line");
  send_lines("build-log", b);
  line("tools-log", b, "another event with the same fields");
  send_lines("tools-log", b);
  line("build-log", a, "back to the first");
  send_lines("build-log", a);
  EXPECT_EQ(page.received(), sent);
  EXPECT_EQ(page.groups, 5u);

  // A flood is cut into groups of bounded size, every line kept, whether the lines come one
  // at a time or many together.
  sent.clear();
  for (int n = 0; n < 40000; ++n) {
    line("build-log", a, "line " + std::to_string(n) + " of a long run of output");
    if (n < 20000 || n % 3000 == 0) send_lines("build-log", a);
  }
  send_lines("build-log", a);
  EXPECT_EQ(page.received(), sent);
  EXPECT_LE(page.largest_group, PageOutbox::kMaxGroupBytes + 100);
}

TEST(PageOutbox, LinesOfManyThreadsKeepEachThreadsOrder) {
  PageEvents page;
  constexpr int kThreads = 4, kPerThread = 20000;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t)
    senders.emplace_back([&page, t] {
      std::string fields = "\"project\":\"P" + std::to_string(t) + "\",\"id\":\"1\"";
      for (int n = 0; n < kPerThread; ++n) {
        LineBatch line;
        line.push_back(std::to_string(n));
        page.outbox.push_lines("build-log", fields, line);
      }
    });
  for (auto& sender : senders) sender.join();
  std::map<std::string, int> next;
  int out_of_order = 0;
  auto events = page.received();
  for (const auto& [name, payload] : events) {
    auto value = json::parse(payload);
    ASSERT_TRUE(value.ok());
    std::string project = value->find("project")->as_string();
    if (std::stoi(value->find("line")->as_string()) != next[project]++) ++out_of_order;
  }
  EXPECT_EQ(events.size(), static_cast<std::size_t>(kThreads * kPerThread));
  EXPECT_EQ(out_of_order, 0);
}

// A page that runs a batch only when the test answers it, with a small queue.
struct LatePage {
  static constexpr std::size_t kLimit = 64 * 1024;
  static constexpr int kLines = 20000;  // about six times the limit

  std::vector<std::string> batches;
  std::vector<std::function<void()>> unanswered;
  PageOutbox outbox{[this](std::vector<std::string> batch, std::function<void()> done) {
                      batches.push_back(joined(batch));
                      unanswered.push_back(std::move(done));
                    },
                    kLimit};
  std::atomic<int> pushed{0};

  // A thread that prints kLines "build-log" lines one at a time.
  std::thread start_printer() {
    return std::thread([this] {
      for (int n = 0; n < kLines; ++n, ++pushed) {
        LineBatch line;
        line.push_back("line " + std::to_string(n));
        outbox.push_lines("build-log", R"("project":"P","id":"1")", line);
      }
    });
  }
  void answer_all() {
    auto answers = std::move(unanswered);
    unanswered.clear();
    for (auto& done : answers) done();
  }
};

// A page that takes nothing holds back the threads that print, once the queue is full; they
// go on when it takes the batches, and nothing is lost.
TEST(PageOutbox, APageBehindHoldsBackTheThreadsThatPrint) {
  LatePage page;
  std::thread printer = page.start_printer();
  // The page answers nothing yet: the printer stops at the limit.
  for (int spins = 0; spins < 50; ++spins) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  EXPECT_LT(page.pushed.load(), LatePage::kLines);
  // The page catches up.
  for (int spins = 0; (page.pushed.load() < LatePage::kLines || !page.unanswered.empty()) && spins < 200000; ++spins) {
    page.answer_all();
    g_main_context_iteration(nullptr, FALSE);
  }
  printer.join();
  // The last lines may still wait for the main loop.
  do {
    page.answer_all();
  } while (g_main_context_iteration(nullptr, FALSE) || !page.unanswered.empty());
  int next = 0, out_of_order = 0;
  for (const auto& batch : page.batches) {
    auto parsed = json::parse(batch);
    ASSERT_TRUE(parsed.ok());
    for (const auto& message : parsed->as_array())
      for (const auto& line : message.as_array().at(3).as_array())
        if (line.as_string() != "line " + std::to_string(next++)) ++out_of_order;
  }
  EXPECT_EQ(next, LatePage::kLines);
  EXPECT_EQ(out_of_order, 0);
}

// The page's process died: what was queued for it is dropped, and so is what comes while the
// next page loads, so the queue neither grows nor holds back the threads that print. The next
// page gets messages at once, and late word of the dead page's batches does not count
// against it.
TEST(PageOutbox, APageThatDiedHoldsNothingBackForTheNext) {
  LatePage page;
  auto send = [&](const char* event, int n) {
    page.outbox.push(event_message(event, std::to_string(n)));
    for (int spins = 0; spins < 1000 && g_main_context_iteration(nullptr, FALSE); ++spins) {
    }
  };
  for (int n = 0; n < 3; ++n) send("old", n);
  ASSERT_EQ(page.batches.size(), static_cast<std::size_t>(PageOutbox::kMaxInFlight));  // the third waits
  auto dead_page_answers = std::move(page.unanswered);

  page.outbox.page_gone();
  std::thread printer = page.start_printer();
  for (int spins = 0; page.pushed.load() < LatePage::kLines && spins < 200000; ++spins)
    g_main_context_iteration(nullptr, FALSE);
  printer.join();
  EXPECT_EQ(page.pushed.load(), LatePage::kLines);
  EXPECT_EQ(page.batches.size(), 2u) << "a batch went to no page";

  page.outbox.page_back();
  send("new", 0);
  ASSERT_EQ(page.batches.size(), 3u);
  EXPECT_TRUE(page.batches.back() == R"([[1,"new",0]])") << page.batches.back().substr(0, 200);
  for (auto& done : dead_page_answers) done();  // late word of the dead page's batches
  send("new", 1);
  send("new", 2);
  EXPECT_EQ(page.batches.size(), 4u) << "more batches with the new page than it may hold";
}

// A long answer travels as a piece of its own, whole and in its place among the events.
TEST(PageOutbox, ALongReplyKeepsItsPlaceAmongEvents) {
  std::vector<std::string> batches;
  std::size_t pieces = 0;
  PageOutbox outbox([&](std::vector<std::string> batch, std::function<void()> done) {
    pieces += batch.size();
    batches.push_back(joined(batch));
    done();
  });
  std::string answer = "[\"" + std::string(3 * PageOutbox::kMaxBatchBytes, 'x') + "\"]";
  outbox.push(event_message("before", "1"));
  outbox.push(reply_message("\"s:1\"", true, answer));
  LineBatch lines;
  lines.push_back("after the answer");
  outbox.push_lines("build-log", R"("project":"P","id":"1")", lines);
  outbox.push(reply_message("\"s:2\"", true, "2"));
  for (int spins = 0; spins < 1000 && g_main_context_iteration(nullptr, FALSE); ++spins) {
  }
  std::vector<std::string> received;
  for (const auto& batch : batches) {
    auto parsed = json::parse(batch);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    for (const auto& message : parsed->as_array()) received.push_back(json::write_compact(message));
  }
  EXPECT_EQ(received, (std::vector<std::string>{R"([1,"before",1])", "[0,\"s:1\",true," + answer + "]",
                                                R"([2,"build-log",{"project":"P","id":"1"},["after the answer"]])",
                                                R"([0,"s:2",true,2])"}));
  EXPECT_GT(pieces, batches.size()) << "the answer was copied into a batch";
}

TEST(PageOutbox, MessagesCarryRepliesAndEventsAsTheBridgeReadsThem) {
  const std::pair<std::string, std::string> cases[] = {
      {reply_message("\"s:1\"", true, "{\"a\":1}"), R"([0,"s:1",true,{"a":1}])"},
      {reply_message("\"s:2\"", false, "Build \"1.0\" not found\n"), R"([0,"s:2",false,"Build \"1.0\" not found\n"])"},
      {reply_message("\"s:3\"", true, "null"), R"([0,"s:3",true,null])"},
      {event_message("build-log", "{\"line\":\"x\"}"), R"([1,"build-log",{"line":"x"}])"},
  };
  for (const auto& [made, expected] : cases) EXPECT_EQ(made, expected);
}

}  // namespace
}  // namespace pelk
