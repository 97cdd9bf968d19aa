#include "base/json_reader.hpp"

#include "base/json_writer.hpp"
#include "base/text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <vector>

namespace base::json {

namespace {

constexpr std::string_view eof_value = "EOF while parsing a value";
constexpr std::string_view eof_string = "EOF while parsing a string";
constexpr std::string_view eof_list = "EOF while parsing a list";
constexpr std::string_view eof_object = "EOF while parsing an object";
constexpr std::string_view expected_value = "expected value";
constexpr std::string_view invalid_number = "invalid number";
constexpr std::string_view invalid_escape = "invalid escape";
constexpr std::string_view lone_surrogate = "lone leading surrogate in hex escape";
constexpr std::string_view trailing_comma = "trailing comma";
constexpr std::string_view trailing_characters = "trailing characters";

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

// Decodes the UTF-8 character at `i` of valid UTF-8 text; advances `i`.
std::uint32_t next_code_point(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char first = byte(i);
  if (first < 0x80) {
    i += 1;
    return first;
  }
  if (first < 0xE0) {
    std::uint32_t cp = ((first & 0x1Fu) << 6) | (byte(i + 1) & 0x3Fu);
    i += 2;
    return cp;
  }
  if (first < 0xF0) {
    std::uint32_t cp =
        ((first & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
    i += 3;
    return cp;
  }
  std::uint32_t cp = ((first & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12) |
                     ((byte(i + 2) & 0x3Fu) << 6) | (byte(i + 3) & 0x3Fu);
  i += 4;
  return cp;
}

// A text as the service's messages quote it: in double quotes, with quotes, backslashes and
// control characters escaped.
std::string quote_text(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = i;
    std::uint32_t cp = next_code_point(text, i);
    switch (cp) {
    case '\t':
      out += "\\t";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '"':
      out += "\\\"";
      break;
    case 0:
      out += "\\0";
      break;
    default:
      if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(cp));
        out += buffer;
      } else {
        out.append(text.substr(start, i - start));
      }
    }
  }
  out += '"';
  return out;
}

std::string invalid_type_message(std::string_view unexpected, std::string_view expecting) {
  std::string message = "invalid type: ";
  message += unexpected;
  message += ", expected ";
  message += expecting;
  return message;
}

std::string invalid_value_message(std::string_view unexpected, std::string_view expecting) {
  std::string message = "invalid value: ";
  message += unexpected;
  message += ", expected ";
  message += expecting;
  return message;
}

std::string backquoted(std::string_view text) {
  std::string out = "`";
  out += text;
  out += '`';
  return out;
}

} // namespace

std::string ReadError::text() const {
  if (line == 0) {
    return message;
  }
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::optional<std::string> utf8_fault(std::string_view bytes) {
  const std::size_t size = bytes.size();
  std::size_t index = 0;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  auto continuation = [](unsigned char b) { return b >= 0x80 && b < 0xC0; };
  auto invalid = [](std::size_t at, int length) {
    return "invalid utf-8 sequence of " + std::to_string(length) + " bytes from index " +
           std::to_string(at);
  };
  auto incomplete = [](std::size_t at) {
    return "incomplete utf-8 byte sequence from index " + std::to_string(at);
  };
  while (index < size) {
    const unsigned char first = byte(index);
    if (first < 0x80) {
      ++index;
      continue;
    }
    const std::size_t start = index;
    int width = 0;
    if (first >= 0xC2 && first <= 0xDF) {
      width = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
      width = 3;
    } else if (first >= 0xF0 && first <= 0xF4) {
      width = 4;
    } else {
      return invalid(start, 1);
    }
    if (start + 1 >= size) {
      return incomplete(start);
    }
    const unsigned char second = byte(start + 1);
    bool second_ok = false;
    switch (width) {
    case 2:
      second_ok = continuation(second);
      break;
    case 3:
      second_ok = (first == 0xE0 && second >= 0xA0 && second <= 0xBF) ||
                  (first >= 0xE1 && first <= 0xEC && continuation(second)) ||
                  (first == 0xED && second >= 0x80 && second <= 0x9F) ||
                  (first >= 0xEE && continuation(second));
      break;
    default:
      second_ok = (first == 0xF0 && second >= 0x90 && second <= 0xBF) ||
                  (first >= 0xF1 && first <= 0xF3 && continuation(second)) ||
                  (first == 0xF4 && second >= 0x80 && second <= 0x8F);
      break;
    }
    if (!second_ok) {
      return invalid(start, 1);
    }
    for (int k = 2; k < width; ++k) {
      if (start + static_cast<std::size_t>(k) >= size) {
        return incomplete(start);
      }
      if (!continuation(byte(start + static_cast<std::size_t>(k)))) {
        return invalid(start, k);
      }
    }
    index = start + static_cast<std::size_t>(width);
  }
  return std::nullopt;
}

std::string missing_field_message(std::string_view key) {
  return "missing field " + backquoted(key);
}

std::string duplicate_field_message(std::string_view key) {
  return "duplicate field " + backquoted(key);
}

std::string invalid_length_message(std::size_t length, std::string_view expected) {
  std::string message = "invalid length " + std::to_string(length) + ", expected ";
  message += expected;
  return message;
}

std::string unknown_variant_message(std::string_view variant,
                                    std::span<const std::string_view> expected) {
  std::string message = "unknown variant " + backquoted(variant) + ", ";
  if (expected.empty()) {
    return message + "there are no variants";
  }
  if (expected.size() == 1) {
    return message + "expected " + backquoted(expected.front());
  }
  if (expected.size() == 2) {
    return message + "expected " + backquoted(expected[0]) + " or " + backquoted(expected[1]);
  }
  message += "expected one of ";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i > 0) {
      message += ", ";
    }
    message += backquoted(expected[i]);
  }
  return message;
}

