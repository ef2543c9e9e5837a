#include "engine/meta_writes.h"

namespace pelk::engine {

void write_meta_keeping_note(const BuildContext& ctx, BuildMeta& meta) {
  BuildMeta on_disk = read_build_meta(ctx.project_dir, meta.project, meta.id);
  // "manual" is how an unreadable meta.json reads; its empty note is not the user's.
  if (on_disk.status != "manual") meta.note = on_disk.note;
  (void)write_meta(ctx.build_dir, meta);
}

}  // namespace pelk::engine
