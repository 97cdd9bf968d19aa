#include "base/json_writer.hpp"

#include "base/utf8.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace base::json {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

} // namespace

void append_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      if (c < 0x20) {
        out += "\\u00";
        out += hex_digits[c >> 4];
        out += hex_digits[c & 0xF];
      } else if (c < 0x80) {
        out += static_cast<char>(c);
      } else {
        // A character as it is; an ill-formed part (a stray byte, a cut or overlong sequence) as
        // one U+FFFD, as utf8::lossy writes it.
        const utf8::Decoded decoded = utf8::decode(text, i);
        if (decoded.code_point) {
          out.append(text.substr(i, decoded.length));
        } else {
          out += utf8::kReplacementCharacterUtf8;
        }
        i += decoded.length;
        continue;
      }
    }
    ++i;
  }
  out += '"';
}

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

void append_value(std::string& out, const nlohmann::json& value) {
  switch (value.type()) {
  case nlohmann::json::value_t::null:
  case nlohmann::json::value_t::discarded:
    out += "null";
    break;
  case nlohmann::json::value_t::boolean:
    out += value.get<bool>() ? "true" : "false";
    break;
  case nlohmann::json::value_t::number_integer:
    out += std::to_string(value.get<std::int64_t>());
    break;
  case nlohmann::json::value_t::number_unsigned:
    out += std::to_string(value.get<std::uint64_t>());
    break;
  case nlohmann::json::value_t::number_float:
    out += format_number(value.get<double>());
    break;
  case nlohmann::json::value_t::string:
    append_string(out, value.get_ref<const std::string&>());
    break;
  case nlohmann::json::value_t::array: {
    out += '[';
    bool first = true;
    for (const auto& element : value) {
      if (!first) {
        out += ',';
      }
      first = false;
      append_value(out, element);
    }
    out += ']';
    break;
  }
  case nlohmann::json::value_t::object: {
    out += '{';
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) {
        out += ',';
      }
      first = false;
      append_string(out, key);
      out += ':';
      append_value(out, member);
    }
    out += '}';
    break;
  }
  case nlohmann::json::value_t::binary:
    out += "null";
    break;
  }
}

std::string write_value(const nlohmann::json& value) {
  std::string out;
  append_value(out, value);
  return out;
}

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

ObjectWriter& ObjectWriter::raw(std::string_view key, std::string_view json_text) {
  this->key(key);
  text_ += json_text;
  return *this;
}

std::string ObjectWriter::finish() {
  text_ += '}';
  return std::move(text_);
}

} // namespace base::json
