// The reader's scanner: white space, literals, strings and numbers, one grammar for reading and
// skipping alike, so that the same bad input gives the same fault either way. Decoding (reading)
// differs from checking (skipping) only in what a value must also be: strings pair their
// surrogate escapes, numbers fit a double.

#include "base/json_reader.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "json_messages.hpp"
#include "json_words.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace base::json {

namespace {

using namespace messages;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Whether a float literal that does not fit a double is too large (rather than too small, which
// reads as zero): the decimal exponent of its first significant digit is above zero.
bool too_large(std::string_view literal) {
  const std::size_t mantissa_end = literal.find_first_of("eE");
  const std::string_view mantissa = literal.substr(0, mantissa_end);
  const std::size_t point = mantissa.find('.');
  const std::size_t first_nonzero = mantissa.find_first_of("123456789");
  if (first_nonzero == std::string_view::npos) {
    return false;
  }
  const std::size_t integer_digits = point == std::string_view::npos ? mantissa.size() : point;
  long long magnitude =
      static_cast<long long>(integer_digits) - static_cast<long long>(first_nonzero);
  if (point != std::string_view::npos && first_nonzero > point) {
    magnitude += 1;
  }
  if (mantissa_end != std::string_view::npos) {
    std::string_view exponent_text = literal.substr(mantissa_end + 1);
    const bool negative_exponent = !exponent_text.empty() && exponent_text.front() == '-';
    if (!exponent_text.empty() && (exponent_text.front() == '+' || negative_exponent)) {
      exponent_text.remove_prefix(1);
    }
    long long exponent = 0;
    for (char c : exponent_text) {
      exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000LL);
    }
    magnitude += negative_exponent ? -exponent : exponent;
  }
  return magnitude > 0;
}

} // namespace

bool Reader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    auto next = next_char();
    if (!next) {
      return error_here(eof_value);
    }
    if (*next != expected) {
      return error_here("expected ident");
    }
  }
  return true;
}

bool Reader::scan_token(Token& token, Scan scan) {
  const auto peeked = parse_whitespace();
  if (!peeked) {
    return error_at_peek(eof_value);
  }
  switch (*peeked) {
  case 'n':
    eat();
    token.kind = Token::Kind::Null;
    return parse_ident("ull");
  case 't':
    eat();
    token.kind = Token::Kind::True;
    return parse_ident("rue");
  case 'f':
    eat();
    token.kind = Token::Kind::False;
    return parse_ident("alse");
  case '"':
    eat();
    token.kind = Token::Kind::String;
    return scan_string(scan == Scan::Decode ? &token.text : nullptr, scan != Scan::Check);
  case '[':
    token.kind = Token::Kind::BeginArray;
    return true;
  case '{':
    token.kind = Token::Kind::BeginObject;
    return true;
  default:
    if (*peeked == '-' || is_digit(*peeked)) {
      token.kind = Token::Kind::Number;
      return scan_number(scan == Scan::Check ? nullptr : &token.number);
    }
    return error_at_peek(expected_value);
  }
}

// --- Strings

bool Reader::decode_hex_escape(std::uint16_t& value) {
  if (text_.size() - index_ < 4) {
    index_ = text_.size();
    return error_here(eof_string);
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
    return error_here(invalid_escape);
  }
  value = result;
  return true;
}

