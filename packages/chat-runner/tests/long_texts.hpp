#pragma once
// Long texts of the kind a hostile service sends: a part over and over.

#include <cstddef>
#include <string>
#include <string_view>

namespace long_texts {

inline std::string repeated(std::string_view part, std::size_t times) {
  std::string text;
  text.reserve(part.size() * times);
  for (std::size_t i = 0; i < times; ++i) {
    text += part;
  }
  return text;
}

// "{part}{part}...//{tail}", exactly `bytes` long: whole parts, then empty components.
inline std::string filled(std::string_view part, std::string_view tail, std::size_t bytes) {
  std::string text = repeated(part, (bytes - tail.size()) / part.size());
  text.append(bytes - tail.size() - text.size(), '/');
  return text + std::string(tail);
}

} // namespace long_texts
