#pragma once
// The process-wide structured logger: one line per event on standard output with the time, the
// level, a target naming the module, a lower-case message and key=value fields.
// Every function here may be called from any thread.

#include <concepts>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace base::log {

enum class Level { Debug, Info, Warn, Error };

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

// The part of a line after the level: "target: message key=value ...", values escaped.
std::string format_body(std::string_view target, std::string_view message,
                        std::initializer_list<Field> fields);

// Control characters, backslashes and line breaks in a field value written as escapes.
std::string escape_value(std::string_view value);

// For tests: while alive, every event goes to this object (without colour) instead of the
// installed logger. Lines are kept whole, without the trailing line break.
class Capture {
public:
  Capture();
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
