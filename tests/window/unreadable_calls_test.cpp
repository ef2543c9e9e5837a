// A call whose JSON the core's reader refuses is answered with the reader's error, and the
// page goes on: a lone UTF-16 surrogate, which JSON.stringify writes as \ud800.
#include <gtest/gtest.h>

#include "window_session.h"

namespace pelk::testing {
namespace {

using json::Value;

TEST(UnreadableCalls, AreRejectedWithTheReadersErrorAndThePageGoesOn) {
  WindowSession session(R"JS(
    const r = {};
    r.leading = await T.settle(T.invoke("create_project", { name: "a\ud800", startBuild: null }));
    r.trailing = await T.settle(T.invoke("create_project", { name: "\udc00", startBuild: null }));
    r.after = await T.settle(T.invoke("get_settings"));
    await T.report("calls", r);
    await T.quit();
  )JS");
  Value r = session.report("calls");
  const std::pair<const char*, const char*> refused[] = {
      {"leading", "unexpected end of hex escape at line 1 column 52"},
      {"trailing", "lone leading surrogate in hex escape at line 1 column 50"},
  };
  for (const auto& [key, error] : refused) {
    const Value* call = r.find(key);
    ASSERT_TRUE(call && call->is_object()) << key;
    EXPECT_EQ(json::write_compact(*call),
              json::write_compact(Value::object().set("ok", false).set("error", error).set("errorType", "string")));
  }
  const Value* after = r.find("after");
  ASSERT_TRUE(after && after->find("ok"));
  EXPECT_TRUE(after->find("ok")->as_bool());
  EXPECT_EQ(session.wait_exit(), 0);
}

}  // namespace
}  // namespace pelk::testing
