#pragma once
// A text from the service as an error text quotes it back. Error texts wait in the outgoing queue
// while the service does not read, so each quote is bounded: any path the system can use is
// quoted whole, a longer text is cut at a character boundary with its full size noted.

#include "base/utf8.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace trelm_chat_runner::tools {

// The system's own limit on a path (PATH_MAX).
inline constexpr std::size_t kMaxEchoedBytes = 4096;

inline std::string echoed(std::string_view text) {
  if (text.size() <= kMaxEchoedBytes) {
    return std::string(text);
  }
  const std::size_t end = base::utf8::boundary_at_or_before(text, kMaxEchoedBytes);
  return std::string(text.substr(0, end)) + "...(cut, " + std::to_string(text.size()) +
         " bytes in all)";
}

} // namespace trelm_chat_runner::tools
