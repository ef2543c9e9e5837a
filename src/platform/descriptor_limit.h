#pragma once
// The process's limit of open descriptors, raised at start from the soft limit to the hard
// one: a walk down a deep folder tree holds one descriptor per level, and the soft limit a
// session gives (1,024, often less) runs out long before the hard one.
namespace pelk {

// Answers false when the system refuses; the limit then stays as it was.
bool raise_descriptor_limit();

}  // namespace pelk
