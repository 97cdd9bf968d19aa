#pragma once
// Strict JSON reading with exact error texts and positions.
//
// The reader pulls one value at a time from a text and stops at the first fault. Its messages are
// the service's own ("missing field `id`", "invalid type: null, expected a string", "trailing
// characters", ...), and ReadError::text() adds " at line L column C": the line counted from 1,
// the column in bytes from the start of that line, at the place where reading stopped.
//
// Most callers want base::json::read<T>() from json_record.hpp, which reads a whole text into a
// record declared by a field table, or from json_tagged.hpp for a union tagged by a member. This
// file is the layer below them, for readers of formats that those tables do not cover (unions
// keyed by their variant's name, for instance).
//
// Rules the reader keeps everywhere:
// - Only space, tab, line feed and carriage return count as white space.
// - Arrays and objects that are read (records, lists, any-value fields) nest at most 127 deep;
//   values that are skipped are exempt (they are walked without recursion).
// - An any-value field may be measured instead of built: it is checked exactly as reading it
//   would check it, and the reader gives its place in the text and what building it would
//   allocate (json_value_cost.hpp), so that a caller builds it later, or never.
// - Strings must be valid UTF-8, with escapes and surrogate pairs as JSON requires.
// - Integers keep their exact range; a number written with a fraction or an exponent is a float.
//
// A Reader is a plain value used by one thread at a time.

#include "base/json_value_cost.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace base::json {

struct ReadError {
  std::string message;
  std::size_t line = 0; // 0 while no position is known
  std::size_t column = 0;

  // "message at line L column C"; the message alone while no position is known.
  std::string text() const;
  bool operator==(const ReadError&) const = default;
};

// The first fault of `bytes` as UTF-8, in the form "invalid utf-8 sequence of N bytes from index
// I" or "incomplete utf-8 byte sequence from index I"; none when the bytes are valid UTF-8.
std::optional<std::string> utf8_fault(std::string_view bytes);

// Messages that callers build when a value is well-formed JSON but not what they declared.
std::string missing_field_message(std::string_view key);
std::string duplicate_field_message(std::string_view key);
// "invalid length 5, expected struct AccountView with 8 elements"
std::string invalid_length_message(std::size_t length, std::string_view expected);
// "unknown variant `x`, expected one of `A`, `B`" (or "expected `A`", or "there are no variants")
std::string unknown_variant_message(std::string_view variant,
                                    std::span<const std::string_view> expected);

// A non-owning reference to a callable, cheap to pass down the reader's calls. The callable must
// outlive the call it is passed to.
template <class Signature> class FunctionRef;
template <class R, class... Args> class FunctionRef<R(Args...)> {
public:
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
           std::is_invocable_r_v<R, F&, Args...>)
      FunctionRef(F&& callable) // NOLINT(bugprone-forwarding-reference-overload)
      : object_(const_cast<void*>(static_cast<const void*>(&callable))),
        call_([](void* object, Args... args) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(object))(std::forward<Args>(args)...);
        }) {}

  R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

private:
  void* object_;
  R (*call_)(void*, Args...);
};

class Reader;

// The members of the object being read. Between next_key() and the read of the value the caller
// must call value(), which reads the ":".
class Members {
public:
  // The next member's key; none after the last member. An earlier key's storage is reused.
  bool next_key(std::optional<std::string>& key);
  // Reads the ":" that separates a key from its value.
  bool value();
  // Every remaining member in turn: its key and ":" are read, then `read_value` reads the value.
  bool each(FunctionRef<bool(const std::string& key)> read_value);
  Reader& reader() { return reader_; }

private:
  friend class Reader;
  explicit Members(Reader& reader) : reader_(reader) {}
  Reader& reader_;
  bool first_ = true;
};

// The elements of the array being read.
class Elements {
public:
  // Whether another element follows; if so, the caller reads (or skips) it next.
  bool next(bool& present);
  Reader& reader() { return reader_; }

private:
  friend class Reader;
  explicit Elements(Reader& reader) : reader_(reader) {}
  Reader& reader_;
  bool first_ = true;
};

// One variant of an externally tagged enumeration ({"Name": content}).
struct Variant {
  enum class Content { Newtype, Struct };
  std::string_view name;
  Content content = Content::Newtype;
};

