#include "engine/image_maker_flow.h"

#include <gtest/gtest.h>

namespace pelk::engine {
namespace {

TEST(ImageMaker, Country) {
  for (auto [setting, want] : {std::pair<const char*, const char*>{" de ", "DE"}, {"GB", "GB"}, {"DEU", "GB"},
                               {"D1", "GB"}, {"", "GB"}, {"é1", "GB"}})
    EXPECT_EQ(image_country(setting), want) << setting;
}

TEST(ImageMaker, AppName) {
  for (auto [root, want] : {std::pair<const char*, const char*>{"/w/sensor-hub_v2", "sensor"}, {"/w/a_b-c", "a"},
                            {"/w/_x", "image"}, {"/w/-x", "image"}, {"/w/plain", "plain"}})
    EXPECT_EQ(image_app_name(root), want) << root;
}

}  // namespace
}  // namespace pelk::engine
