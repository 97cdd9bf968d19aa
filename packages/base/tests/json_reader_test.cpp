/*
 * Checks base::json::read and the hand-driven Reader against exact error texts, each a message
 * followed by " at line L column C". Most tests feed a text to read<T> and compare what error_text
 * returns, which is empty on success. Others drive a Reader through read_object, Members and
 * skip_value, so that skipping a value is held to the same checks of form as reading it. The
 * Declared and Measured records pair a declared member, which is read or measured, with an
 * undeclared one, which is skipped. The remaining tests cover the scanning of strings and UTF-8 at
 * every byte offset, the strictness of scalar types, and externally tagged variants read through a
 * custom json_read.
 */
#include "base/json_reader.hpp"
#include "base/json_record.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace {

using base::json::read;

// One input and the full error text it must produce; an empty expected text means the read must
// succeed.
struct Case {
  std::string input;
  std::string expected; // the error text, or "" for success
};

// Returning the error text, or an empty string on success, lets a single EXPECT_EQ cover both
// outcomes.
template <class T> std::string error_text(const std::string& input) {
  auto result = read<T>(input);
  return result ? std::string() : result.error().text();
}

TEST(JsonReaderTest, SyntaxFaultsGiveTheReadersMessageAndPosition) {
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
      {"\"\\u12x4\"", "invalid escape at line 1 column 7"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 "
                   "column 0"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"[\n  1,\n  x]", "expected value at line 3 column 3"},
      {" \t\r\n null \n", ""},
      {"1e-400", ""},
      {"\"\\ud83d\\ude00 \\/\\b\"", ""},
  };
  // Each input is streamed on failure so that the failing case can be seen in the output.
  for (const auto& c : cases) {
    EXPECT_EQ(error_text<nlohmann::json>(c.input), c.expected) << c.input;
  }
}

// 18446744073709551615 is the largest uint64 and stays unsigned, and INT64_MIN stays a signed
// integer. One past the uint64 maximum becomes a float, and so does -0, which keeps its sign bit.
// Of the repeated key "k" the last value, 2, is kept, and the escaped surrogate pair decodes to
// four UTF-8 bytes.
TEST(JsonReaderTest, AnyValueKeepsNumbersExactAndTheLastOfRepeatedKeys) {
  auto value = read<nlohmann::json>(
      R"({"u":18446744073709551615,"big":18446744073709551616,"i":-9223372036854775808,)"
      R"("neg0":-0,"f":2.5,"k":1,"k":2,"s":"\ud83d\ude00","n":null,"a":[true,false]})");
  ASSERT_TRUE(value) << value.error().text();
  const auto& v = *value;
  EXPECT_TRUE(v["u"].is_number_unsigned());
  EXPECT_EQ(v["u"].get<std::uint64_t>(), 18446744073709551615ULL);
  EXPECT_TRUE(v["big"].is_number_float());
  EXPECT_TRUE(v["i"].is_number_integer());
  EXPECT_EQ(v["i"].get<std::int64_t>(), INT64_MIN);
  EXPECT_TRUE(v["neg0"].is_number_float());
  EXPECT_TRUE(std::signbit(v["neg0"].get<double>()));
  EXPECT_EQ(v["k"], 2);
  EXPECT_EQ(v["s"], "\xF0\x9F\x98\x80");
  EXPECT_TRUE(v["n"].is_null());
  EXPECT_EQ(v["a"], nlohmann::json::array({true, false}));
}

// 127 nested lists read, and 128 fail at column 128, the 128th '['. A vector of json counts its
// own bracket, so "[" plus 126 nested lists is 127 deep and passes, while 127 nested lists inside
// make 128 and fail at the same column.
TEST(JsonReaderTest, ReadValuesNestAtMost127DeepButSkippedValuesAreExempt) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_EQ(error_text<nlohmann::json>(nested(127)), "");
  EXPECT_EQ(error_text<nlohmann::json>(nested(128)),
            "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(error_text<std::vector<nlohmann::json>>("[" + nested(126) + "]"), "");
  EXPECT_EQ(error_text<std::vector<nlohmann::json>>("[" + nested(127) + "]"),
            "recursion limit exceeded at line 1 column 128");

  // A member nobody declared may nest as deep as it likes: it is skipped without recursion.
  std::string deep = "{\"skip\":" + nested(200000) + "}";
  // Reads the object by hand: next_key returning true with an empty key marks the end of the
  // object. Each value is passed over by skip_value after members.value() succeeds, so the
  // 200000-deep list is never read into anything.
  base::json::Reader reader(deep);
  ASSERT_TRUE(reader.read_object("map", [&](base::json::Members& members) {
    std::optional<std::string> key;
    while (members.next_key(key) && key) {
      if (!members.value() || !reader.skip_value()) {
        return false;
      }
    }
    // The loop also stops on a failed next_key, so the reader's state decides whether read_object
    // reports success.
    return !reader.failed();
  })) << reader.error().text();
  EXPECT_TRUE(reader.finish());
}