// --- Positions and faults

ReadError Reader::at(std::size_t index, std::string message) const {
  std::string_view before = text_.substr(0, index);
  std::size_t newline = before.rfind('\n');
  std::size_t start_of_line = newline == std::string_view::npos ? 0 : newline + 1;
  std::size_t line =
      1 + static_cast<std::size_t>(std::count(
              before.begin(), before.begin() + static_cast<std::ptrdiff_t>(start_of_line), '\n'));
  return ReadError{std::move(message), line, index - start_of_line};
}

bool Reader::error_here(std::string message) {
  if (!error_) {
    error_ = at(index_, std::move(message));
  }
  return false;
}

bool Reader::error_at_peek(std::string message) {
  if (!error_) {
    error_ = at(std::min(text_.size(), index_ + 1), std::move(message));
  }
  return false;
}

void Reader::fix_position() {
  if (error_ && error_->line == 0) {
    *error_ = at(index_, std::move(error_->message));
  }
}

bool Reader::fail(std::string message) {
  if (!error_) {
    error_ = ReadError{std::move(message), 0, 0};
  }
  return false;
}

// --- Lexing

std::optional<char> Reader::peek() const {
  if (index_ < text_.size()) {
    return text_[index_];
  }
  return std::nullopt;
}

char Reader::peek_or_null() const {
  return index_ < text_.size() ? text_[index_] : '\0';
}

std::optional<char> Reader::parse_whitespace() {
  while (index_ < text_.size()) {
    char c = text_[index_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') {
      return c;
    }
    ++index_;
  }
  return std::nullopt;
}

std::optional<char> Reader::next_char() {
  if (index_ < text_.size()) {
    return text_[index_++];
  }
  return std::nullopt;
}

bool Reader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    auto next = next_char();
    if (!next) {
      return error_here(std::string(eof_value));
    }
    if (*next != expected) {
      return error_here("expected ident");
    }
  }
  return true;
}

bool Reader::decode_hex_escape(std::uint16_t& value) {
  if (text_.size() - index_ < 4) {
    index_ = text_.size();
    return error_here(std::string(eof_string));
  }
  std::uint16_t result = 0;
  bool valid = true;
  for (int k = 0; k < 4; ++k) {
    auto digit = text::hex_digit_value(text_[index_ + static_cast<std::size_t>(k)]);
    valid = valid && digit.has_value();
    result = static_cast<std::uint16_t>((result << 4) | digit.value_or(0));
  }
  index_ += 4;
  if (!valid) {
    return error_here(std::string(invalid_escape));
  }
  value = result;
  return true;
}

