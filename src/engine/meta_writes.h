#pragma once
// Writing the build's record while the build runs. The user may save a note into meta.json
// meanwhile; the record in memory does not know it, so the note on disk is taken over first.
#include "engine/build_context.h"
#include "library/build_record.h"

namespace pelk::engine {

// Takes the note from the meta.json on disk (when it reads), then writes the record.
// Failures are ignored: a build never stops for its record.
void write_meta_keeping_note(const BuildContext& ctx, BuildMeta& meta);

}  // namespace pelk::engine