// A skipped value is held to every rule of form: trailing commas, a missing colon, bad numbers and
// escapes, a cut-off ident and an early end all fail at the same column that reading would give.
// Range is not checked, so 1e999 passes. For example, {"x":[1,]} fails at column 9, its ']'.
TEST(JsonReaderTest, SkippedValuesAreCheckedForFormButNotForRange) {
  const Case cases[] = {
      {R"({"x":1e999})", ""},
      {R"({"x":[1,{"a":[]},"s\n"]})", ""},
      {R"({"x":[1,]})", "trailing comma at line 1 column 9"},
      {R"({"x":{"a":1,}})", "trailing comma at line 1 column 13"},
      {R"({"x":{"a" 1}})", "expected `:` at line 1 column 11"},
      {R"({"x":[1 2]})", "expected `,` or `]` at line 1 column 9"},
      {R"({"x":01})", "invalid number at line 1 column 7"},
      {R"({"x":1.})", "invalid number at line 1 column 8"},
      {R"({"x":"\q"})", "invalid escape at line 1 column 8"},
      {R"({"x":tru})", "expected ident at line 1 column 9"},
      {R"({"x":[)", "EOF while parsing a list at line 1 column 6"},
  };
  for (const auto& c : cases) {
    base::json::Reader reader(c.input);
    // Unlike the loop above, this one returns false as soon as next_key fails and true only on the
    // empty key that ends the object.
    bool ok = reader.read_object("map", [&](base::json::Members& members) {
      for (;;) {
        std::optional<std::string> key;
        if (!members.next_key(key)) {
          return false;
        }
        if (!key) {
          return true;
        }
        if (!members.value() || !reader.skip_value()) {
          return false;
        }
      }
    });
    // finish runs only when read_object succeeded, so the error text always comes from the first
    // step that failed.
    ok = ok && reader.finish();
    EXPECT_EQ(ok ? std::string() : reader.error().text(), c.expected) << c.input;
  }
}

// What a reader makes of `value` as the value of a declared member and as that of an undeclared
// one, which is skipped.
struct Declared {
  nlohmann::json a;
  std::optional<int> b;
  bool operator==(const Declared&) const = default;
};

// "a" is required and takes any JSON value, "b" is optional; the name string is the one that type
// faults quote, as in "expected struct Declared".
constexpr auto json_record(std::type_identity<Declared>) {
  using namespace base::json::fields;
  return base::json::record<Declared>("struct Declared", required("a", &Declared::a),
                                      optional("b", &Declared::b));
}

// Every value here must fail as any value, and its fault text must come out the same whether it is
// read into json, skipped on its own, read as the declared member "a", or skipped as the
// undeclared member "c". Both keys are one letter, so the columns line up.
TEST(JsonReaderTest, ABadValueGivesTheSameFaultReadOrSkipped) {
  const std::string bad[] = {
      "-",         "-x",         "1.",    "1.x",       "1e",      "1e+",      "01",
      "[1,]",      "{\"k\":1,}", "[1 2]", "{\"k\" 1}", "{1:2}",   "\"a\nb\"", "\"\\x\"",
      "\"\\u12\"", "\"\xff\"",   "tru",   "[",         "{\"k\":", "[\"a\",",  "x",
  };
  // Skips the value with nothing around it, then checks that nothing follows it; it returns the
  // error text, or an empty string on success.
  auto skipped_alone = [](const std::string& text) {
    base::json::Reader reader(text);
    return reader.skip_value() && reader.finish() ? std::string() : reader.error().text();
  };
  for (const std::string& value : bad) {
    // Where the text ends with the value, and where a member goes on after it.
    EXPECT_NE(error_text<nlohmann::json>(value), "") << value;
    EXPECT_EQ(skipped_alone(value), error_text<nlohmann::json>(value)) << value;
    // The bad value fails before the missing "a" could be noticed in the "c" form, so both texts
    // name the value's fault.
    const std::string read_text = error_text<Declared>("{\"a\":" + value + "}");
    EXPECT_NE(read_text, "") << value;
    EXPECT_EQ(error_text<Declared>("{\"c\":" + value + "}"), read_text) << value;
  }
}