bool Reader::parse_escape(std::string& out) {
  auto ch = next_char();
  if (!ch) {
    return error_here(std::string(eof_string));
  }
  switch (*ch) {
  case '"':
    out += '"';
    return true;
  case '\\':
    out += '\\';
    return true;
  case '/':
    out += '/';
    return true;
  case 'b':
    out += '\b';
    return true;
  case 'f':
    out += '\f';
    return true;
  case 'n':
    out += '\n';
    return true;
  case 'r':
    out += '\r';
    return true;
  case 't':
    out += '\t';
    return true;
  case 'u':
    break;
  default:
    return error_here(std::string(invalid_escape));
  }
  std::uint16_t first = 0;
  if (!decode_hex_escape(first)) {
    return false;
  }
  if (first >= 0xDC00 && first <= 0xDFFF) {
    return error_here(std::string(lone_surrogate));
  }
  if (first < 0xD800 || first > 0xDBFF) {
    append_utf8(out, first);
    return true;
  }
  for (char expected : {'\\', 'u'}) {
    auto next = peek();
    if (!next) {
      return error_here(std::string(eof_string));
    }
    eat();
    if (*next != expected) {
      return error_here("unexpected end of hex escape");
    }
  }
  std::uint16_t second = 0;
  if (!decode_hex_escape(second)) {
    return false;
  }
  if (second < 0xDC00 || second > 0xDFFF) {
    return error_here(std::string(lone_surrogate));
  }
  std::uint32_t code_point =
      ((static_cast<std::uint32_t>(first - 0xD800) << 10) | (second - 0xDC00u)) + 0x10000u;
  append_utf8(out, code_point);
  return true;
}

bool Reader::parse_string(std::string& out) {
  out.clear();
  std::size_t start = index_;
  for (;;) {
    while (index_ < text_.size()) {
      auto c = static_cast<unsigned char>(text_[index_]);
      if (c == '"' || c == '\\' || c < 0x20) {
        break;
      }
      ++index_;
    }
    if (index_ == text_.size()) {
      return error_here(std::string(eof_string));
    }
    char c = text_[index_];
    if (c == '"') {
      out.append(text_.substr(start, index_ - start));
      ++index_;
      if (utf8_fault(out)) {
        return error_here("invalid unicode code point");
      }
      return true;
    }
    if (c == '\\') {
      out.append(text_.substr(start, index_ - start));
      ++index_;
      if (!parse_escape(out)) {
        return false;
      }
      start = index_;
      continue;
    }
    ++index_;
    return error_here("control character (\\u0000-\\u001F) found while parsing a string");
  }
}

bool Reader::skip_string() {
  std::size_t start = index_;
  for (;;) {
    while (index_ < text_.size()) {
      auto c = static_cast<unsigned char>(text_[index_]);
      if (c == '"' || c == '\\' || c < 0x20) {
        break;
      }
      ++index_;
    }
    if (index_ == text_.size()) {
      return error_here(std::string(eof_string));
    }
    char c = text_[index_];
    if (c == '"') {
      // Skipped strings are checked as strictly as read ones: the text must be UTF-8.
      bool valid = !utf8_fault(text_.substr(start, index_ - start));
      ++index_;
      return valid || error_here("invalid unicode code point");
    }
    if (c != '\\') {
      return error_here("control character (\\u0000-\\u001F) found while parsing a string");
    }
    ++index_;
    auto escape = next_char();
    if (!escape) {
      return error_here(std::string(eof_string));
    }
    switch (*escape) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
      break;
    case 'u': {
      std::uint16_t ignored = 0;
      if (!decode_hex_escape(ignored)) {
        return false;
      }
      break;
    }
    default:
      return error_here(std::string(invalid_escape));
    }
  }
}

