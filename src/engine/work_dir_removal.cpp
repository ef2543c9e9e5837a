#include "engine/work_dir_removal.h"

#include "library/work_folders.h"
#include "util/tree_removal.h"

namespace pelk::engine {

bool clear_work_dir(const BuildContext& ctx, BuildLogger& logger) {
  std::string id = ctx.work_dir.filename().native();
  TreeRemoval removal = remove_work_dir(ctx.project_dir, id);
  if (removal.complete) return true;
  logger.log_line(work_dir_left_note(ctx.work_dir, removal));
  return false;
}

}  // namespace pelk::engine
