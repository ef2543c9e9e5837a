// The outbox: messages from many threads reach the page in the order each thread sent them,
// in bounded batches, one batch at a time.
#include <glib.h>
#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

#include "shell/page_outbox.h"
#include "util/json.h"

namespace pelk {
namespace {

TEST(PageOutbox, BatchesKeepEachThreadsOrderAndWaitForThePage) {
  constexpr int kThreads = 4, kPerThread = 5000;
  std::vector<std::string> batches;
  bool in_flight = false;
  bool overlapped = false;
  PageOutbox* outbox_ptr = nullptr;
  PageOutbox outbox([&](std::string batch, std::function<void()> done) {
    if (in_flight) overlapped = true;
    in_flight = true;
    batches.push_back(std::move(batch));
    // The page answers a little later, as evaluate_javascript does.
    auto* finish = new std::function<void()>([&in_flight, done] {
      in_flight = false;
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
  for (int spins = 0; received < kThreads * kPerThread && spins < 100000; ++spins) {
    g_main_context_iteration(nullptr, TRUE);
    for (; !batches.empty(); batches.erase(batches.begin())) {
      auto parsed = json::parse(batches.front());
      ASSERT_TRUE(parsed.ok()) << parsed.error();
      EXPECT_LE(parsed->as_array().size(), PageOutbox::kMaxBatchMessages);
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
  EXPECT_FALSE(overlapped);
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