// Reads a number whose sign has been consumed. Integers stay exact while they fit 64 bits;
// fractions, exponents and longer integers become floats.
bool Reader::parse_number(bool positive, Number& out) {
  const std::size_t start = index_;
  auto first = next_char();
  if (!first) {
    return error_here(std::string(eof_value));
  }
  std::uint64_t significand = 0;
  if (*first == '0') {
    if (is_digit(peek_or_null())) {
      return error_at_peek(std::string(invalid_number));
    }
  } else if (*first >= '1' && *first <= '9') {
    significand = static_cast<std::uint64_t>(*first - '0');
    while (is_digit(peek_or_null())) {
      auto digit = static_cast<std::uint64_t>(peek_or_null() - '0');
      if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        return parse_fraction_or_exponent(positive, start, out);
      }
      eat();
      significand = significand * 10 + digit;
    }
  } else {
    return error_here(std::string(invalid_number));
  }
  char next = peek_or_null();
  if (next == '.' || next == 'e' || next == 'E') {
    return parse_fraction_or_exponent(positive, start, out);
  }
  if (positive) {
    out.kind = Number::Kind::Unsigned;
    out.u = significand;
    return true;
  }
  auto negated = static_cast<std::int64_t>(0 - significand);
  if (negated >= 0) {
    // "-0" and magnitudes beyond the signed range are floats.
    out.kind = Number::Kind::Float;
    out.f = -static_cast<double>(significand);
  } else {
    out.kind = Number::Kind::Signed;
    out.i = negated;
  }
  return true;
}

bool Reader::parse_fraction_or_exponent(bool positive, std::size_t start, Number& out) {
  while (is_digit(peek_or_null())) {
    eat();
  }
  if (peek_or_null() == '.') {
    eat();
    bool digits = false;
    while (is_digit(peek_or_null())) {
      eat();
      digits = true;
    }
    if (!digits) {
      return peek() ? error_at_peek(std::string(invalid_number))
                    : error_at_peek(std::string(eof_value));
    }
  }
  if (peek_or_null() == 'e' || peek_or_null() == 'E') {
    eat();
    if (peek_or_null() == '+' || peek_or_null() == '-') {
      eat();
    }
    auto digit = next_char();
    if (!digit) {
      return error_here(std::string(eof_value));
    }
    if (!is_digit(*digit)) {
      return error_here(std::string(invalid_number));
    }
    while (is_digit(peek_or_null())) {
      eat();
    }
  }
  std::string_view literal = text_.substr(start, index_ - start);
  double value = 0;
  auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Out of range either way: far too large is an error, far too small is zero.
    std::size_t mantissa_end = literal.find_first_of("eE");
    std::string_view mantissa = literal.substr(0, mantissa_end);
    std::size_t point = mantissa.find('.');
    std::size_t first_nonzero = mantissa.find_first_of("123456789");
    long long magnitude = 0;
    if (first_nonzero != std::string_view::npos) {
      std::size_t integer_digits = point == std::string_view::npos ? mantissa.size() : point;
      magnitude = static_cast<long long>(integer_digits) - static_cast<long long>(first_nonzero);
      if (point != std::string_view::npos && first_nonzero > point) {
        magnitude += 1;
      }
      if (mantissa_end != std::string_view::npos) {
        std::string_view exponent_text = literal.substr(mantissa_end + 1);
        bool negative_exponent = !exponent_text.empty() && exponent_text.front() == '-';
        if (!exponent_text.empty() && (exponent_text.front() == '+' || negative_exponent)) {
          exponent_text.remove_prefix(1);
        }
        long long exponent = 0;
        for (char c : exponent_text) {
          exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000LL);
        }
        magnitude += negative_exponent ? -exponent : exponent;
      }
    }
    if (first_nonzero != std::string_view::npos && magnitude > 0) {
      return error_here("number out of range");
    }
    value = 0;
  }
  out.kind = Number::Kind::Float;
  out.f = positive ? value : -value;
  return true;
}

bool Reader::parse_colon() {
  auto peeked = parse_whitespace();
  if (!peeked) {
    return error_at_peek(std::string(eof_object));
  }
  if (*peeked != ':') {
    return error_at_peek("expected `:`");
  }
  eat();
  return true;
}

bool Reader::end_object() {
  auto peeked = parse_whitespace();
  if (!peeked) {
    return error_at_peek(std::string(eof_object));
  }
  switch (*peeked) {
  case '}':
    eat();
    return true;
  case ',':
    return error_at_peek(std::string(trailing_comma));
  default:
    return error_at_peek(std::string(trailing_characters));
  }
}

