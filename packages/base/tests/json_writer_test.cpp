/*
 * Checks the writer's low-level pieces against exact text: how strings are escaped, how ill-formed
 * UTF-8 is replaced to match base::utf8::lossy, that ObjectWriter keeps members in call order, how
 * doubles are formatted, and that string_length and value_length give the size of what
 * append_string and write_value produce. The length functions must change together with the
 * writers they mirror.
 */
#include "base/json_writer.hpp"
#include "base/utf8.hpp"

#include <gtest/gtest.h>

namespace {

TEST(JsonWriterTest, StringsAreEscapedAsJsonRequiresAndNoFurther) {
  std::string out;
  base::json::append_string(out, "q\"b\\s/\b\f\n\r\t\x01\x1f\x7f \xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(out, "\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f \xC3\xA9\xF0\x9F\x98\x80\"");
}

TEST(JsonWriterTest, EachIllFormedPartBecomesOneReplacementCharacterAsLossyWritesIt) {
  const std::string fffd = "\xEF\xBF\xBD";
  // Each ill-formed part becomes one U+FFFD: the cut-short "\xE2\x82" becomes one, while the three
  // bytes of a surrogate become three.
  const std::pair<std::string, std::string> cases[] = {
      {"a\xFF"
       "b",
       "a" + fffd + "b"},
      {"b\xE2\x82", "b" + fffd},                       // cut short at the end: one
      {"\xE2\x82z\xF0\x9F\x98", fffd + "z" + fffd},    // cut short before more text: one each
      {"\xC0\x80", fffd + fffd},                       // overlong: no character starts with C0
      {"\xED\xA0\x80", fffd + fffd + fffd},            // a surrogate
      {"\x80\xBF\xF8", fffd + fffd + fffd},            // stray continuation bytes, F8
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd}, // beyond U+10FFFF
  };
  for (const auto& [text, expected] : cases) {
    std::string out;
    base::json::append_string(out, text);
    EXPECT_EQ(out, "\"" + expected + "\"") << text;
    EXPECT_EQ(out, "\"" + base::utf8::lossy(text) + "\"") << text;
  }
  // Keys are replaced as values are.
  EXPECT_EQ(base::json::write_value(nlohmann::json{{"k\xFF", "v\xE2\x82"}}),
            "{\"k" + fffd + "\":\"v" + fffd + "\"}");
}

TEST(JsonWriterTest, ObjectsKeepTheOrderOfTheirMembers) {
  // Members come out in the order they were added, while the nested value's object keys come out
  // sorted, a before z.
  auto text = base::json::ObjectWriter()
                  .string("token", "")
                  .string("id", "x")
                  .value("credential", nlohmann::json{{"z", 1}, {"a", {1.5, nullptr, true}}})
                  .boolean("ok", false)
                  .null("none")
                  .finish();
  EXPECT_EQ(text, R"({"token":"","id":"x","credential":{"a":[1.5,null,true],"z":1},"ok":false,)"
                  R"("none":null})");
  EXPECT_EQ(base::json::ObjectWriter().finish(), "{}");
}

TEST(JsonWriterTest, NumbersUseTheShortestTextThatReadsBack) {
  // An integral double keeps ".0"; 1000.0 stays plain while 1e16 takes an exponent, and infinity
  // is written as null.
  const std::pair<double, std::string> cases[] = {
      {2.5, "2.5"},         {1000.0, "1000.0"},  {0.0, "0.0"},
      {-0.0, "-0.0"},       {0.0001, "0.0001"},  {1e-7, "1e-7"},
      {1e300, "1e300"},     {1e16, "1e16"},      {1.8446744073709552e19, "1.8446744073709552e19"},
      {123.456, "123.456"}, {1.0 / 0.0, "null"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(base::json::format_number(value), expected);
  }
  EXPECT_EQ(base::json::write_value(nlohmann::json{{"n", -3}, {"u", 18446744073709551615ULL}}),
            R"({"n":-3,"u":18446744073709551615})");
}

TEST(JsonWriterTest, LengthsAreThoseOfTheWrittenText) {
  // Each length counts the text as written, quotes, escapes and replacement characters included,
  // so "" counts 2.
  const std::string texts[] = {
      "",
      "plain",
      "q\"b\\s/\b\f\n\r\t\x01\x1f\x7f",
      "\xC3\xA9\xF0\x9F\x98\x80",
      "a\xFF\xE2\x82z\xC0\x80",
      std::string(3, '\0'),
  };
  for (const auto& text : texts) {
    std::string out;
    base::json::append_string(out, text);
    EXPECT_EQ(base::json::string_length(text), out.size()) << text;
  }
  const nlohmann::json values[] = {
      nullptr,
      true,
      -12,
      18446744073709551615ULL,
      2.5,
      1e300,
      nlohmann::json::array(),
      nlohmann::json::object(),
      {{"matches", {"a\nb", "\xFF", std::string(300, '\x01')}}, {"truncated", false}},
      {{"k\xFF", {{"nested", {1, 2.25, nullptr, "x\"y"}}}}},
  };
  for (const auto& value : values) {
    EXPECT_EQ(base::json::value_length(value), base::json::write_value(value).size())
        << base::json::write_value(value);
  }
}

} // namespace
