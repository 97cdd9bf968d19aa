/*
 * Declares two records, Flags and Item, whose fields are required, optional or defaulted, and
 * checks how read builds them. The object form fills members by key, skips undeclared keys and
 * gives absent defaulted ones the struct's initial values. The array form fills members by
 * position in the order the json_record lists them. Each fault is checked as its full error text
 * with line and column.
 */
#include "base/json_record.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace sample {

struct Flags {
  bool on = true;
  std::string label;
  bool operator==(const Flags&) const = default;
};

// Both members are defaulted, so an empty object or an empty list yields on=true and an empty
// label.
constexpr auto json_record(std::type_identity<Flags>) {
  using namespace base::json::fields;
  return base::json::record<Flags>("struct Flags", defaulted("on", &Flags::on),
                                   defaulted("label", &Flags::label));
}

struct Item {
  std::string id;
  std::optional<std::string> note;
  std::int32_t margin = 0;
  std::vector<std::string> tags;
  Flags flags;
  bool live = false;
  bool operator==(const Item&) const = default;
};

// The order of this list is the order of positions in the array form; "live" comes last and is
// required, so an array must reach it.
constexpr auto json_record(std::type_identity<Item>) {
  using namespace base::json::fields;
  return base::json::record<Item>("struct Item", required("id", &Item::id),
                                  optional("note", &Item::note), defaulted("margin", &Item::margin),
                                  defaulted("tags", &Item::tags), defaulted("flags", &Item::flags),
                                  required("live", &Item::live));
}

} // namespace sample

namespace {

using sample::Flags;
using sample::Item;

std::string outcome(const std::string& input) {
  auto result = base::json::read<Item>(input);
  return result ? std::string() : result.error().text();
}

// Undeclared keys, nested or long, and "Id", since keys match case-sensitively, are skipped.
// Absent defaulted members keep the struct's initial values, and a null note gives nullopt.
TEST(JsonRecordTest, ObjectFormAppliesDefaultsOptionalsAndSkipsUndeclaredKeys) {
  auto item = base::json::read<Item>(
      R"({"zzz":{"deep":[{"x":null}]},"an_undeclared_key_longer_than_any":1,"id":"a","live":true,)"
      R"("Id":"ignored"})");
  ASSERT_TRUE(item) << item.error().text();
  EXPECT_EQ(*item, (Item{"a", std::nullopt, 0, {}, Flags{true, ""}, true}));

  auto full = base::json::read<Item>(
      R"({"id":"b","note":null,"margin":-7,"tags":["x","y"],"flags":{"on":false,"more":1},"live":false})");
  ASSERT_TRUE(full) << full.error().text();
  EXPECT_EQ(*full, (Item{"b", std::nullopt, -7, {"x", "y"}, Flags{false, ""}, false}));

  auto noted = base::json::read<Item>(R"({"id":"","note":"n","live":false,"flags":{}})");
  ASSERT_TRUE(noted);
  EXPECT_EQ(noted->note, "n");
  EXPECT_TRUE(noted->flags.on);
}

// A missing field is reported once the object has ended, so {} fails at column 2. A duplicate key
// fails just after its second occurrence. A null for a defaulted member is a type fault and does
// not fall back to the default.
TEST(JsonRecordTest, ObjectFormFaults) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({})", "missing field `id` at line 1 column 2"},
      {R"({"live":true})", "missing field `id` at line 1 column 13"},
      {R"({"id":"a"})", "missing field `live` at line 1 column 10"},
      {R"({"id":"a","id":"b","live":true})", "duplicate field `id` at line 1 column 14"},
      {R"({"id":"a","note":null,"note":null,"live":true})",
       "duplicate field `note` at line 1 column 28"},
      {R"({"id":"a","live":true,"margin":null})",
       "invalid type: null, expected i32 at line 1 column 35"},
      {R"({"id":"a","live":true,"margin":2147483648})",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 41"},
      {R"({"id":"a","live":true,"tags":null})",
       "invalid type: null, expected a sequence at line 1 column 33"},
      {R"({"id":"a","live":true,"tags":["x",1]})",
       "invalid type: integer `1`, expected a string at line 1 column 35"},
      {R"({"id":"a","live":true,"flags":null})",
       "invalid type: null, expected struct Flags at line 1 column 34"},
      {R"({"id":"a","live":true,"flags":{"on":1}})",
       "invalid type: integer `1`, expected a boolean at line 1 column 37"},
      {R"({"id":"a","live":"true"})",
       "invalid type: string \"true\", expected a boolean at line 1 column 23"},
      {R"("text")", "invalid type: string \"text\", expected struct Item at line 1 column 6"},
      {R"({"id":"a","live":true} {})", "trailing characters at line 1 column 24"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(outcome(input), expected) << input;
  }
}

// Positions follow the record order: "a" is id, null is note, 3 is margin, [] is tags, [false] is
// flags in its own array form with label defaulted, and true is live.
TEST(JsonRecordTest, ArrayFormNeedsEveryRequiredValueAndNoMore) {
  auto item = base::json::read<Item>(R"(["a",null,3,[],[false],true])");
  ASSERT_TRUE(item) << item.error().text();
  EXPECT_EQ(*item, (Item{"a", std::nullopt, 3, {}, Flags{false, ""}, true}));

  const std::pair<std::string, std::string> cases[] = {
      {R"([])", "invalid length 0, expected struct Item with 6 elements at line 1 column 2"},
      // "live" is required after the defaulted members, so none of them may be left off.
      {R"(["a"])", "invalid length 5, expected struct Item with 6 elements at line 1 column 5"},
      {R"(["a",null,3,[],{},true,1])", "trailing characters at line 1 column 24"},
      {R"(["a",null,3,[],{},true,])", "trailing comma at line 1 column 24"},
      {R"(["a",null,3,[],{},true)", "EOF while parsing a list at line 1 column 22"},
      {R"([1])", "invalid type: integer `1`, expected a string at line 1 column 2"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(outcome(input), expected) << input;
  }

  // Flags has no required member, so an empty list is enough.
  auto flags = base::json::read<Flags>("[]");
  ASSERT_TRUE(flags);
  EXPECT_EQ(*flags, (Flags{true, ""}));
}

// Only element 7 carries live:1, and that one element fails the whole list. message holds the
// fault without the " at line ... column ..." that text() adds.
TEST(JsonRecordTest, OneBadElementFailsTheWholeList) {
  std::string list = "[";
  for (int i = 0; i < 10; ++i) {
    list += i ? "," : "";
    list += i == 7 ? R"({"id":"x","live":1})" : R"({"id":"x","live":true})";
  }
  list += "]";
  auto items = base::json::read<std::vector<Item>>(list);
  ASSERT_FALSE(items);
  EXPECT_EQ(items.error().message, "invalid type: integer `1`, expected a boolean");

  // An empty list, even with spaces around it, reads as an empty vector.
  auto empty = base::json::read<std::vector<Item>>(" [ ] ");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

} // namespace