bool Reader::end_array() {
  auto peeked = parse_whitespace();
  if (!peeked) {
    return error_at_peek(std::string(eof_list));
  }
  switch (*peeked) {
  case ']':
    eat();
    return true;
  case ',': {
    eat();
    auto after = parse_whitespace();
    return after == ']' ? error_at_peek(std::string(trailing_comma))
                        : error_at_peek(std::string(trailing_characters));
  }
  default:
    return error_at_peek(std::string(trailing_characters));
  }
}

bool Reader::enter() {
  if (--remaining_depth_ == 0) {
    return error_at_peek("recursion limit exceeded");
  }
  return true;
}

// --- Members and elements

bool Members::next_key(std::optional<std::string>& key) {
  Reader& r = reader_;
  auto peeked = r.parse_whitespace();
  if (!peeked) {
    return r.error_at_peek(std::string(eof_object));
  }
  if (*peeked == '}') {
    key.reset();
    return true;
  }
  if (*peeked == ',' && !first_) {
    r.eat();
    peeked = r.parse_whitespace();
  } else if (first_) {
    first_ = false;
  } else {
    return r.error_at_peek("expected `,` or `}`");
  }
  if (!peeked) {
    return r.error_at_peek(std::string(eof_value));
  }
  if (*peeked == '"') {
    r.eat();
    std::string text;
    if (!r.parse_string(text)) {
      return false;
    }
    key = std::move(text);
    return true;
  }
  if (*peeked == '}') {
    return r.error_at_peek(std::string(trailing_comma));
  }
  return r.error_at_peek("key must be a string");
}

bool Members::value() {
  return reader_.parse_colon();
}

bool Members::each(FunctionRef<bool(const std::string& key)> read_value) {
  std::optional<std::string> key;
  for (;;) {
    if (!next_key(key)) {
      return false;
    }
    if (!key) {
      return true;
    }
    if (!value() || !read_value(*key)) {
      return false;
    }
  }
}

bool Elements::next(bool& present) {
  Reader& r = reader_;
  auto peeked = r.parse_whitespace();
  if (!peeked) {
    return r.error_at_peek(std::string(eof_list));
  }
  if (*peeked == ']') {
    present = false;
    return true;
  }
  if (*peeked == ',' && !first_) {
    r.eat();
    peeked = r.parse_whitespace();
  } else if (first_) {
    first_ = false;
  } else {
    return r.error_at_peek("expected `,` or `]`");
  }
  if (!peeked) {
    return r.error_at_peek(std::string(eof_value));
  }
  if (*peeked == ']') {
    return r.error_at_peek(std::string(trailing_comma));
  }
  present = true;
  return true;
}

// --- Typed reads

bool Reader::fail_invalid_type(std::string_view expecting) {
  auto peeked = parse_whitespace();
  std::string unexpected;
  switch (peeked.value_or('\0')) {
  case 'n':
    eat();
    if (!parse_ident("ull")) {
      return false;
    }
    unexpected = "null";
    break;
  case 't':
    eat();
    if (!parse_ident("rue")) {
      return false;
    }
    unexpected = "boolean `true`";
    break;
  case 'f':
    eat();
    if (!parse_ident("alse")) {
      return false;
    }
    unexpected = "boolean `false`";
    break;
  case '-':
  case '0':
  case '1':
  case '2':
  case '3':
  case '4':
  case '5':
  case '6':
  case '7':
  case '8':
  case '9': {
    bool positive = *peeked != '-';
    if (!positive) {
      eat();
    }
    Number number;
    if (!parse_number(positive, number)) {
      return false;
    }
    switch (number.kind) {
    case Number::Kind::Unsigned:
      unexpected = "integer `" + std::to_string(number.u) + "`";
      break;
    case Number::Kind::Signed:
      unexpected = "integer `" + std::to_string(number.i) + "`";
      break;
    case Number::Kind::Float:
      unexpected = "floating point `" + format_number(number.f) + "`";
      break;
    }
    break;
  }
  case '"': {
    eat();
    std::string text;
    if (!parse_string(text)) {
      return false;
    }
    unexpected = "string " + quote_text(text);
    break;
  }
  case '[':
    unexpected = "sequence";
    break;
  case '{':
    unexpected = "map";
    break;
  default:
    return error_at_peek(std::string(expected_value));
  }
  fail(invalid_type_message(unexpected, expecting));
  fix_position();
  return false;
}