// After the backslash.
bool Reader::scan_escape(std::string* decoded, bool whole_characters) {
  auto ch = next_char();
  if (!ch) {
    return error_here(eof_string);
  }
  char simple = 0;
  switch (*ch) {
  case '"':
  case '\\':
  case '/':
    simple = *ch;
    break;
  case 'b':
    simple = '\b';
    break;
  case 'f':
    simple = '\f';
    break;
  case 'n':
    simple = '\n';
    break;
  case 'r':
    simple = '\r';
    break;
  case 't':
    simple = '\t';
    break;
  case 'u':
    break;
  default:
    return error_here(invalid_escape);
  }
  if (simple != 0) {
    if (decoded) {
      decoded->push_back(simple);
    }
    return true;
  }
  std::uint16_t first = 0;
  if (!decode_hex_escape(first)) {
    return false;
  }
  if (!whole_characters) {
    return true; // surrogates pair up only when the text is decoded or checked as if it were
  }
  if (first >= 0xDC00 && first <= 0xDFFF) {
    return error_here(lone_surrogate);
  }
  if (first < 0xD800 || first > 0xDBFF) {
    if (decoded) {
      utf8::append(*decoded, first);
    }
    return true;
  }
  for (char expected : {'\\', 'u'}) {
    auto next = peek();
    if (!next) {
      return error_here(eof_string);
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
    return error_here(lone_surrogate);
  }
  if (decoded) {
    const std::uint32_t code_point =
        ((static_cast<std::uint32_t>(first - 0xD800) << 10) | (second - 0xDC00u)) + 0x10000u;
    utf8::append(*decoded, code_point);
  }
  return true;
}

// After the opening quote.
bool Reader::scan_string(std::string* decoded, bool whole_characters) {
  if (decoded) {
    decoded->clear();
  }
  const std::size_t content_start = index_;
  std::size_t run_start = index_;
  std::uint64_t high_bits = 0;
  for (;;) {
    index_ = words::find_string_stop(text_, index_, high_bits);
    if (index_ == text_.size()) {
      return error_here(eof_string);
    }
    const char c = text_[index_];
    if (c != '"' && c != '\\') {
      ++index_;
      return error_here("control character (\\u0000-\\u001F) found while parsing a string");
    }
    if (decoded) {
      decoded->append(text_.substr(run_start, index_ - run_start));
    }
    ++index_;
    if (c == '"') {
      // Escapes decode to whole characters, so the raw text is UTF-8 exactly when the decoded
      // one is; ASCII text always is.
      const bool valid = (high_bits & words::every_byte(0x80)) == 0 ||
                         !utf8_fault(text_.substr(content_start, index_ - 1 - content_start));
      return valid || error_here("invalid unicode code point");
    }
    if (!scan_escape(decoded, whole_characters)) {
      return false;
    }
    run_start = index_;
  }
}

// --- Numbers

// At the first digit, after any sign: digits, then an optional fraction and exponent. `integer`
// tells whether it had neither.
bool Reader::scan_number_text(bool& integer) {
  auto first = next_char();
  if (!first) {
    return error_here(eof_value);
  }
  if (*first == '0') {
    if (is_digit(peek_or_null())) {
      return error_at_peek(invalid_number);
    }
  } else if (*first >= '1' && *first <= '9') {
    while (is_digit(peek_or_null())) {
      eat();
    }
  } else {
    return error_here(invalid_number);
  }
  integer = true;
  if (peek_or_null() == '.') {
    integer = false;
    eat();
    bool digits = false;
    while (is_digit(peek_or_null())) {
      eat();
      digits = true;
    }
    if (!digits) {
      return error_at_peek(peek() ? invalid_number : eof_value);
    }
  }
  if (peek_or_null() == 'e' || peek_or_null() == 'E') {
    integer = false;
    eat();
    if (peek_or_null() == '+' || peek_or_null() == '-') {
      eat();
    }
    auto digit = next_char();
    if (!digit) {
      return error_here(eof_value);
    }
    if (!is_digit(*digit)) {
      return error_here(invalid_number);
    }
    while (is_digit(peek_or_null())) {
      eat();
    }
  }
  return true;
}

// Integers stay exact while they fit 64 bits; fractions, exponents and longer integers become
// floats. A float too large for a double fails; one too small reads as zero.
bool Reader::decode_number(bool positive, std::string_view literal, bool integer, Number& out) {
  const char* begin = literal.data();
  const char* end = literal.data() + literal.size();
  if (integer) {
    std::uint64_t magnitude = 0;
    if (std::from_chars(begin, end, magnitude).ec == std::errc()) {
      if (positive) {
        out.kind = Number::Kind::Unsigned;
        out.u = magnitude;
        return true;
      }
      const auto negated = static_cast<std::int64_t>(0 - magnitude);
      if (negated < 0) {
        out.kind = Number::Kind::Signed;
        out.i = negated;
        return true;
      }
      // "-0" and magnitudes beyond the signed range are floats.
    }
  }
  double value = 0;
  if (std::from_chars(begin, end, value).ec == std::errc::result_out_of_range) {
    if (too_large(literal)) {
      return error_here("number out of range");
    }
    value = 0;
  }
  out.kind = Number::Kind::Float;
  out.f = positive ? value : -value;
  return true;
}

// At "-" or a digit.
bool Reader::scan_number(Number* decoded) {
  const bool positive = peek_or_null() != '-';
  if (!positive) {
    eat();
  }
  const std::size_t start = index_;
  bool integer = false;
  if (!scan_number_text(integer)) {
    return false;
  }
  return !decoded ||
         decode_number(positive, text_.substr(start, index_ - start), integer, *decoded);
}

} // namespace base::json
