#pragma once
// The process-wide structured logger: one line per event on standard output with the time, the
// level, a target naming the module, a lower-case message and key=value fields.
// Every function here may be called from any thread.

#include <chrono>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace base::log {

enum class Level { Debug, Info, Warn, Error };

inline constexpr std::chrono::milliseconds kThrottleWindow{10000};

// One key=value field. Values are escaped when the line is written, so peer text cannot forge
// a line of its own.
struct Field {
  Field(std::string_view key, std::string_view value) : key(key), value(value) {}
  Field(std::string_view key, const char* value) : key(key), value(value) {}
  Field(std::string_view key, const std::string& value) : key(key), value(value) {}
  template <std::integral Int>
  Field(std::string_view key, Int value) : key(key), value(std::to_string(value)) {}
  Field(std::string_view key, bool value) : key(key), value(value ? "true" : "false") {}

  std::string_view key;
  std::string value;
};

// Installs the logger: INFO and above, coloured with ANSI sequences when `colour` holds (whether
// or not standard output is a terminal). Returns false, changing nothing, when one is installed.
bool install(bool colour);

// Colours are on unless NO_COLOR holds a non-empty value.
bool colour_wanted_from_environment();

// Writes one event; DEBUG is always dropped, and so is everything before a logger is installed.
// The same event (target and message) written over and over is held back after 10 lines in
// kThrottleWindow. The count of lines held back is written once: at the end of the next line of
// the event, or, when none comes, on a line of its own ("target: message suppressed=N", at the
// level of the lines held back) soon after the window has ended.
void event(Level level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields = {});

inline void debug(std::string_view target, std::string_view message,
                  std::initializer_list<Field> fields = {}) {
  event(Level::Debug, target, message, fields);
}
inline void info(std::string_view target, std::string_view message,
                 std::initializer_list<Field> fields = {}) {
  event(Level::Info, target, message, fields);
}
inline void warn(std::string_view target, std::string_view message,
                 std::initializer_list<Field> fields = {}) {
  event(Level::Warn, target, message, fields);
}
inline void error(std::string_view target, std::string_view message,
                  std::initializer_list<Field> fields = {}) {
  event(Level::Error, target, message, fields);
}

// Field values longer than this (text from a peer may be megabytes) are cut, with a note of
// their full size.
inline constexpr std::size_t kMaxFieldValueBytes = 1024;

// The part of a line after the level: "target: message key=value ...", values cut and escaped.
std::string format_body(std::string_view target, std::string_view message,
                        std::initializer_list<Field> fields);

// Backslashes, line breaks, control characters (C0, DEL and C1), bytes that are no UTF-8,
// bidirectional controls and the line and paragraph separators written as escapes ("\n",
// "\x1b", "\x85", "\u202e").
std::string escape_value(std::string_view value);

// For tests: while alive, every event goes to this object (without colour) instead of the
// installed logger. Lines are kept whole, without the trailing line break.
class Capture {
public:
  Capture();
  // With a throttle window of its own (shorter than kThrottleWindow, so that a test need not
  // wait for windows to end).
  explicit Capture(std::chrono::milliseconds throttle_window);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<std::string> lines() const;
  // The whole captured text, one line per event.
  std::string text() const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace base::log