bool Reader::fail_integer(const Number& number, std::string_view expecting) {
  switch (number.kind) {
  case Number::Kind::Unsigned:
    fail(invalid_value_message("integer `" + std::to_string(number.u) + "`", expecting));
    break;
  case Number::Kind::Signed:
    fail(invalid_value_message("integer `" + std::to_string(number.i) + "`", expecting));
    break;
  case Number::Kind::Float:
    fail(invalid_type_message("floating point `" + format_number(number.f) + "`", expecting));
    break;
  }
  fix_position();
  return false;
}

bool Reader::read_number(Number& out, std::string_view expecting) {
  auto peeked = parse_whitespace();
  if (!peeked) {
    return error_at_peek(std::string(eof_value));
  }
  bool ok = false;
  if (*peeked == '-') {
    eat();
    ok = parse_number(false, out);
  } else if (is_digit(*peeked)) {
    ok = parse_number(true, out);
  } else {
    ok = fail_invalid_type(expecting);
  }
  if (!ok) {
    fix_position();
  }
  return ok;
}

bool Reader::read_f64(double& out) {
  Number number;
  if (!read_number(number, "f64")) {
    return false;
  }
  switch (number.kind) {
  case Number::Kind::Unsigned:
    out = static_cast<double>(number.u);
    break;
  case Number::Kind::Signed:
    out = static_cast<double>(number.i);
    break;
  case Number::Kind::Float:
    out = number.f;
    break;
  }
  return true;
}

bool Reader::read_string(std::string& out) {
  auto peeked = parse_whitespace();
  if (!peeked) {
    return error_at_peek(std::string(eof_value));
  }
  bool ok = false;
  if (*peeked == '"') {
    eat();
    ok = parse_string(out);
  } else {
    ok = fail_invalid_type("a string");
  }
  if (!ok) {
    fix_position();
  }
  return ok;
}

bool Reader::read_bool(bool& out) {
  auto peeked = parse_whitespace();
  if (!peeked) {
    return error_at_peek(std::string(eof_value));
  }
  bool ok = false;
  if (*peeked == 't') {
    eat();
    ok = parse_ident("rue");
    out = true;
  } else if (*peeked == 'f') {
    eat();
    ok = parse_ident("alse");
    out = false;
  } else {
    ok = fail_invalid_type("a boolean");
  }
  if (!ok) {
    fix_position();
  }
  return ok;
}

bool Reader::read_unit() {
  auto peeked = parse_whitespace();
  if (!peeked) {
    return error_at_peek(std::string(eof_value));
  }
  bool ok = false;
  if (*peeked == 'n') {
    eat();
    ok = parse_ident("ull");
  } else {
    ok = fail_invalid_type("unit");
  }
  if (!ok) {
    fix_position();
  }
  return ok;
}

bool Reader::read_null(bool& was_null) {
  was_null = false;
  if (parse_whitespace() == 'n') {
    eat();
    if (!parse_ident("ull")) {
      return false;
    }
    was_null = true;
  }
  return true;
}

bool Reader::read_value(nlohmann::json& out) {
  bool ok = parse_value(out);
  if (!ok) {
    fix_position();
  }
  return ok;
}

