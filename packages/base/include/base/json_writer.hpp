#pragma once
// Compact JSON writing: no white space between tokens, no line break at the end.
//
// Strings are escaped as JSON requires and no further: the quotation mark and the backslash get a
// backslash; backspace, form feed, line feed, carriage return and tab are written \b \f \n \r \t;
// the other characters below U+0020 as \u00XX with lower-case hexadecimal digits; everything else,
// the slash, U+007F and non-ASCII characters included, is written unchanged in UTF-8.
//
// Text that is not valid UTF-8 is never refused: each maximal ill-formed subsequence is written as
// one U+FFFD (Unicode's "maximal subpart": the start of a character cut short counts once, any
// other byte that begins no character once by itself). This is the rule of base::utf8::lossy, by
// which the runner reports names and output that are not UTF-8. So writing never fails, and its
// output is always valid JSON in UTF-8.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

namespace base::json {

// Appends `text` as a JSON string, quotes included.
void append_string(std::string& out, std::string_view text);
// The bytes append_string appends for `text`, found without writing them.
std::size_t string_length(std::string_view text);

// A finite number as the service writes it: the shortest text that reads back as the same value,
// "2.5", "1000.0", "1e300", "1.8446744073709552e19". Not-a-number and infinities give "null".
std::string format_number(double value);

// Appends any JSON value: the members of each object in ascending byte order of their keys (the
// order nlohmann::json keeps them in), integers exactly, floats by format_number.
void append_value(std::string& out, const nlohmann::json& value);
std::string write_value(const nlohmann::json& value);
// The bytes append_value appends for `value`, found without writing them: what its text will
// take before it is written.
std::size_t value_length(const nlohmann::json& value);

// Writes one object with its members in the order they are added:
//   ObjectWriter().string("token", token).string("id", id).finish()  ->  {"token":"..","id":".."}
class ObjectWriter {
public:
  ObjectWriter() : text_("{") {}

  ObjectWriter& string(std::string_view key, std::string_view value);
  ObjectWriter& boolean(std::string_view key, bool value);
  ObjectWriter& null(std::string_view key);
  ObjectWriter& value(std::string_view key, const nlohmann::json& value);
  // A member whose value is JSON text written by the caller.
  ObjectWriter& raw(std::string_view key, std::string_view json_text);
  // A member whose value `append_value(text)` appends to the object's text, for writers of
  // declared records (json_record_writer.hpp).
  template <class AppendValue>
  ObjectWriter& member(std::string_view key, AppendValue&& append_value) {
    this->key(key);
    std::forward<AppendValue>(append_value)(text_);
    return *this;
  }

  // The written object; the writer is spent afterwards.
  std::string finish();

private:
  void key(std::string_view key);
  std::string text_;
  bool empty_ = true;
};

} // namespace base::json
