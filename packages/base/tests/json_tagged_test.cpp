// Tagged unions in both layouts, the record options they rely on, and UUID members.

#include "base/json_tagged.hpp"
#include "base/json_uuid.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <variant>

namespace sample {

// In the object form label may be absent; in the array form it must be given, though null is
// enough.
struct Circle {
  std::uint32_t radius = 0;
  std::optional<std::string> label;
  bool operator==(const Circle&) const = default;
};
// note is defaulted, so the array form may end before it, as ["square",3] reads.
struct Square {
  std::uint32_t side = 0;
  std::optional<std::string> note;
  bool operator==(const Square&) const = default;
};
struct Shape {
  std::variant<Circle, Square> kind;
  bool operator==(const Shape&) const = default;
};

constexpr auto json_record(std::type_identity<Circle>) {
  using namespace base::json::fields;
  return base::json::record<Circle>("struct Circle", required("radius", &Circle::radius),
                                    optional("label", &Circle::label));
}
constexpr auto json_record(std::type_identity<Square>) {
  using namespace base::json::fields;
  return base::json::record<Square>("struct Square", required("side", &Square::side),
                                    defaulted("note", &Square::note));
}
// The "kind" tag sits among the record's own fields; "shape" names the kind in faults such as
// "unknown shape type".
constexpr auto json_union(std::type_identity<Shape>) {
  return base::json::tagged_union("a shape", &Shape::kind,
                                  base::json::tag_beside_fields("kind", "shape"),
                                  {"circle", "square"});
}

struct Stop {
  std::string reason;
  bool operator==(const Stop&) const = default;
};
// y starts at 7, the value a defaulted y keeps when left off: ["move",[3]] reads as Move{3, 7}.
struct Move {
  std::int32_t x = 0;
  std::int32_t y = 7;
  bool operator==(const Move&) const = default;
};
// Both members are UUIDs read from their text; reply_to may be null.
struct Ping {
  base::Uuid id;
  std::optional<base::Uuid> reply_to;
  bool operator==(const Ping&) const = default;
};
struct Command {
  std::variant<Stop, Move, Ping> value;
  bool operator==(const Command&) const = default;
};

// objects_only: a Stop is read only from an object, so the content ["r"] fails with "invalid type:
// sequence, expected struct Stop".
constexpr auto json_record(std::type_identity<Stop>) {
  using namespace base::json::fields;
  return base::json::record<Stop>("struct Stop", required("reason", &Stop::reason)).objects_only();
}
// Not objects_only, so a Move may come as an array of its fields in table order: [1,2] reads as
// x=1, y=2.
constexpr auto json_record(std::type_identity<Move>) {
  using namespace base::json::fields;
  return base::json::record<Move>("struct Move", required("x", &Move::x), defaulted("y", &Move::y));
}
constexpr auto json_record(std::type_identity<Ping>) {
  using namespace base::json::fields;
  return base::json::record<Ping>("struct Ping", required("id", &Ping::id),
                                  optional("reply_to", &Ping::reply_to))
      .objects_only();
}
// The tag sits under "op" and the record under "args", in either order; the array form is a pair
// of tag and content.
constexpr auto json_union(std::type_identity<Command>) {
  return base::json::tagged_union("a command", &Command::value,
                                  base::json::tag_and_content("op", "args"),
                                  {"stop", "move", "ping"});
}

// The same unions, in the object form only.
struct ShapeObject {
  std::variant<Circle, Square> kind;
  bool operator==(const ShapeObject&) const = default;
};
struct CommandObject {
  std::variant<Stop, Move, Ping> value;
  bool operator==(const CommandObject&) const = default;
};
// objects_only on the union refuses the array form for the whole union, with the fault placed at
// column 0.
constexpr auto json_union(std::type_identity<ShapeObject>) {
  return base::json::tagged_union("a shape", &ShapeObject::kind,
                                  base::json::tag_beside_fields("kind", "shape"),
                                  {"circle", "square"})
      .objects_only();
}
constexpr auto json_union(std::type_identity<CommandObject>) {
  return base::json::tagged_union("a command", &CommandObject::value,
                                  base::json::tag_and_content("op", "args"),
                                  {"stop", "move", "ping"})
      .objects_only();
}

struct Settings {
  std::optional<std::string> name;
  bool operator==(const Settings&) const = default;
};
// reading_undeclared: members outside the table are read whole and must pass the checks a full
// reading makes, as the test at the end of this file shows.
constexpr auto json_record(std::type_identity<Settings>) {
  using namespace base::json::fields;
  return base::json::record<Settings>("struct Settings", optional("name", &Settings::name))
      .reading_undeclared();
}

} // namespace sample

