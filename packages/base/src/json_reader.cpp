#include "base/json_reader.hpp"

#include "base/json_writer.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "json_messages.hpp"
#include "json_words.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace base::json {

namespace {

using namespace messages;

// A text as the service's messages quote it: in double quotes, with quotes, backslashes and
// control characters escaped.
std::string quote_text(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    // An undecodable sequence counts as the replacement character only to choose a branch; its own
    // bytes are still copied by the default case.
    const utf8::Decoded decoded = utf8::decode(text, i);
    i += decoded.length;
    const char32_t cp = decoded.code_point.value_or(utf8::kReplacementCharacter);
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

// For example ("boolean `true`", "a string") gives "invalid type: boolean `true`, expected a
// string".
std::string invalid_type_message(std::string_view unexpected, std::string_view expecting) {
  std::string message = "invalid type: ";
  message += unexpected;
  message += ", expected ";
  message += expecting;
  return message;
}

// Same shape as invalid_type_message, but for a value of the right kind that falls outside what is
// expected, as fail_integer uses it.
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

// The kinds of the open arrays and objects while a value is skipped, innermost last: one bit a
// level, so that values nested millions deep take little memory.
class OpenCompounds {
public:
  bool empty() const { return depth_ == 0; }
  // Adds a 64-bit word every 64 levels, so depth 64 starts a second word at bit 0. The bit is
  // cleared before it is set because a popped level leaves its old bit behind.
  void push(bool object) {
    if (depth_ == words_.size() * 64) {
      words_.push_back(0);
    }
    std::uint64_t& word = words_[depth_ / 64];
    const std::size_t shift = depth_ % 64;
    word = (word & ~(std::uint64_t{1} << shift)) | (std::uint64_t{object} << shift);
    ++depth_;
  }
  // pop and innermost_is_object need a nonempty stack; skip_value calls them only after a push.
  void pop() { --depth_; }
  bool innermost_is_object() const {
    const std::size_t level = depth_ - 1;
    return ((words_[level / 64] >> (level % 64)) & 1) != 0;
  }

private:
  std::vector<std::uint64_t> words_;
  std::size_t depth_ = 0;
};

// The length of a checked string's text once its escapes are decoded.
std::size_t decoded_length(std::string_view written) {
  // Relies on a string that has already passed the scanner, so every backslash has a valid escape
  // after it.
  std::size_t length = 0;
  std::size_t index = 0;
  for (;;) {
    const std::size_t escape = written.find('\\', index);
    if (escape == std::string_view::npos) {
      return length + written.size() - index;
    }
    length += escape - index;
    // Each simple escape such as \n, two characters written, decodes to one byte.
    if (written[escape + 1] != 'u') {
      length += 1;
      index = escape + 2;
      continue;
    }
    unsigned unit = 0;
    for (char digit : written.substr(escape + 2, 4)) {
      // The digits were already checked, so value_or never applies here.
      unit = unit * 16 + static_cast<unsigned>(text::hex_digit_value(digit).value_or(0));
    }
    const bool leads_a_pair = unit >= 0xD800 && unit <= 0xDBFF;
    length += leads_a_pair ? 4 : unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    index = escape + (leads_a_pair ? 12 : 6);
  }
}

} // namespace

std::string ReadError::text() const {
  if (line == 0) {
    return message;
  }
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Returns a message for the first bad UTF-8 sequence, or nullopt when every byte decodes,
// including for empty input.
std::optional<std::string> utf8_fault(std::string_view bytes) {
  std::size_t index = 0;
  while (index < bytes.size()) {
    // Jumps over runs of ASCII at once, so only non-ASCII bytes go through the decoder.
    index = words::skip_ascii_words(bytes, index);
    if (index == bytes.size()) {
      break;
    }
    const utf8::Decoded decoded = utf8::decode(bytes, index);
    if (!decoded.code_point) {
      if (decoded.truncated) {
        return "incomplete utf-8 byte sequence from index " + std::to_string(index);
      }
      return "invalid utf-8 sequence of " + std::to_string(decoded.length) + " bytes from index " +
             std::to_string(index);
    }
    index += decoded.length;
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

// Gives one of four forms by count: "there are no variants", "expected `a`", "expected `a` or
// `b`", or "expected one of `a`, `b`, `c`".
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

// Returns false so that callers can return the fault directly. A later fault never replaces the
// first.
bool Reader::error_here(std::string_view message) {
  if (!error_) {
    error_ = at(index_, std::string(message));
  }
  return false;
}

bool Reader::error_at_peek(std::string_view message) {
  if (!error_) {
    // Placing the fault at index_ + 1 makes the column the 1-based position of the peeked
    // character; it is clamped at the end of the text.
    error_ = at(std::min(text_.size(), index_ + 1), std::string(message));
  }
  return false;
}

void Reader::fix_position() {
  // Only positionless faults from fail are stamped; a fault that already has a line keeps it.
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

// --- Punctuation of compound values

bool Reader::parse_colon() {
  auto peeked = parse_whitespace();
  if (!peeked) {
    return error_at_peek(eof_object);
  }
  if (*peeked != ':') {
    return error_at_peek("expected `:`");
  }
  eat();
  return true;
}

// Called after the members even when they failed. If they stopped at '}', this eats it. Otherwise
// the peeked character names the fault, but an earlier fault already held stays first.
bool Reader::end_object() {
  auto peeked = parse_whitespace();
  if (!peeked) {
    return error_at_peek(eof_object);
  }
  switch (*peeked) {
  case '}':
    eat();
    return true;
  case ',':
    return error_at_peek(trailing_comma);
  default:
    return error_at_peek(trailing_characters);
  }
}

bool Reader::end_array() {
  auto peeked = parse_whitespace();
  if (!peeked) {
    return error_at_peek(eof_list);
  }
  switch (*peeked) {
  case ']':
    eat();
    return true;
  // The comma is eaten and the next character decides: ']' gives "trailing comma", anything else
  // gives "trailing characters".
  case ',': {
    eat();
    auto after = parse_whitespace();
    return after == ']' ? error_at_peek(trailing_comma) : error_at_peek(trailing_characters);
  }
  default:
    return error_at_peek(trailing_characters);
  }
}

bool Reader::enter() {
  // Every caller that gets past this calls leave before returning, so the depth budget is restored
  // for sibling values.
  if (--remaining_depth_ == 0) {
    return error_at_peek("recursion limit exceeded");
  }
  return true;
}

// Leaves the reader at the first character of the next entry. A close bracket ends the compound at
// any point, the first entry needs no comma, and each later entry needs one. In "[1,]" the ']'
// after the comma is reported as a trailing comma.
inline bool Reader::to_next_entry(char close, bool& first, bool& present) {
  auto peeked = parse_whitespace();
  if (!peeked) {
    return error_at_peek(close == ']' ? eof_list : eof_object);
  }
  if (*peeked == close) {
    present = false;
    return true;
  }
  if (first) {
    first = false;
  } else if (*peeked == ',') {
    eat();
    peeked = parse_whitespace();
    if (!peeked) {
      return error_at_peek(eof_value);
    }
    if (*peeked == close) {
      return error_at_peek(trailing_comma);
    }
  } else {
    return error_at_peek(close == ']' ? "expected `,` or `]`" : "expected `,` or `}`");
  }
  present = true;
  return true;
}

inline bool Reader::next_element(bool& first, bool& present) {
  return to_next_entry(']', first, present);
}

bool Reader::next_member(bool& first, std::string* key, bool& present) {
  if (!to_next_entry('}', first, present)) {
    return false;
  }
  if (!present) {
    return true;
  }
  // Indexing is in range because to_next_entry has just peeked a character here.
  if (text_[index_] != '"') {
    return error_at_peek("key must be a string");
  }
  eat();
  // With a null key, as skip_value passes, the key is only checked and its surrogates are not
  // paired, which matches Scan::Check.
  return scan_string(key, key != nullptr);
}

// --- Members and elements

bool Members::next_key(std::optional<std::string>& key) {
  // The one string is reused across members; resetting it to nullopt tells the caller that the
  // object has ended.
  if (!key) {
    key.emplace();
  }
  bool present = false;
  if (!reader_.next_member(first_, &*key, present)) {
    return false;
  }
  if (!present) {
    key.reset();
  }
  return true;
}

bool Members::value() {
  // Consumes only the colon; the caller must then read or skip the value itself before asking for
  // the next key.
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
    // The visitor has to consume the member's value, since the next call expects a comma or '}'.
    if (!value() || !read_value(*key)) {
      return false;
    }
  }
}

bool Elements::next(bool& present) {
  return reader_.next_element(first_, present);
}

// --- Typed reads

bool Reader::read_token(Token& token) {
  // Decode mode fully decodes strings and numbers; fix_position stamps only faults that lack a
  // line.
  if (!scan_token(token, Scan::Decode)) {
    fix_position();
    return false;
  }
  return true;
}

// Describes the token already scanned for a type fault. Reading a boolean at 42 gives "invalid
// type: integer `42`, expected a boolean", placed at the token's end.
bool Reader::fail_invalid_token(const Token& token, std::string_view expecting) {
  std::string unexpected;
  switch (token.kind) {
  case Token::Kind::Null:
    unexpected = "null";
    break;
  case Token::Kind::True:
    unexpected = "boolean `true`";
    break;
  case Token::Kind::False:
    unexpected = "boolean `false`";
    break;
  case Token::Kind::Number:
    switch (token.number.kind) {
    case Number::Kind::Unsigned:
      unexpected = "integer `" + std::to_string(token.number.u) + "`";
      break;
    case Number::Kind::Signed:
      unexpected = "integer `" + std::to_string(token.number.i) + "`";
      break;
    case Number::Kind::Float:
      unexpected = "floating point `" + format_number(token.number.f) + "`";
      break;
    }
    break;
  case Token::Kind::String:
    unexpected = "string " + quote_text(token.text);
    break;
  case Token::Kind::BeginArray:
    unexpected = "sequence";
    break;
  case Token::Kind::BeginObject:
    unexpected = "map";
    break;
  }
  fail(invalid_type_message(unexpected, expecting));
  fix_position();
  return false;
}

bool Reader::fail_invalid_type(std::string_view expecting) {
  if (!parse_whitespace()) {
    return error_at_peek(expected_value);
  }
  Token token;
  // The value is scanned only to describe it. A scan fault comes first, because && skips
  // fail_invalid_token when scanning fails.
  return scan_token(token, Scan::Decode) && fail_invalid_token(token, expecting);
}

// Integers that reach here give "invalid value", since their kind was right. A float gives
// "invalid type", since no integer read accepts one.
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
  // At end of input '\0' takes the token path, which reports "EOF while parsing a value".
  const char next = parse_whitespace().value_or('\0');
  if (next == '-' || (next >= '0' && next <= '9')) {
    return scan_number(&out); // the common case, without a token
  }
  Token token;
  if (!read_token(token)) {
    return false;
  }
  if (token.kind != Token::Kind::Number) {
    return fail_invalid_token(token, expecting);
  }
  out = token.number;
  return true;
}

bool Reader::read_f64(double& out) {
  Number number;
  if (!read_number(number, "f64")) {
    return false;
  }
  switch (number.kind) {
  case Number::Kind::Unsigned:
    // Integers above 2^53 in magnitude round to the nearest double.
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
  // At end of input the optional compares unequal to '"', so the token path reports the fault.
  if (parse_whitespace() == '"') {
    eat();
    return scan_string(&out, true); // the common case, decoded straight into `out`
  }
  Token token;
  if (!read_token(token)) {
    return false;
  }
  if (token.kind != Token::Kind::String) {
    return fail_invalid_token(token, "a string");
  }
  out = std::move(token.text);
  return true;
}

bool Reader::read_bool(bool& out) {
  Token token;
  if (!read_token(token)) {
    return false;
  }
  if (token.kind != Token::Kind::True && token.kind != Token::Kind::False) {
    return fail_invalid_token(token, "a boolean");
  }
  out = token.kind == Token::Kind::True;
  return true;
}

bool Reader::read_unit() {
  Token token;
  if (!read_token(token)) {
    return false;
  }
  // Only null counts as unit; any other value is a type fault.
  return token.kind == Token::Kind::Null || fail_invalid_token(token, "unit");
}

bool Reader::read_null(bool& was_null) {
  was_null = false;
  // Consumes the value only when it is null and leaves any other value for the caller, reporting
  // which through was_null.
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
  Token token;
  if (!scan_token(token, Scan::Decode)) {
    return false;
  }
  switch (token.kind) {
  case Token::Kind::Null:
    // Each scalar is complete once scanned; the brackets below are not eaten by scan_token, so
    // they are eaten after enter.
    out = nullptr;
    return true;
  case Token::Kind::True:
  case Token::Kind::False:
    out = token.kind == Token::Kind::True;
    return true;
  case Token::Kind::String:
    out = std::move(token.text);
    return true;
  case Token::Kind::Number:
    switch (token.number.kind) {
    case Number::Kind::Unsigned:
      out = token.number.u;
      break;
    case Number::Kind::Signed:
      out = token.number.i;
      break;
    case Number::Kind::Float:
      out = token.number.f;
      break;
    }
    return true;
  case Token::Kind::BeginArray: {
    if (!enter()) {
      return false;
    }
    eat();
    out = nlohmann::json::array();
    Elements elements(*this);
    // leave and end_array still run after a failed element, so the depth is restored and the first
    // fault is the one kept.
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
  case Token::Kind::BeginObject: {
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
      // With nlohmann's operator[], a repeated key overwrites the earlier member's value.
      out[key] = std::move(member);
      return true;
    });
    leave();
    bool ended = end_object();
    return visited && ended;
  }
  }
  return false;
}

bool Reader::measure_value(ValueExtent& out) {
  // The extent starts after any leading white space. key is a scratch buffer shared by every level
  // of the walk.
  parse_whitespace();
  const std::size_t start = index_;
  ValueCost cost;
  std::string key;
  if (!walk_value(cost, key, 1)) {
    fix_position();
    return false;
  }
  out = ValueExtent{start, index_ - start, cost};
  return true;
}

// Step for step parse_value, so that a value measured fails exactly where reading it would.
bool Reader::walk_value(ValueCost& cost, std::string& key, int level) {
  // Brackets are handled here because scan_token reports them without consuming them.
  const auto peeked = parse_whitespace();
  if (peeked == '[') {
    return walk_array(cost, key, level);
  }
  if (peeked == '{') {
    return walk_object(cost, key, level);
  }
  const std::size_t start = index_;
  Token token;
  // Validate checks strings, surrogate pairs included, without building them, and still decodes
  // numbers, so an out-of-range float fails here as it would in a read.
  if (!scan_token(token, Scan::Validate)) {
    return false;
  }
  if (token.kind == Token::Kind::String) {
    // Leaves out the quotes: start is the opening quote and index_ is just past the closing one.
    // The literal "a\nb" gives a 4-character written text with a decoded length of 3.
    const std::string_view written = text_.substr(start + 1, index_ - start - 2);
    const bool escaped = written.find('\\') != std::string_view::npos;
    cost.add_string(escaped ? decoded_length(written) : written.size(), escaped);
  } else {
    cost.add_scalar();
  }
  return true;
}

bool Reader::walk_array(ValueCost& cost, std::string& key, int level) {
  if (!enter()) {
    return false;
  }
  eat();
  // Levels count compounds from 1 at the outermost.
  cost.note_depth(level);
  bool first = true;
  std::size_t count = 0;
  bool visited = true;
  for (;;) {
    bool present = false;
    if (!next_element(first, present)) {
      visited = false;
      break;
    }
    if (!present) {
      break;
    }
    if (!walk_value(cost, key, level + 1)) {
      visited = false;
      break;
    }
    ++count;
  }
  leave();
  // The count is recorded even when an element failed, before the close is checked.
  cost.add_array(count);
  bool ended = end_array();
  return visited && ended;
}

bool Reader::walk_object(ValueCost& cost, std::string& key, int level) {
  if (!enter()) {
    return false;
  }
  eat();
  cost.note_depth(level);
  bool first = true;
  std::size_t longest_key = 0;
  bool visited = true;
  for (;;) {
    bool present = false;
    if (!next_member(first, &key, present)) {
      visited = false;
      break;
    }
    if (!present) {
      break;
    }
    // The key has been decoded by next_member, so these are decoded lengths. They are read before
    // the nested walk reuses the buffer.
    longest_key = std::max(longest_key, key.size());
    cost.add_member(key.size());
    if (!parse_colon() || !walk_value(cost, key, level + 1)) {
      visited = false;
      break;
    }
  }
  leave();
  cost.add_object(longest_key);
  bool ended = end_object();
  return visited && ended;
}

// Check mode neither decodes strings nor decodes numbers, and no depth budget is spent here.
bool Reader::skip_value() {
  // An explicit stack of the open arrays and objects, so that any depth is safe.
  OpenCompounds open;
  bool first = false; // whether the innermost compound has had no entry yet
  Token token;
  for (;;) {
    // A bracket opens a compound here; the scanner passes over any other value.
    const auto peeked = parse_whitespace();
    // An opening bracket is pushed, and the inner loop then finds that compound's first entry, or
    // its close.
    if (peeked == '[' || peeked == '{') {
      eat();
      open.push(peeked == '{');
      first = true;
    } else if (!scan_token(token, Scan::Check)) {
      return false;
    } else if (open.empty()) {
      return true;
    }
    // On to the next value: the next entry of the innermost compound that has one.
    for (;;) {
      bool present = false;
      if (open.innermost_is_object()) {
        // A present member's key is scanned without being decoded, and then its colon is eaten so
        // that the loop continues at the value.
        if (!next_member(first, nullptr, present) || (present && !parse_colon())) {
          return false;
        }
      } else if (!next_element(first, present)) {
        return false;
      }
      if (present) {
        break;
      }
      eat(); // the closing bracket
      open.pop();
      if (open.empty()) {
        return true;
      }
      // The compound just closed was itself an entry of the enclosing one, so its next entry needs
      // a comma. For "[[],1]", after the inner ']' the ',' is required before 1.
      first = false;
    }
  }
}

// --- Compound values

template <class Items>
bool Reader::read_compound(char open, std::string_view expecting, FunctionRef<bool(Items&)> visit,
                           bool (Reader::*close)()) {
  // End of input is reported as "EOF while parsing a value". Any other wrong opener is described
  // through fail_invalid_type.
  auto peeked = parse_whitespace();
  if (!peeked) {
    return error_at_peek(eof_value);
  }
  bool ok = false;
  if (*peeked == open) {
    if (!enter()) {
      return false;
    }
    eat();
    Items items(*this);
    // The visitor gets Items bound to this reader and must step through every entry, or stop with
    // a fault, before the close is checked.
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
  // Accepts either the array form or the object form of a record; anything else goes to
  // read_object, which reports the type fault.
  if (peeked == '[') {
    return read_array(expecting, visit_array);
  }
  return read_object(expecting, visit_object);
}

bool Reader::read_variant(std::span<const Variant> variants,
                          FunctionRef<bool(std::size_t variant)> content) {
  // The names serve both the lookup and the list in the unknown-variant message.
  std::vector<std::string_view> names;
  names.reserve(variants.size());
  for (const auto& variant : variants) {
    names.push_back(variant.name);
  }
  auto read_name = [&](std::size_t& index) {
    Token token;
    if (!scan_token(token, Scan::Decode)) {
      return false;
    }
    if (token.kind != Token::Kind::String) {
      return fail_invalid_token(token, "variant identifier");
    }
    const std::string& name = token.text;
    auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) {
      // With variants a and b, reading "c" gives "unknown variant `c`, expected `a` or `b`".
      fail(unknown_variant_message(name, names));
      fix_position();
      return false;
    }
    index = static_cast<std::size_t>(found - names.begin());
    return true;
  };

  auto peeked = parse_whitespace();
  if (!peeked) {
    return error_at_peek(eof_value);
  }
  if (*peeked == '{') {
    if (!enter()) {
      return false;
    }
    eat();
    std::size_t index = 0;
    // The object form holds exactly one member: the variant name, a colon, and then content read
    // by the callback for that variant's index.
    bool ok = read_name(index) && parse_colon() && content(index);
    leave();
    if (!ok) {
      fix_position();
      return false;
    }
    auto closing = parse_whitespace();
    if (!closing) {
      return error_here(eof_object);
    }
    // Anything after the content other than '}' fails, so a second member is rejected.
    if (*closing != '}') {
      return error_here(expected_value);
    }
    eat();
    return true;
  }
  if (*peeked == '"') {
    std::size_t index = 0;
    if (!read_name(index)) {
      return false;
    }
    // A bare name is always a fault here, because content is required. The message names the
    // variant's kind as the kind expected.
    bool is_struct = variants[index].content == Variant::Content::Struct;
    fail(invalid_type_message("unit variant", is_struct ? "struct variant" : "newtype variant"));
    fix_position();
    return false;
  }
  return error_at_peek(expected_value);
}

bool Reader::finish() {
  // Only white space may follow the value; any other character is reported as trailing characters.
  if (parse_whitespace()) {
    return error_at_peek(trailing_characters);
  }
  return true;
}

} // namespace base::json
