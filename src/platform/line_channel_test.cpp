#include "platform/line_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace pelk {
namespace {

std::vector<std::string> texts(const LineBatch& batch) { return {batch.begin(), batch.end()}; }

TEST(LineChannel, BatchesSentBeforeAReceiveArriveInOrder) {
  LineChannel channel(1);
  LineBatch batch;
  batch.push_back("a");
  batch.push_back("bb");
  ASSERT_TRUE(channel.send(batch));
  EXPECT_TRUE(batch.empty());
  batch.push_back("");
  batch.push_back("ccc");
  ASSERT_TRUE(channel.send(batch));
  channel.producer_done();
  LineBatch got;
  ASSERT_EQ(channel.receive(got), LineChannel::Received::Lines);
  EXPECT_EQ(texts(got), (std::vector<std::string>{"a", "bb", "", "ccc"}));
  EXPECT_EQ(channel.receive(got), LineChannel::Received::Closed);
  EXPECT_TRUE(got.empty());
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

}  // namespace
}  // namespace pelk
