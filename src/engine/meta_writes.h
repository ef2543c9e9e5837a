#pragma once
// Writing the build's record while the build runs. The user may save a note into meta.json
// meanwhile; the record in memory does not know it, so the note on disk is taken over first.
#include "engine/build_context.h"
#include "engine/build_logger.h"
#include "library/build_record.h"

namespace pelk::engine {

// Takes the note from the meta.json on disk, then writes the record. A meta.json that is there
// but cannot be read may hold what the user wrote by hand: it is moved aside first, as
// "meta.json.unreadable-{n}", and the log (when there is one) says so; where it cannot be
// moved, the record is not written. Other failures are ignored: a build never stops for its
// record.
void write_meta_keeping_note(const BuildContext& ctx, BuildMeta& meta, BuildLogger* logger);

}  // namespace pelk::engine