namespace {

using sample::Circle;
using sample::Command;
using sample::Move;
using sample::Ping;
using sample::Shape;
using sample::Square;
using sample::Stop;

// Lower case with hyphens, the form in which UUIDs are written.
constexpr const char* kId = "0123abcd-4567-89ef-0a1b-2c3d4e5f6789";

// Takes the parsed value directly; it is used here only with kId.
base::Uuid uuid(std::string_view text) {
  return base::Uuid::parse(text).value();
}

// One read of T: expected holds the value the read must give, or is empty when the read must fail
// with exactly the text in fault, position included.
template <class T> struct Case {
  std::string text;
  std::optional<T> expected; // none: the read fails with `fault`
  std::string fault = {};
};

// An ASSERT ends the test at the first case whose success or failure is not the one expected, so
// the cases after it then go unchecked.
template <class T> void expect_reading(std::span<const Case<T>> cases) {
  for (const auto& c : cases) {
    auto read = base::json::read<T>(c.text);
    if (c.expected) {
      ASSERT_TRUE(read) << c.text << ": " << read.error().text();
      EXPECT_EQ(*read, *c.expected) << c.text;
    } else {
      ASSERT_FALSE(read) << c.text;
      EXPECT_EQ(read.error().text(), c.fault) << c.text;
    }
  }
}

TEST(JsonTaggedTest, FieldsBesideTheTagInTheObjectForm) {
  // Object form: members may come in any order, tag included, and members outside the table, such
  // as "other", are ignored. A missing tag or field is placed after the closing brace: in
  // {"radius":2} that is column 12.
  const Case<Shape> cases[] = {
      {R"({"kind":"circle","radius":2})", Shape{Circle{2, std::nullopt}}},
      {R"({"label":"a","radius":2,"other":[1],"kind":"circle"})", Shape{Circle{2, "a"}}},
      {R"({"kind":"square","side":1,"note":null})", Shape{Square{1, std::nullopt}}},
      {R"({"radius":2})", std::nullopt, "missing field `kind` at line 1 column 12"},
      {R"({"kind":"circle","kind":"circle","radius":2})", std::nullopt,
       "duplicate field `kind` at line 1 column 24"},
      {R"({"kind":1,"radius":2})", std::nullopt,
       "invalid type: integer `1`, expected a string at line 1 column 9"},
      // The tag is resolved on the second reading, which starts again at the beginning.
      {R"({"kind":"Circle","radius":2})", std::nullopt,
       "unknown shape type `Circle` at line 1 column 0"},
      {R"({"kind":"circle"})", std::nullopt, "missing field `radius` at line 1 column 17"},
      {R"({"kind":"circle","radius":-1})", std::nullopt,
       "invalid value: integer `-1`, expected u32 at line 1 column 28"},
      // The whole text is checked before the fields are read: its faults come first.
      {R"({"kind":"circle"} x)", std::nullopt, "trailing characters at line 1 column 19"},
      {R"({"radius":2} x)", std::nullopt, "trailing characters at line 1 column 14"},
      {R"({"kind":"circle","radius":-1,"x":[1,]})", std::nullopt,
       "trailing comma at line 1 column 37"},
      {R"("circle")", std::nullopt,
       "invalid type: string \"circle\", expected a shape at line 1 column 8"},
  };
  expect_reading<Shape>(cases);
}

TEST(JsonTaggedTest, FieldsBesideTheTagInTheArrayForm) {
  // Array form: the tag comes first, then every field in table order. The array may end early only
  // before defaulted fields and must not run past the last one: ["circle",2,null,null] has one
  // element too many and fails at column 17, after the comma that follows the last field.
  const Case<Shape> cases[] = {
      {R"(["circle",2,null])", Shape{Circle{2, std::nullopt}}},
      {R"(["square",3])", Shape{Square{3, std::nullopt}}},
      {R"(["square",3,"n"])", Shape{Square{3, "n"}}},
      // An optional field must be given (null is enough); only a defaulted one may be left off.
      {R"(["circle",2])", std::nullopt, "the array ends before `label` at line 1 column 12"},
      {R"(["square"])", std::nullopt, "the array ends before `side` at line 1 column 10"},
      {R"(["circle",2,null,null])", std::nullopt,
       "the array has more elements than `circle` has fields at line 1 column 17"},
      {R"([])", std::nullopt, "an empty array names no shape at line 1 column 2"},
      {R"(["oval",1])", std::nullopt, "unknown shape type `oval` at line 1 column 8"},
      {R"([1,2])", std::nullopt, "invalid type: integer `1`, expected a string at line 1 column 2"},
  };
  expect_reading<Shape>(cases);
}

TEST(JsonTaggedTest, ContentUnderItsKeyReadsTheSameInEitherOrder) {
  const std::string id = kId;
  // The tag may be a plain string or a map of one entry with a null value, as {"move":null}.
  // Members other than op and args are ignored at the frame, and undeclared ones are ignored
  // inside the content.
  const Case<Command> cases[] = {
      {R"({"op":"stop","args":{"reason":"r"}})", Command{Stop{"r"}}},
      {R"({"x":{},"args":{"reason":"r","y":[[1]]},"op":"stop","z":0})", Command{Stop{"r"}}},
      {R"({"op":{"move":null},"args":{"x":1}})", Command{Move{1, 7}}},
      {R"({"args":[1,2],"op":"move"})", Command{Move{1, 2}}},
      {R"(["move",[3]])", Command{Move{3, 7}}},
      {R"(["ping",{"id":")" + id + R"(","reply_to":null}])", Command{Ping{uuid(kId), {}}}},
      {R"({"args":{"reply_to":")" + id + R"(","id":")" + id + R"("},"op":"ping"})",
       Command{Ping{uuid(kId), uuid(kId)}}},
  };
  expect_reading<Command>(cases);
}

// With ,"x":1 after the content, the missing reason is placed at column 22, right after the {}
// under args, not at column 29 where the text ends. In the array form the tag must be a string,
// though the object form also takes a one-entry map, and the array must hold exactly two elements.
TEST(JsonTaggedTest, ContentUnderItsKeyFaults) {
  // A fault of the variant's record is found once the content has been read, so it is placed
  // where the frame's reading stood then: after the content, or after the tag of a held content.
  const Case<Command> cases[] = {
      {R"({"op":"stop","args":{}})", std::nullopt, "missing field `reason` at line 1 column 23"},
      {R"({"args":{},"op":"stop"})", std::nullopt, "missing field `reason` at line 1 column 23"},
      {R"({"op":"stop","args":{},"x":1})", std::nullopt,
       "missing field `reason` at line 1 column 22"},
      {R"({"op":"stop","args":["r"]})", std::nullopt,
       "invalid type: sequence, expected struct Stop at line 1 column 20"},
      {R"({"args":["r"],"op":"stop"})", std::nullopt,
       "invalid type: sequence, expected struct Stop at line 1 column 26"},
      {R"({"op":"ping","args":{"id":"nope"}})", std::nullopt,
       "invalid UUID: \"nope\" at line 1 column 34"},
      {R"({"op":"ping","args":{"id":5}})", std::nullopt,
       "invalid type: integer `5`, expected a string at line 1 column 29"},
      {R"({"op":"move","args":[1,2,3]})", std::nullopt, "trailing characters at line 1 column 28"},
      // The frame's own rules.
      {R"({"args":{"reason":"r"}})", std::nullopt, "missing field `op` at line 1 column 23"},
      {R"({"op":"stop"})", std::nullopt, "missing field `args` at line 1 column 13"},
      {R"({"op":"stop","op":"stop","args":{"reason":"r"}})", std::nullopt,
       "duplicate field `op` at line 1 column 18"},
      {R"({"op":"stop","args":{"reason":"r"},"args":{}})", std::nullopt,
       "duplicate field `args` at line 1 column 42"},
      {R"({"op":"halt","args":{}})", std::nullopt,
       "unknown variant `halt`, expected one of `stop`, `move`, `ping` at line 1 column 12"},
      {R"({"op":{"stop":null,"move":null},"args":{}})", std::nullopt,
       "invalid type: map, expected a single message tag at line 1 column 25"},
      {R"({"op":{},"args":{}})", std::nullopt,
       "invalid type: map with no entries, expected a message tag at line 1 column 8"},
      {R"({"op":{"stop":1},"args":{}})", std::nullopt,
       "invalid type: integer `1`, expected unit at line 1 column 15"},
      {R"(["stop"])", std::nullopt,
       "invalid length 1, expected a tag and its content at line 1 column 8"},
      {R"(["stop",{"reason":"r"},1])", std::nullopt,
       "trailing element, expected a tag and its content at line 1 column 23"},
      {R"([{"stop":null},{"reason":"r"}])", std::nullopt,
       "invalid type: map, expected a string at line 1 column 1"},
      {"", std::nullopt, "expected value at line 1 column 0"},
      {"null", std::nullopt, "invalid type: null, expected a command at line 1 column 4"},
  };
  expect_reading<Command>(cases);
}

TEST(JsonTaggedTest, AHeldContentMeetsTheNestingLimitInFull) {
  // 200 nested arrays, deeper than the limit that the held case fails on.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // With the tag first, the content is read straight into Stop and the undeclared x is skipped, so
  // its depth is not refused.
  EXPECT_TRUE(
      base::json::read<Command>(R"({"op":"stop","args":{"x":)" + deep + R"(,"reason":"r"}})"));
  // With args before op the content is held until the tag is known, and holding it reads it whole,
  // so the same depth exceeds the limit.
  auto held =
      base::json::read<Command>(R"({"args":{"x":)" + deep + R"(,"reason":"r"},"op":"stop"})");
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error().message, "recursion limit exceeded");
}

