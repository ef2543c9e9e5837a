#pragma once
// Whether eas-cli can take the unpacked project as a git work tree. Without one it refuses to
// build in non-interactive mode unless told to take the folder as it is (EAS_NO_VCS=1); a
// dropped zip rarely carries its .git.
#include <filesystem>

namespace pelk::android {

// The root holds a .git folder, or a .git file (a linked work tree or a submodule) whose
// "gitdir:" line names a folder that exists, relative paths taken from the root. Such a file
// from another machine usually names a folder that is not here: git, and eas-cli with it,
// would fail on it.
bool is_git_work_tree_root(const std::filesystem::path& root);

// What eas-cli will find: root is a git work tree root as above, and git, run there, names
// root as the top of its work tree. Not when git is not found or fails, nor when a .git it
// cannot use makes it find a repository in a folder above.
bool git_takes_root_as_work_tree(const std::filesystem::path& root);

}  // namespace pelk::android
