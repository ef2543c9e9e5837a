#pragma once
// The answer of a build step, a flow and the whole build.
#include <string>
#include <utility>

namespace pelk::engine {

struct StepOutcome {
  enum class Kind { Ok, Cancelled, Failed };
  Kind kind = Kind::Ok;
  std::string message;  // the sentence for the user when Failed

  static StepOutcome ok() { return {}; }
  static StepOutcome cancelled() { return {Kind::Cancelled, {}}; }
  static StepOutcome failed(std::string sentence) { return {Kind::Failed, std::move(sentence)}; }

  bool is_ok() const { return kind == Kind::Ok; }
  bool is_cancelled() const { return kind == Kind::Cancelled; }
  bool is_failed() const { return kind == Kind::Failed; }
};

}  // namespace pelk::engine
