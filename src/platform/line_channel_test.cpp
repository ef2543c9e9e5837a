#include "platform/line_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace pelk {
namespace {

std::vector<std::string> texts(const LineBatch& batch) { return {batch.begin(), batch.end()}; }

// Marks travel with their lines, also when a batch joins one already queued.
TEST(LineChannel, BatchesSentBeforeAReceiveArriveInOrder) {
  LineChannel channel(1);
  LineBatch batch;
  batch.push_back("a");
  batch.push_back("bb", true);
  ASSERT_TRUE(channel.send(batch));
  EXPECT_TRUE(batch.empty());
  EXPECT_FALSE(batch.any_marked());
  batch.push_back("", true);
  batch.push_back("ccc");
  ASSERT_TRUE(channel.send(batch));
  channel.producer_done();
  LineBatch got;
  ASSERT_EQ(channel.receive(got), LineChannel::Received::Lines);
  EXPECT_EQ(texts(got), (std::vector<std::string>{"a", "bb", "", "ccc"}));
  std::vector<bool> marks;
  for (std::size_t i = 0; i < got.size(); ++i) marks.push_back(got.marked(i));
  EXPECT_EQ(marks, (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(channel.receive(got), LineChannel::Received::Closed);
  EXPECT_TRUE(got.empty());
  EXPECT_FALSE(got.any_marked());
}

// One batch may hold more lines than the bound: it still goes in whole, and the next
// sender waits for the consumer.
TEST(LineChannel, BatchLargerThanTheBoundArrivesWhole) {
  LineChannel channel(1);
  std::vector<std::string> want;
  LineBatch big;
  for (std::size_t i = 0; i < LineChannel::kMaxQueuedLines + 100; ++i) {
    want.push_back(std::to_string(i));
    big.push_back(want.back());
  }
  want.push_back("after");
  std::thread producer([&] {
    EXPECT_TRUE(channel.send(big));
    LineBatch more;
    more.push_back("after");
    EXPECT_TRUE(channel.send(more));
    channel.producer_done();
  });
  std::vector<std::string> all;
  LineBatch got;
  while (channel.receive(got) == LineChannel::Received::Lines) all.insert(all.end(), got.begin(), got.end());
  producer.join();
  EXPECT_EQ(all, want);
}

// Long lines fill the queue by their bytes long before their count would: the next sender
// waits for the consumer.
TEST(LineChannel, SenderWaitsWhileTheQueuedBytesReachTheBound) {
  LineChannel channel(1);
  LineBatch big;
  big.push_back(std::string(LineChannel::kMaxQueuedBytes, 'x'));
  ASSERT_TRUE(channel.send(big));
  std::atomic<bool> sent{false};
  std::thread producer([&] {
    LineBatch more;
    more.push_back("after");
    EXPECT_TRUE(channel.send(more));
    sent = true;
    channel.producer_done();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(sent);
  LineBatch got;
  ASSERT_EQ(channel.receive(got), LineChannel::Received::Lines);
  EXPECT_EQ(got.size(), 1u);
  producer.join();
  ASSERT_EQ(channel.receive(got), LineChannel::Received::Lines);
  EXPECT_EQ(texts(got), std::vector<std::string>{"after"});
}

}  // namespace
}  // namespace pelk
