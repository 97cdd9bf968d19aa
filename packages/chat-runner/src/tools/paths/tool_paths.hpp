#pragma once
// Path resolution for one call of the file tools (and for the roots and the runner's own folder):
// on the system itself, each step counted against the call's budget
// (budget/file_tool_work.hpp), so that only a text or a tree built to cost meets its bounds, and
// then the call fails with its text.

#include "paths/path_resolution.hpp"
#include "paths/resolution_fs.hpp"

#include <stop_token>
#include <utility>

namespace trelm_chat_runner::tools {

// A resolver of its own for one call, counting against `counter`, which must outlive it.
class ToolPathResolver {
public:
  explicit ToolPathResolver(ResolutionCounter& counter, std::stop_token stop = {})
      : resolver_(system_, counter, std::move(stop)) {}

  PathResolver& get() { return resolver_; }

private:
  ResolutionFs system_;
  PathResolver resolver_;
};

} // namespace trelm_chat_runner::tools
