#pragma once
// A library on disk as the program finds it, for window tests that start on a chosen
// project: the settings that point at it and finished builds with their files.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "page_driving.h"

namespace pelk::testing {

// A scratch folder holding a library (empty at first) and the settings that point at it.
struct LibraryScratch {
  explicit LibraryScratch(const std::string& prefix);
  // The environment under which the program reads those settings.
  std::vector<std::pair<std::string, std::string>> env() const;
  ScratchDir work;
  std::filesystem::path library;
};

// settings.json under config_home that names library as the library folder, set-up done.
void write_library_settings(const std::filesystem::path& config_home, const std::filesystem::path& library);

struct FinishedBuild {
  std::string project;
  std::string id;
  // Paths below the build folder ("output/app.exe", "build.log") and their contents.
  std::vector<std::pair<std::string, std::string>> files;
};

// The build's folder in library with its files and a meta.json of a successful build whose
// app is the project in that version, filed from "Pelk-Decoder-{id}.zip".
void write_finished_build(const std::filesystem::path& library, const FinishedBuild& build);

}  // namespace pelk::testing