// The same text, measured instead of read: a member of a record whose any-value field is measured.
struct Measured {
  // Records where the value of "a" lies in the input, as an offset and a length, in place of
  // reading it.
  base::json::ValueExtent a;
  std::optional<int> b;
};

constexpr auto json_record(std::type_identity<Measured>) {
  using namespace base::json::fields;
  // The record is named "struct Declared" so that any fault text naming the record is the same for
  // both types, which the error comparison below relies on.
  return base::json::record<Measured>("struct Declared", required("a", &Measured::a),
                                      optional("b", &Measured::b));
}

// A measured value must succeed or fail exactly as reading it would, including the faults that
// only full reading finds: range, lone surrogates and nesting, where the member's object adds one
// level to the brackets.
TEST(JsonReaderTest, AMeasuredValueMeetsEveryCheckOfReadingAndReadsAloneFromItsExtent) {
  const std::string values[] = {
      // Faults of form, and those only reading finds: range, surrogates, nesting.
      "-", "1.x", "01", "[1,]", "{\"k\":1,}", "[1 2]", "{\"k\" 1}", "{1:2}", "\"a\nb\"", "\"\\x\"",
      "\"\xff\"", "tru", "[", "{\"k\":", "x", "", "1e400", "[1e400]", "\"\\ud800\"",
      "{\"\\udc00\":1}", "\"\\ud800\\u0041\"", std::string(126, '[') + std::string(126, ']'),
      std::string(127, '[') + std::string(127, ']'),
      // Values read whole.
      "null", "true", "-0", "18446744073709551616", "1e-400", "\"\\ud83d\\ude00\\n\"",
      R"({"k":1,"k":[2,{"x":"y"}],"":{}})", "[ 1 , { } , [ ] ]",
      std::string(125, '[') + std::string(125, ']')};
  for (const std::string& value : values) {
    // "b" comes first and spaces surround the value, so the extent must skip them: the text before
    // it is the 12 characters {"b":1,"a": plus a space, and the text after it is " }".
    const std::string text = "{\"b\":1,\"a\": " + value + " }";
    auto read_whole = read<Declared>(text);
    auto measured = read<Measured>(text);
    // ASSERT stops this case before measured->a is used when the outcomes differ.
    ASSERT_EQ(measured.ok(), read_whole.ok()) << value;
    if (!read_whole) {
      EXPECT_EQ(measured.error(), read_whole.error()) << value;
      continue;
    }
    const base::json::ValueExtent& extent = measured->a;
    // Reading only the bytes inside the extent must give the same json as reading the member in
    // place.
    auto alone = read<nlohmann::json>(std::string_view(text).substr(extent.offset, extent.length));
    ASSERT_TRUE(alone) << value;
    EXPECT_EQ(*alone, read_whole->a) << value;
    EXPECT_EQ(text.substr(0, extent.offset), "{\"b\":1,\"a\": ") << value;
    EXPECT_EQ(text.substr(extent.offset + extent.length), " }") << value;
  }
}

TEST(JsonReaderTest, AStringStopsAtTheSameByteWhereverThatByteFalls) {
  // Strings are passed over several bytes at a time: a byte that ends the plain run must be found
  // at any offset, in the first word or a later one, whether the string is read or skipped.
  struct Stop {
    std::string bytes;
    std::string decoded;          // of the string `"` run bytes `bc"`
    std::size_t fault_column = 0; // after the run's columns
    std::string fault;
  };
  const std::string control = "control character (\\u0000-\\u001F) found while parsing a string";
  // Each stop sits between a run of 'a's and bc". A fault's column is the run length plus
  // fault_column: with a run of 3, \x01 is at column 5, the control byte itself, and \xFF at
  // column 8, the closing quote of the 8-byte text.
  const Stop stops[] = {
      {"", "bc"},
      {"\\n", "\nbc"},
      {"\\\"", "\"bc"},
      {"\xC3\xA9", "\xC3\xA9"
                   "bc"},
      {" \x7F", " \x7F"
                "bc"},
      {"\x01", "", 2, control},
      {"\x1F", "", 2, control},
      {"\xFF", "", 5, "invalid unicode code point"},
      {"\xC3", "", 5, "invalid unicode code point"},
  };
  // Run lengths 0 to 19 put the stop byte at every text offset from 1 to 20, in the first word and
  // in later ones.
  for (std::size_t length = 0; length < 20; ++length) {
    const std::string run(length, 'a');
    for (const Stop& stop : stops) {
      const std::string text = "\"" + run + stop.bytes + "bc\"";
      // The fault's text where the string is the whole text, or five columns on in a member.
      auto fault_at = [&](std::size_t shift) {
        return stop.fault.empty() ? std::string()
                                  : stop.fault + " at line 1 column " +
                                        std::to_string(length + stop.fault_column + shift);
      };
      auto decoded = read<std::string>(text);
      EXPECT_EQ(decoded ? std::string() : decoded.error().text(), fault_at(0)) << text;
      if (decoded) {
        EXPECT_EQ(*decoded, run + stop.decoded) << text;
      }
      EXPECT_EQ(error_text<Declared>("{\"a\":" + text + "}"), fault_at(5)) << text;
      // "c" is undeclared, so the string is skipped, and the trailing "a":1 satisfies the required
      // member; a fault must still land at the same column.
      EXPECT_EQ(error_text<Declared>("{\"c\":" + text + ",\"a\":1}"), fault_at(5)) << text;
    }
  }
}