bool Reader::parse_value(nlohmann::json& out) {
  auto peeked = parse_whitespace();
  if (!peeked) {
    return error_at_peek(std::string(eof_value));
  }
  switch (*peeked) {
  case 'n':
    eat();
    out = nullptr;
    return parse_ident("ull");
  case 't':
    eat();
    out = true;
    return parse_ident("rue");
  case 'f':
    eat();
    out = false;
    return parse_ident("alse");
  case '"': {
    eat();
    std::string text;
    if (!parse_string(text)) {
      return false;
    }
    out = std::move(text);
    return true;
  }
  case '[': {
    if (!enter()) {
      return false;
    }
    eat();
    out = nlohmann::json::array();
    Elements elements(*this);
    bool visited = true;
    for (;;) {
      bool present = false;
      if (!elements.next(present)) {
        visited = false;
        break;
      }
      if (!present) {
        break;
      }
      nlohmann::json element;
      if (!parse_value(element)) {
        visited = false;
        break;
      }
      out.push_back(std::move(element));
    }
    leave();
    bool ended = end_array();
    return visited && ended;
  }
  case '{': {
    if (!enter()) {
      return false;
    }
    eat();
    out = nlohmann::json::object();
    Members members(*this);
    bool visited = members.each([&](const std::string& key) {
      nlohmann::json member;
      if (!parse_value(member)) {
        return false;
      }
      out[key] = std::move(member);
      return true;
    });
    leave();
    bool ended = end_object();
    return visited && ended;
  }
  default:
    break;
  }
  if (*peeked == '-' || is_digit(*peeked)) {
    bool positive = *peeked != '-';
    if (!positive) {
      eat();
    }
    Number number;
    if (!parse_number(positive, number)) {
      return false;
    }
    switch (number.kind) {
    case Number::Kind::Unsigned:
      out = number.u;
      break;
    case Number::Kind::Signed:
      out = number.i;
      break;
    case Number::Kind::Float:
      out = number.f;
      break;
    }
    return true;
  }
  return error_at_peek(std::string(expected_value));
}