// Every read function returns true on success. On failure it returns false and error() holds the
// fault; the first fault wins, and a reader that has failed must not be used further except to
// read error().
class Reader {
public:
  static constexpr int max_depth = 127;

  explicit Reader(std::string_view text) : text_(text) {}

  // --- Scalars. Each skips the white space before its value.
  bool read_string(std::string& out);
  bool read_bool(bool& out);
  bool read_f64(double& out);
  template <std::integral Int>
  requires(!std::is_same_v<Int, bool>) bool read_integer(Int& out);
  // JSON null, the only value of a "nothing" answer.
  bool read_unit();
  // Any JSON value. A key that repeats inside it keeps its last value.
  bool read_value(nlohmann::json& out);
  // Consumes `null` when it comes next (for optional values); otherwise leaves the value.
  bool read_null(bool& was_null);
  // Checks one value as read_value would (the same faults at the same places, the nesting limit)
  // and builds nothing: where it stands and what building it would allocate.
  bool measure_value(ValueExtent& out);
  // Checks and passes over one value of any kind; exempt from the nesting limit.
  bool skip_value();

  // --- Compound values. `expecting` names what the caller wants, for the invalid-type message
  // ("a sequence", "struct AccountView"); the visit function reads the members or elements.
  bool read_object(std::string_view expecting, FunctionRef<bool(Members&)> visit);
  bool read_array(std::string_view expecting, FunctionRef<bool(Elements&)> visit);
  // A record: an object of its fields, or an array of its field values in order.
  bool read_record(std::string_view expecting, FunctionRef<bool(Members&)> visit_object,
                   FunctionRef<bool(Elements&)> visit_array);
  // An externally tagged enumeration: an object with exactly one key, a variant's name, whose
  // value `content` reads. A bare string naming a variant fails as a unit variant where content
  // was expected.
  bool read_variant(std::span<const Variant> variants,
                    FunctionRef<bool(std::size_t variant)> content);

  // After the top-level value: only white space may follow.
  bool finish();

  // Passes over white space; the first character of the next value, left unread ('\0' at the end
  // of the text), for readers that choose how to read a value by it.
  char peek_value() { return parse_whitespace().value_or('\0'); }

  // --- Faults made by the caller.
  // Fails with `message`; the position is where reading stops (set by the enclosing read).
  bool fail(std::string message);
  // Fails with "invalid type: <the next value>, expected <expecting>", consuming that value.
  bool fail_invalid_type(std::string_view expecting);

  bool failed() const { return error_.has_value(); }
  // The fault; only valid once a read has failed.
  const ReadError& error() const { return *error_; }
  // Gives a fault made by fail() without an enclosing read the current position.
  void settle_position() { fix_position(); }
  // Byte offset of the next unread character.
  std::size_t offset() const { return index_; }

private:
  friend class Members;
  friend class Elements;

  struct Number {
    enum class Kind { Unsigned, Signed, Float } kind = Kind::Unsigned;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
  };

  // The start of the next value as the one scanner finds it, for reading and skipping alike: a
  // whole scalar, or the bracket that opens an array or object (left unread for the caller).
  struct Token {
    enum class Kind { Null, True, False, Number, String, BeginArray, BeginObject };
    Kind kind = Kind::Null;
    Number number;    // a decoded number
    std::string text; // a decoded string
  };
  // Checking passes over a scalar after checking its form (skipping); decoding also gives its
  // value, which pairs surrogate escapes and puts numbers in range (reading); validating makes the
  // checks of decoding and keeps no text (measuring).
  enum class Scan { Check, Validate, Decode };

  // Positions and faults.
  ReadError at(std::size_t index, std::string message) const;
  bool error_here(std::string_view message);    // at the current index
  bool error_at_peek(std::string_view message); // one character further
  void fix_position();

