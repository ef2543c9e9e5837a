#pragma once
// The page's build commands: list, delete, add a manual build, read the log, set the note.
#include <filesystem>
#include <string>
#include <vector>

#include "core/app.h"
#include "library/build_record.h"
#include "util/json.h"
#include "util/result.h"

namespace pelk {

struct FileEntry {
  std::string rel;  // relative to the build folder, '/' between components
  std::uint64_t size = 0;
};

// Appends the files under folder (depth first, links followed), relative to base; the
// build's own meta.json and the temporary files of copies into the build are left out (those
// of copies cut off removed), and so is a folder that cannot be read. Fails, naming
// the folder relative to base, only where one could not be opened or read for want of
// descriptors or memory: the list would be short.
Status list_build_files(const std::filesystem::path& base, const std::filesystem::path& folder,
                        std::vector<FileEntry>& out);

// The builds as compact JSON text, written build by build: a listing holds little more than
// its answer, however many builds the project has.
Result<std::string> list_builds(App& app, const std::string& project);
Status delete_build(App& app, const std::string& project, const std::string& id);
Result<BuildMeta> create_manual_build(App& app, const std::string& project);
Result<std::string> read_log(App& app, const std::string& project, const std::string& id);
Status update_note(App& app, const std::string& project, const std::string& id, const std::string& note);

// Creates a new build folder in the project: the first candidate, or, when a folder of that
// number appears meanwhile, the next free number. Creation decides, so two callers never
// get the same folder. Answers the number used.
Result<std::string> create_new_build_folder(const std::filesystem::path& project_dir, std::string candidate);

}  // namespace pelk
