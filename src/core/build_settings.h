#pragma once
// The settings one build runs with: copied when its drop starts it, exactly as stored.
#include <string>

#include "core/settings.h"

namespace pelk {

struct BuildSettings {
  std::string piCountry;
  std::string piArch;
  std::string wslDistro;
  std::string expoMode;
  std::string expoToken;
  bool reuseCache = true;
  bool keepWork = false;
};

inline BuildSettings build_settings_from(const Settings& s) {
  return BuildSettings{s.piCountry, s.piArch, s.wslDistro, s.expoMode, s.expoToken, s.reuseCache, s.keepWork};
}

}  // namespace pelk