  // Scanning (json_scanner.cpp). The smallest steps are defined here, to be inlined: they run
  // for nearly every byte of a text.
  std::optional<char> peek() const {
    return index_ < text_.size() ? std::optional<char>(text_[index_]) : std::nullopt;
  }
  char peek_or_null() const { return index_ < text_.size() ? text_[index_] : '\0'; }
  // Passes over white space; the next character, unread.
  std::optional<char> parse_whitespace() {
    for (; index_ < text_.size(); ++index_) {
      const char c = text_[index_];
      // One comparison for every character above the space, which white space never is.
      if (static_cast<unsigned char>(c) > ' ' ||
          (c != ' ' && c != '\n' && c != '\t' && c != '\r')) {
        return c;
      }
    }
    return std::nullopt;
  }
  void eat() { ++index_; }
  std::optional<char> next_char() {
    return index_ < text_.size() ? std::optional<char>(text_[index_++]) : std::nullopt;
  }
  bool parse_ident(std::string_view rest);
  bool scan_token(Token& token, Scan scan);
  // `whole_characters`: surrogate escapes must pair, as decoding requires, whether or not the
  // text is kept in `decoded`.
  bool scan_string(std::string* decoded, bool whole_characters);
  bool scan_escape(std::string* decoded, bool whole_characters);
  bool decode_hex_escape(std::uint16_t& value);
  bool scan_number(Number* decoded);
  bool scan_number_text(bool& integer);
  bool decode_number(bool positive, std::string_view literal, bool integer, Number& out);

  // Punctuation of compound values, shared by reading and skipping.
  bool parse_colon();
  bool end_object();
  bool end_array();
  // Before the next entry of an array or object that `close` ends: the "," that follows an
  // earlier entry, up to the entry's first character (unread; `present` true), or the closing
  // character (left unread; `present` false).
  bool to_next_entry(char close, bool& first, bool& present);
  // Before an array's next element: the "," that follows an earlier one, or the closing "]"
  // (left unread; `present` false).
  bool next_element(bool& first, bool& present);
  // Before an object's next member: the "," that follows an earlier one and the key (decoded into
  // `key` when given, checked otherwise), or the closing "}" (left unread; `present` false).
  bool next_member(bool& first, std::string* key, bool& present);
  bool enter();
  void leave() { ++remaining_depth_; }
  // An object or an array: the opening character, the visit of its items, the closing character.
  template <class Items>
  bool read_compound(char open, std::string_view expecting, FunctionRef<bool(Items&)> visit,
                     bool (Reader::*close)());

  // Reading helpers shared by the typed reads.
  bool read_token(Token& token);
  bool fail_invalid_token(const Token& token, std::string_view expecting);
  bool read_number(Number& out, std::string_view expecting);
  bool fail_integer(const Number& number, std::string_view expecting);
  bool parse_value(nlohmann::json& out);
  // parse_value's walk, counting instead of building; `key` holds each key read, `level` is the
  // nesting of the arrays and objects.
  bool walk_value(ValueCost& cost, std::string& key, int level);
  bool walk_array(ValueCost& cost, std::string& key, int level);
  bool walk_object(ValueCost& cost, std::string& key, int level);

  std::string_view text_;
  std::size_t index_ = 0;
  int remaining_depth_ = max_depth + 1;
  std::optional<ReadError> error_;
};

// The name of an integer type in range and type errors: "u16", "i64", ...
template <std::integral Int> constexpr std::string_view integer_type_name() {
  constexpr bool is_signed = std::is_signed_v<Int>;
  switch (sizeof(Int)) {
  case 1:
    return is_signed ? "i8" : "u8";
  case 2:
    return is_signed ? "i16" : "u16";
  case 4:
    return is_signed ? "i32" : "u32";
  default:
    return is_signed ? "i64" : "u64";
  }
}

template <std::integral Int>
requires(!std::is_same_v<Int, bool>) bool Reader::read_integer(Int& out) {
  constexpr std::string_view expecting = integer_type_name<Int>();
  Number number;
  if (!read_number(number, expecting)) {
    return false;
  }
  switch (number.kind) {
  case Number::Kind::Unsigned:
    if (number.u <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
      out = static_cast<Int>(number.u);
      return true;
    }
    break;
  case Number::Kind::Signed:
    if (number.i >= static_cast<std::int64_t>(std::numeric_limits<Int>::min()) &&
        (std::is_signed_v<Int> || number.i >= 0)) {
      out = static_cast<Int>(number.i);
      return true;
    }
    break;
  case Number::Kind::Float:
    break;
  }
  return fail_integer(number, expecting);
}

} // namespace base::json
