#pragma once
// Between opening build.log and the closing banner: unpack the source zip, recognise the
// project kind, run its flow.
#include "engine/build_context.h"
#include "engine/build_logger.h"
#include "engine/step_outcome.h"
#include "library/build_record.h"

namespace pelk::engine {

StepOutcome run_build_steps(const BuildContext& ctx, BuildMeta& meta, BuildLogger& logger);

}  // namespace pelk::engine
