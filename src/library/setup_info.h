#pragma once
// What the first-run dialog offers: the default library and a previous one, if any.
#include "util/json.h"
#include "util/result.h"

namespace pelk {

Result<json::Value> get_setup_info();

}  // namespace pelk
