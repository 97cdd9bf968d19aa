#pragma once
// A time limit as the program's messages spell it.

#include <chrono>
#include <string>

namespace base {

// "30 s", or "250 ms" for a time limit that is no whole number of seconds.
inline std::string duration_text(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) {
    return std::to_string(duration.count() / 1000) + " s";
  }
  return std::to_string(duration.count()) + " ms";
}

} // namespace base