TEST(JsonReaderTest, ScalarTypesAreExact) {
  EXPECT_EQ(error_text<std::uint32_t>("4294967295"), "");
  EXPECT_EQ(error_text<std::uint32_t>("4294967296"),
            "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
  EXPECT_EQ(error_text<std::uint32_t>("-1"),
            "invalid value: integer `-1`, expected u32 at line 1 column 2");
  EXPECT_EQ(error_text<std::uint32_t>("2.5"),
            "invalid type: floating point `2.5`, expected u32 at line 1 column 3");
  EXPECT_EQ(error_text<std::uint32_t>("1e3"),
            "invalid type: floating point `1000.0`, expected u32 at line 1 column 3");
  EXPECT_EQ(error_text<std::uint32_t>("2.0"),
            "invalid type: floating point `2.0`, expected u32 at line 1 column 3");
  EXPECT_EQ(error_text<std::uint32_t>("\"5\""),
            "invalid type: string \"5\", expected u32 at line 1 column 3");
  EXPECT_EQ(error_text<std::uint16_t>("65536"),
            "invalid value: integer `65536`, expected u16 at line 1 column 5");
  EXPECT_EQ(error_text<std::int32_t>("-2147483648"), "");
  EXPECT_EQ(error_text<std::int32_t>("2147483648"),
            "invalid value: integer `2147483648`, expected i32 at line 1 column 10");
  EXPECT_EQ(error_text<std::int64_t>("9223372036854775807"), "");
  EXPECT_EQ(error_text<std::int64_t>("9223372036854775808"),
            "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19");
  EXPECT_EQ(error_text<std::int64_t>("-9223372036854775809"),
            "invalid type: floating point `-9.223372036854776e18`, expected i64 at line 1 column "
            "20");
  EXPECT_EQ(error_text<std::int64_t>("-0"),
            "invalid type: floating point `-0.0`, expected i64 at line 1 column 2");
  EXPECT_EQ(error_text<std::uint64_t>("18446744073709551616"),
            "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column "
            "20");
  EXPECT_EQ(error_text<std::string>("12"),
            "invalid type: integer `12`, expected a string at line 1 column 2");
  EXPECT_EQ(error_text<std::string>("null"),
            "invalid type: null, expected a string at line 1 column 4");
  EXPECT_EQ(error_text<std::string>("[1]"),
            "invalid type: sequence, expected a string at line 1 column 0");
  EXPECT_EQ(error_text<std::string>("{}"),
            "invalid type: map, expected a string at line 1 column 0");
  EXPECT_EQ(error_text<std::string>("true"),
            "invalid type: boolean `true`, expected a string at line 1 column 4");
  EXPECT_EQ(error_text<bool>("\"yes\\n\\u0001\""),
            "invalid type: string \"yes\\n\\u{1}\", expected a boolean at line 1 column 13");
  EXPECT_EQ(error_text<std::monostate>("{}"),
            "invalid type: map, expected unit at line 1 column 0");
  EXPECT_EQ(error_text<std::vector<std::string>>("null"),
            "invalid type: null, expected a sequence at line 1 column 4");

  // A double target accepts an integer literal.
  auto price = read<double>("2");
  ASSERT_TRUE(price);
  EXPECT_EQ(*price, 2.0);
  auto text = read<std::string>(R"("q\"b\\s\/\u00e9\ud83d\ude00")");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "q\"b\\s/\xC3\xA9\xF0\x9F\x98\x80");
}