TEST(JsonTaggedTest, AUnionOfObjectsOnlyRefusesTheArrayForm) {
  const Case<sample::ShapeObject> shapes[] = {
      {R"({"kind":"square","side":1})", sample::ShapeObject{Square{1, std::nullopt}}},
      {R"(["square",1])", std::nullopt,
       "invalid type: sequence, expected a shape at line 1 column 0"},
  };
  expect_reading<sample::ShapeObject>(shapes);
  const Case<sample::CommandObject> commands[] = {
      {R"({"op":"move","args":{"x":1}})", sample::CommandObject{Move{1, 7}}},
      {R"(["move",{"x":1}])", std::nullopt,
       "invalid type: sequence, expected a command at line 1 column 0"},
  };
  expect_reading<sample::CommandObject>(commands);
}

TEST(JsonRecordOptionsTest, UndeclaredValuesReadWholeMeetTheChecksOfReading) {
  // Each text differs from the first only in its undeclared x: 127 nested arrays inside the
  // object, a lone surrogate and a number beyond the range of a double all make the read fail.
  const std::pair<std::string, bool> cases[] = {
      {R"({"name":"n","x":[[1]]})", true},
      {R"({"name":"n","x":)" + std::string(127, '[') + std::string(127, ']') + "}", false},
      {R"({"name":"n","x":"\ud800"})", false}, // a lone surrogate, which skipping lets pass
      {R"({"name":"n","x":1e999})", false},
  };
  // Only whether the read succeeds is checked here, not its fault text.
  for (const auto& [text, ok] : cases) {
    EXPECT_EQ(base::json::read<sample::Settings>(text).ok(), ok) << text;
  }
}

} // namespace
