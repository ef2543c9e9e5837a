#include "core/command_args.h"

#include <gtest/gtest.h>

namespace pelk {
namespace {

TEST(CommandArgs, ArgumentErrorTexts) {
  auto args = *json::parse(R"({"id": 5, "name": "x", "none": null, "reveal": "yes", "paths": ["a", 2], "rel": 3})");
  CommandArgs taken("read_log", &args);
  EXPECT_EQ(taken.string("project").error(),
            "invalid args `project` for command `read_log`: command read_log missing required key project");
  EXPECT_EQ(taken.string("id").error(),
            "invalid args `id` for command `read_log`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(taken.string("none").error(),
            "invalid args `none` for command `read_log`: invalid type: null, expected a string");
  EXPECT_EQ(taken.boolean("reveal").error(),
            "invalid args `reveal` for command `read_log`: invalid type: string \"yes\", expected a boolean");
  EXPECT_EQ(taken.strings("paths").error(),
            "invalid args `paths` for command `read_log`: invalid type: integer `2`, expected a string");
  EXPECT_EQ(taken.optional_string("rel").error(),
            "invalid args `rel` for command `read_log`: invalid type: integer `3`, expected a string");
  EXPECT_EQ(taken.string("name").value(), "x");
}

TEST(CommandArgs, OptionalStringsTakeAbsentAndNullAsNone) {
  auto args = *json::parse(R"({"a": null, "b": ""})");
  CommandArgs taken("copy_path", &args);
  EXPECT_FALSE(taken.optional_string("a").value().has_value());
  EXPECT_EQ(taken.optional_string("b").value(), std::optional<std::string>(""));
  EXPECT_FALSE(taken.optional_string("missing").value().has_value());
}

TEST(CommandArgs, BytePayloadIsRefusedForEveryKey) {
  CommandArgs taken("open_path", nullptr);
  const char* expected =
      "invalid args `reveal` for command `open_path`: command open_path expected a value for key reveal but the IPC "
      "call used a bytes payload";
  EXPECT_EQ(taken.boolean("reveal").error(), expected);
}

}  // namespace
}  // namespace pelk
