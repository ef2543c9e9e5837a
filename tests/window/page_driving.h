#pragma once
// What window tests that drive the page as a person would share: page-side helpers for the
// test script, and small helpers for the test itself.
#include <filesystem>
#include <functional>
#include <string>

#include "util/json.h"

namespace pelk::testing {

// Script statements defining until, shown, find, waitFor, gone, centre, mouse, press,
// rightClick, type, choose, frame, shot, firstStart, pickTheme, steady, inEveryLook and dropAt.
// shot(name) writes SHOTS/name.png, so the script defines SHOTS before them. A script reads
// nothing of the page it has not waited for: waitFor an element, or until (steady for a
// layout) the state it reports.
extern const char* const kPageDriving;

// A test script: SHOTS set to the shots folder, the helpers above, then body.
std::string driving_script(const std::filesystem::path& shots, const std::string& body);

std::string text_of(const json::Value* value);
std::string read_text(const std::filesystem::path& path);

// An empty folder of that name in the working folder for a test's screenshots; its path is
// printed, so a person can look at them.
std::filesystem::path fresh_shots_folder(const std::string& name);

// Polls until check() holds or a minute passes: a first start of the web engine on a cold,
// busy machine takes far longer than one on a warm machine.
bool wait_until(const std::function<bool()>& check);

// A temporary folder, removed with everything in it when the value goes.
struct ScratchDir {
  explicit ScratchDir(const std::string& prefix);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::filesystem::path path;
};

}  // namespace pelk::testing
