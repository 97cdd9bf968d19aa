/*
 * Serialises strings, numbers and nlohmann::json values as compact JSON text, with no spaces
 * between tokens. Each put_* template writes into a sink. An Appender sink appends the text to a
 * string, and a Counter sink only adds up its length. Because both sinks go through the same walk,
 * the *_length functions always agree with what the append functions write. ObjectWriter builds
 * one object one member at a time in its own text_, and finish closes the object.
 */
#include "base/json_writer.hpp"

#include "base/utf8.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace base::json {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// Where the writer's text goes: appended to a string, or only counted. Writing and measuring
// walk a value the same way, so the length is always that of the text.
struct Appender {
  std::string& out;
  void put(char c) { out += c; }
  void put(std::string_view text) { out += text; }
};
struct Counter {
  std::size_t length = 0;
  void put(char) { ++length; }
  void put(std::string_view text) { length += text.size(); }
};

// Quotes `text` and escapes quote, backslash and control bytes, keeping well-formed UTF-8 as it
// is.
template <class Sink> void put_string(Sink& sink, std::string_view text) {
  sink.put('"');
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
    case '"':
      sink.put("\\\"");
      break;
    case '\\':
      sink.put("\\\\");
      break;
    case '\b':
      sink.put("\\b");
      break;
    case '\f':
      sink.put("\\f");
      break;
    case '\n':
      sink.put("\\n");
      break;
    case '\r':
      sink.put("\\r");
      break;
    case '\t':
      sink.put("\\t");
      break;
    default:
      if (c < 0x20) {
        sink.put("\\u00");
        sink.put(hex_digits[c >> 4]);
        sink.put(hex_digits[c & 0xF]);
      } else if (c < 0x80) {
        sink.put(static_cast<char>(c));
      } else {
        // A character as it is; an ill-formed part (a stray byte, a cut or overlong sequence) as
        // one U+FFFD, as utf8::lossy writes it.
        const utf8::Decoded decoded = utf8::decode(text, i);
        if (decoded.code_point) {
          sink.put(text.substr(i, decoded.length));
        } else {
          sink.put(utf8::kReplacementCharacterUtf8);
        }
        // `i` has already moved past the whole sequence or the ill-formed part, so `continue`
        // skips the shared ++i below.
        i += decoded.length;
        continue;
      }
    }
    ++i;
  }
  sink.put('"');
}

} // namespace

void append_string(std::string& out, std::string_view text) {
  Appender sink{out};
  put_string(sink, text);
}

std::size_t string_length(std::string_view text) {
  Counter sink;
  put_string(sink, text);
  return sink.length;
}

// Places the decimal point itself in the digits of the shortest scientific form from to_chars.
// Non-finite values come out as null because JSON has no NaN or infinity.
std::string format_number(double value) {
  if (!std::isfinite(value)) {
    return "null";
  }
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  std::string out;
  if (!text.empty() && text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  std::size_t e = text.find('e');
  std::string digits;
  // The mantissa's digits without its point, so "1.2345e+03" gives 12345 and exponent 3.
  for (char c : text.substr(0, e)) {
    if (c != '.') {
      digits += c;
    }
  }
  int exponent = 0;
  std::string_view exponent_text = text.substr(e + 1);
  if (!exponent_text.empty() && exponent_text.front() == '+') {
    exponent_text.remove_prefix(1);
  }
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  const int length = static_cast<int>(digits.size());
  const int k = exponent - (length - 1); // exponent of the last digit
  const int point = length + k;          // place of the decimal point among the digits
  // Whole numbers up to 16 digits keep a trailing .0. For example, 100 arrives as 1e+02, so k = 2
  // and point = 3, giving 100.0.
  if (k >= 0 && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out += digits.substr(0, 1);
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(point - 1);
  }
  return out;
}

namespace {

// Discarded and binary values are written as null. Object members follow the order that items()
// yields them.
template <class Sink> void put_value(Sink& sink, const nlohmann::json& value) {
  switch (value.type()) {
  case nlohmann::json::value_t::null:
  case nlohmann::json::value_t::discarded:
    sink.put("null");
    break;
  case nlohmann::json::value_t::boolean:
    sink.put(value.get<bool>() ? "true" : "false");
    break;
  case nlohmann::json::value_t::number_integer:
    sink.put(std::to_string(value.get<std::int64_t>()));
    break;
  case nlohmann::json::value_t::number_unsigned:
    sink.put(std::to_string(value.get<std::uint64_t>()));
    break;
  case nlohmann::json::value_t::number_float:
    sink.put(format_number(value.get<double>()));
    break;
  case nlohmann::json::value_t::string:
    put_string(sink, value.get_ref<const std::string&>());
    break;
  case nlohmann::json::value_t::array: {
    sink.put('[');
    bool first = true;
    for (const auto& element : value) {
      if (!first) {
        sink.put(',');
      }
      first = false;
      put_value(sink, element);
    }
    sink.put(']');
    break;
  }
  case nlohmann::json::value_t::object: {
    sink.put('{');
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) {
        sink.put(',');
      }
      first = false;
      put_string(sink, key);
      sink.put(':');
      put_value(sink, member);
    }
    sink.put('}');
    break;
  }
  case nlohmann::json::value_t::binary:
    sink.put("null");
    break;
  }
}

} // namespace

void append_value(std::string& out, const nlohmann::json& value) {
  Appender sink{out};
  put_value(sink, value);
}

// Walks the value exactly as append_value does, so the result equals the number of bytes
// append_value would add.
std::size_t value_length(const nlohmann::json& value) {
  Counter sink;
  put_value(sink, value);
  return sink.length;
}

std::string write_value(const nlohmann::json& value) {
  std::string out;
  append_value(out, value);
  return out;
}

// Writes a comma before every key but the first, then the escaped key and its colon, leaving the
// value to the caller.
void ObjectWriter::key(std::string_view key) {
  if (!empty_) {
    text_ += ',';
  }
  empty_ = false;
  append_string(text_, key);
  text_ += ':';
}

ObjectWriter& ObjectWriter::string(std::string_view key, std::string_view value) {
  this->key(key);
  append_string(text_, value);
  return *this;
}

ObjectWriter& ObjectWriter::boolean(std::string_view key, bool value) {
  this->key(key);
  text_ += value ? "true" : "false";
  return *this;
}

ObjectWriter& ObjectWriter::null(std::string_view key) {
  this->key(key);
  text_ += "null";
  return *this;
}

ObjectWriter& ObjectWriter::value(std::string_view key, const nlohmann::json& value) {
  this->key(key);
  append_value(text_, value);
  return *this;
}

// json_text is appended unescaped and unchecked, so it must already be one complete JSON value.
ObjectWriter& ObjectWriter::raw(std::string_view key, std::string_view json_text) {
  this->key(key);
  text_ += json_text;
  return *this;
}

// Closes the object with '}' and moves the accumulated text out to the caller.
std::string ObjectWriter::finish() {
  text_ += '}';
  return std::move(text_);
}

} // namespace base::json
