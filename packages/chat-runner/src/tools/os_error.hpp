#pragma once
// The platform's text for a system error, in the form the tools answer with.

#include <cerrno>
#include <string>
#include <system_error>

namespace trelm_chat_runner::tools {

inline std::string os_error_text(int error) {
  return std::system_category().message(error) + " (os error " + std::to_string(error) + ")";
}

inline std::string last_os_error_text() {
  return os_error_text(errno);
}

} // namespace trelm_chat_runner::tools
