#pragma once
// Finding a JSON value among other text (a tool's answer with lines around its JSON).
#include <cstddef>
#include <optional>
#include <string_view>

namespace pelk::json {

// Where the first "{" or "[" of text is from which a value reads (as parse_leading_value
// reads it, whatever follows) that is an object or a non-empty list of objects. Found in one
// pass over text however it is made: the reads from every such start go on side by side.
std::optional<std::size_t> find_object_value(std::string_view text);

}  // namespace pelk::json
