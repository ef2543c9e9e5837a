#include "engine/meta_writes.h"

#include "util/text.h"
#include "util/unreadable_record.h"

namespace pelk::engine {

void write_meta_keeping_note(const BuildContext& ctx, BuildMeta& meta, BuildLogger* logger) {
  auto stored = read_stored_meta(ctx.build_dir);
  if (stored && *stored) meta.note = (*stored)->note;
  if (!stored) {
    // The build's outcome must be recorded, and nobody is there to ask: the old file is kept
    // under a name that says why.
    std::filesystem::path file = ctx.build_dir / kMetaFile;
    auto aside = set_unreadable_aside(file);
    if (logger)
      logger->log_line(one_line_text(
          aside ? path_text(file) + " could not be read (" + stored.error() + "), so it was kept as " + *aside +
                      " and the build's record was written anew."
                : path_text(file) + " could not be read (" + stored.error() + ") nor moved aside (" + aside.error() +
                      "), so the build's record was not written."));
    if (!aside) return;
  }
  (void)write_meta(ctx.build_dir, meta);
}

}  // namespace pelk::engine
