#pragma once
// Tests that run the stand-in programs put only their folder on PATH, plus what shell
// scripts need.
#include <string>

namespace pelk::testing {

inline std::string standin_path() { return std::string(PELK_STANDINS_DIR) + ":/usr/bin:/bin"; }

}  // namespace pelk::testing
