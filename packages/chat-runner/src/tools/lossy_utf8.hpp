#pragma once
// Bytes as UTF-8 text with every ill-formed sequence replaced by U+FFFD.

#include "base/text.hpp"

#include <string>
#include <string_view>

namespace trelm_chat_runner::tools {

inline std::string lossy_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    const std::size_t start = offset;
    if (base::text::decode_next(bytes, offset)) {
      text.append(bytes.substr(start, offset - start));
    } else {
      text.append("\xEF\xBF\xBD");
    }
  }
  return text;
}

} // namespace trelm_chat_runner::tools