// Faults name the byte index where the bad sequence starts, and a truncated sequence at the end is
// "incomplete". After 16 'a's, the two-byte é and 9 'b's, the \xFF sits at index 16+2+9=27.
// value_or("") turns the absence of a fault into an empty expected text.
TEST(JsonReaderTest, Utf8FaultsAreNamedByByteIndex) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain ascii and \xC3\xA9", ""},
      {"\xFF", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"ab\xE2\x82", "incomplete utf-8 byte sequence from index 2"},
      {"\xE2\x28\xA1", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"x\xF0\x90\x28\xBC", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"\xF0\x90\x80\x28", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"}, // a surrogate
      {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},     // overlong
      // After runs of ASCII, which are passed over several bytes at a time.
      {std::string(17, 'a') + "\xE2\x82", "incomplete utf-8 byte sequence from index 17"},
      {std::string(16, 'a') + "\xC3\xA9" + std::string(9, 'b') + "\xFF",
       "invalid utf-8 sequence of 1 bytes from index 27"},
      {std::string(8, 'a') + "\xC3\xA9" + std::string(8, 'b'), ""},
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(base::json::utf8_fault(bytes).value_or(""), expected);
  }
}

// An externally tagged variant: one key names the alternative, and its value holds a string for
// Token or a record for Pair.
struct Outcome {
  struct Token {
    std::string token;
    bool operator==(const Token&) const = default;
  };
  struct Pair {
    std::string left;
    nlohmann::json right;
    bool operator==(const Pair&) const = default;
  };
  std::variant<Token, Pair> value;
  bool operator==(const Outcome&) const = default;
};

constexpr auto json_record(std::type_identity<Outcome::Pair>) {
  using namespace base::json::fields;
  return base::json::record<Outcome::Pair>("struct variant Outcome::Pair",
                                           required("left", &Outcome::Pair::left),
                                           required("right", &Outcome::Pair::right));
}

// read_variant matches the single key against the table and calls back with its index. Assigning
// out.value first makes the alternative that std::get then reads into the active one. Pair goes
// through read_into and its record, so both the object and the array form are accepted.
bool json_read(base::json::Reader& reader, Outcome& out) {
  static constexpr base::json::Variant variants[] = {
      {"Token", base::json::Variant::Content::Newtype},
      {"Pair", base::json::Variant::Content::Struct}};
  return reader.read_variant(variants, [&](std::size_t index) {
    if (index == 0) {
      Outcome::Token token;
      out.value = token;
      return reader.read_string(std::get<0>(out.value).token);
    }
    out.value = Outcome::Pair{};
    return base::json::read_into(reader, std::get<1>(out.value));
  });
}

// Keys match case-sensitively, a second key fails just after the first value, and a bare string
// names a unit variant, which matches neither content kind. null and lists fail at column 1 as no
// variant at all, and a non-string key fails as a variant identifier.
TEST(JsonReaderTest, ExternallyTaggedVariants) {
  const Case cases[] = {
      {R"({"Token":"abc"})", ""},
      {R"( { "Pair" : ["l", null] } )", ""},
      {R"({"Pair":{"left":"l","right":{"x":1},"other":[1]}})", ""},
      {R"({})", "expected value at line 1 column 2"},
      {R"({"token":"abc"})",
       "unknown variant `token`, expected `Token` or `Pair` at line 1 column 8"},
      {R"({"Token":1})", "invalid type: integer `1`, expected a string at line 1 column 10"},
      {R"({"Token":"a","Pair":1})", "expected value at line 1 column 12"},
      {R"({"Token":"a")", "EOF while parsing an object at line 1 column 12"},
      {R"({"Pair":{"left":"l"}})", "missing field `right` at line 1 column 20"},
      {R"({"Pair":["l"]})",
       "invalid length 1, expected struct variant Outcome::Pair with 2 elements at line 1 column "
       "13"},
      {R"("Token")", "invalid type: unit variant, expected newtype variant at line 1 column 7"},
      {R"("Pair")", "invalid type: unit variant, expected struct variant at line 1 column 6"},
      {R"("Nope")", "unknown variant `Nope`, expected `Token` or `Pair` at line 1 column 6"},
      {R"(null)", "expected value at line 1 column 1"},
      {R"([1])", "expected value at line 1 column 1"},
      {R"({1:2})", "invalid type: integer `1`, expected variant identifier at line 1 column 2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_text<Outcome>(c.input), c.expected) << c.input;
  }
  // The undeclared "other" member of Pair is skipped, leaving left "l" and right {"x":1}.
  auto pair = read<Outcome>(R"({"Pair":{"left":"l","right":{"x":1},"other":[1]}})");
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->value, (decltype(Outcome::value){Outcome::Pair{"l", {{"x", 1}}}}));
}

} // namespace