bool Reader::skip_value() {
  // Walks nested values with an explicit stack of open brackets, so any depth is safe.
  std::string open;
  std::optional<char> enclosing;
  for (;;) {
    auto peeked = parse_whitespace();
    if (!peeked) {
      return error_at_peek(std::string(eof_value));
    }
    std::optional<char> frame;
    switch (*peeked) {
    case 'n':
      eat();
      if (!parse_ident("ull")) {
        return false;
      }
      break;
    case 't':
      eat();
      if (!parse_ident("rue")) {
        return false;
      }
      break;
    case 'f':
      eat();
      if (!parse_ident("alse")) {
        return false;
      }
      break;
    case '"':
      eat();
      if (!skip_string()) {
        return false;
      }
      break;
    case '[':
    case '{':
      if (enclosing) {
        open.push_back(*enclosing);
        enclosing.reset();
      }
      eat();
      frame = *peeked;
      break;
    default: {
      if (*peeked != '-' && !is_digit(*peeked)) {
        return error_at_peek(std::string(expected_value));
      }
      bool positive = *peeked != '-';
      if (!positive) {
        eat();
      }
      // Skipped numbers are checked for their form only, not their range.
      char first = peek_or_null();
      if (first == '\0') {
        return error_here(std::string(invalid_number));
      }
      eat();
      if (first == '0') {
        if (is_digit(peek_or_null())) {
          return error_at_peek(std::string(invalid_number));
        }
      } else if (is_digit(first)) {
        while (is_digit(peek_or_null())) {
          eat();
        }
      } else {
        return error_here(std::string(invalid_number));
      }
      if (peek_or_null() == '.') {
        eat();
        bool digits = false;
        while (is_digit(peek_or_null())) {
          eat();
          digits = true;
        }
        if (!digits) {
          return error_at_peek(std::string(invalid_number));
        }
      }
      if (peek_or_null() == 'e' || peek_or_null() == 'E') {
        eat();
        if (peek_or_null() == '+' || peek_or_null() == '-') {
          eat();
        }
        char digit = peek_or_null();
        if (!is_digit(digit)) {
          if (digit != '\0') {
            eat();
          }
          return error_here(std::string(invalid_number));
        }
        while (is_digit(peek_or_null())) {
          eat();
        }
      }
      break;
    }
    }

    bool accept_comma = false;
    char current = 0;
    if (frame) {
      current = *frame;
    } else if (enclosing) {
      accept_comma = true;
      current = *enclosing;
      enclosing.reset();
    } else if (!open.empty()) {
      accept_comma = true;
      current = open.back();
      open.pop_back();
    } else {
      return true;
    }

    for (;;) {
      auto next = parse_whitespace();
      if (!next) {
        return error_at_peek(std::string(current == '[' ? eof_list : eof_object));
      }
      if (*next == ',' && accept_comma) {
        eat();
        break;
      }
      bool closes = (*next == ']' && current == '[') || (*next == '}' && current == '{');
      if (!closes) {
        if (accept_comma) {
          return error_at_peek(current == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
        }
        break;
      }
      eat();
      if (open.empty()) {
        return true;
      }
      current = open.back();
      open.pop_back();
      accept_comma = true;
    }

    if (current == '{') {
      auto quote = parse_whitespace();
      if (!quote) {
        return error_at_peek(std::string(eof_object));
      }
      if (*quote != '"') {
        return error_at_peek("key must be a string");
      }
      eat();
      if (!skip_string() || !parse_colon()) {
        return false;
      }
    }
    enclosing = current;
  }
}

// --- Compound values

template <class Items>
bool Reader::read_compound(char open, std::string_view expecting, FunctionRef<bool(Items&)> visit,
                           bool (Reader::*close)()) {
  auto peeked = parse_whitespace();
  if (!peeked) {
    return error_at_peek(std::string(eof_value));
  }
  bool ok = false;
  if (*peeked == open) {
    if (!enter()) {
      return false;
    }
    eat();
    Items items(*this);
    bool visited = visit(items);
    leave();
    bool closed = (this->*close)();
    ok = visited && closed;
  } else {
    ok = fail_invalid_type(expecting);
  }
  if (!ok) {
    fix_position();
  }
  return ok;
}

bool Reader::read_object(std::string_view expecting, FunctionRef<bool(Members&)> visit) {
  return read_compound<Members>('{', expecting, visit, &Reader::end_object);
}

bool Reader::read_array(std::string_view expecting, FunctionRef<bool(Elements&)> visit) {
  return read_compound<Elements>('[', expecting, visit, &Reader::end_array);
}

bool Reader::read_record(std::string_view expecting, FunctionRef<bool(Members&)> visit_object,
                         FunctionRef<bool(Elements&)> visit_array) {
  auto peeked = parse_whitespace();
  if (peeked == '[') {
    return read_array(expecting, visit_array);
  }
  return read_object(expecting, visit_object);
}

bool Reader::read_variant(std::span<const Variant> variants,
                          FunctionRef<bool(std::size_t variant)> content) {
  std::vector<std::string_view> names;
  names.reserve(variants.size());
  for (const auto& variant : variants) {
    names.push_back(variant.name);
  }
  auto read_name = [&](std::size_t& index) {
    auto peeked = parse_whitespace();
    if (!peeked) {
      return error_at_peek(std::string(eof_value));
    }
    if (*peeked != '"') {
      fail_invalid_type("variant identifier");
      fix_position();
      return false;
    }
    eat();
    std::string name;
    if (!parse_string(name)) {
      return false;
    }
    auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) {
      fail(unknown_variant_message(name, names));
      fix_position();
      return false;
    }
    index = static_cast<std::size_t>(found - names.begin());
    return true;
  };

  auto peeked = parse_whitespace();
  if (!peeked) {
    return error_at_peek(std::string(eof_value));
  }
  if (*peeked == '{') {
    if (!enter()) {
      return false;
    }
    eat();
    std::size_t index = 0;
    bool ok = read_name(index) && parse_colon() && content(index);
    leave();
    if (!ok) {
      fix_position();
      return false;
    }
    auto closing = parse_whitespace();
    if (!closing) {
      return error_here(std::string(eof_object));
    }
    if (*closing != '}') {
      return error_here(std::string(expected_value));
    }
    eat();
    return true;
  }
  if (*peeked == '"') {
    std::size_t index = 0;
    if (!read_name(index)) {
      return false;
    }
    bool is_struct = variants[index].content == Variant::Content::Struct;
    fail(invalid_type_message("unit variant", is_struct ? "struct variant" : "newtype variant"));
    fix_position();
    return false;
  }
  return error_at_peek(std::string(expected_value));
}

bool Reader::finish() {
  if (parse_whitespace()) {
    return error_at_peek(std::string(trailing_characters));
  }
  return true;
}

} // namespace base::json
