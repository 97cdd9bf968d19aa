#pragma once
// "fs.glob": Unix shell-style patterns matched one path component at a time ("?", "*", "**" as a
// whole component, "[...]" and "[!...]"), case-sensitive, wildcards matching a leading dot, both
// "/" and "\" separating components. The walk starts at each workspace root's descriptor, opens
// every folder below it without following links and so never leaves the root.

#include "base/result.hpp"

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace trelm_chat_runner::tools {

struct GlobToken {
  enum class Kind { Char, AnyChar, AnySequence, AnyRecursiveSequence, AnyWithin, AnyExcept };
  struct Range {
    char32_t first;
    char32_t last;
    bool operator==(const Range&) const = default;
  };
  Kind kind = Kind::Char;
  char32_t c = 0;
  std::vector<Range> ranges;
  bool operator==(const GlobToken&) const = default;
};

// One path component of a pattern.
struct GlobComponent {
  std::vector<GlobToken> tokens;
  bool recursive() const;
  // The component's text when it holds no wildcard.
  std::optional<std::u32string> literal() const;
  bool matches(std::u32string_view name) const;
};

struct GlobPattern {
  std::vector<GlobComponent> components;
  bool require_dir = false; // the pattern ends with a separator
};

// Compiles a pattern. An error reads "Pattern syntax error near position {}: {}", the position
// counted in characters from the start of the pattern plus `position_offset`.
base::Result<GlobPattern> compile_glob(std::string_view pattern, std::size_t position_offset = 0);

struct GlobMatches {
  nlohmann::json matches = nlohmann::json::array();
  bool truncated = false;
};

// The whole tool: matches under every canonical workspace root, relative to the root that holds
// them, at most FS_GLOB_MAX_MATCHES. Errors: "glob pattern must be relative to the workspace",
// "invalid glob pattern: {}".
base::Result<GlobMatches> glob_workspaces(const std::vector<std::filesystem::path>& workspaces,
                                          std::string_view pattern);

} // namespace trelm_chat_runner::tools
