#pragma once
// The reader's fixed fault messages, shared by the scanner and the reads built on it.

#include <string_view>

namespace base::json::messages {

inline constexpr std::string_view eof_value = "EOF while parsing a value";
inline constexpr std::string_view eof_string = "EOF while parsing a string";
inline constexpr std::string_view eof_list = "EOF while parsing a list";
inline constexpr std::string_view eof_object = "EOF while parsing an object";
inline constexpr std::string_view expected_value = "expected value";
inline constexpr std::string_view invalid_number = "invalid number";
inline constexpr std::string_view invalid_escape = "invalid escape";
inline constexpr std::string_view lone_surrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view trailing_comma = "trailing comma";
inline constexpr std::string_view trailing_characters = "trailing characters";

} // namespace base::json::messages
