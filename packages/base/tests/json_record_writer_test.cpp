// Records and tagged unions written by the tables they are read by: every member type, table
// order, none as null, the tag first, and what is written reads back as the same value.

#include "base/json_record_writer.hpp"
#include "base/json_uuid.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sample {

// Its table lists y before x, so a Point is written as {"y":..,"x":..}; y is required and x is
// defaulted.
struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Point&) const = default;
};
// Holds one member of each kind the writer is tested on; the table writes them in its own order,
// and the optional none as null rather than leaving it out.
struct Everything {
  std::string text;
  bool flag = false;
  std::uint64_t big = 0;
  std::int16_t small = 0;
  double ratio = 0;
  nlohmann::json any;
  std::optional<std::string> none;
  std::optional<base::Uuid> id;
  std::vector<Point> points;
  bool operator==(const Everything&) const = default;
};
struct Empty {
  bool operator==(const Empty&) const = default;
};
// Holds one of three records; its union writes the "kind" tag before the held record's fields.
struct Message {
  std::variant<Point, Everything, Empty> value;
  bool operator==(const Message&) const = default;
};

constexpr auto json_record(std::type_identity<Point>) {
  using namespace base::json::fields;
  // Declared y before x: the table's order is the written order.
  return base::json::record<Point>("struct Point", required("y", &Point::y),
                                   defaulted("x", &Point::x));
}
constexpr auto json_record(std::type_identity<Everything>) {
  using namespace base::json::fields;
  return base::json::record<Everything>(
      "struct Everything", required("text", &Everything::text), required("flag", &Everything::flag),
      required("big", &Everything::big), required("small", &Everything::small),
      required("ratio", &Everything::ratio), required("any", &Everything::any),
      optional("none", &Everything::none), optional("id", &Everything::id),
      defaulted("points", &Everything::points));
}
constexpr auto json_record(std::type_identity<Empty>) {
  return base::json::record<Empty>("struct Empty");
}
// Tag names pair with the variant's alternatives in order: Point is "point", Everything is
// "everything" and Empty is "empty".
constexpr auto json_union(std::type_identity<Message>) {
  return base::json::tagged_union("a message", &Message::value,
                                  base::json::tag_beside_fields("kind", "message"),
                                  {"point", "everything", "empty"});
}

} // namespace sample

namespace {

using sample::Everything;
using sample::Message;
using sample::Point;

// Edge values: text that needs escaping, the largest u64, a JSON value whose keys are out of
// order, and a UUID given in upper case without hyphens.
Everything everything() {
  return Everything{
      .text = "a\"\n",
      .flag = true,
      .big = 18446744073709551615ULL,
      .small = -3,
      .ratio = 2.5,
      .any = nlohmann::json{{"z", 1}, {"a", {nullptr, 1e300}}},
      .none = std::nullopt,
      .id = base::Uuid::parse("0123ABCD456789EF0A1B2C3D4E5F6789"),
      .points = {Point{1, 2}, Point{-1, 0}},
  };
}

// The any member comes out as {"a":..,"z":..} though it was built z first, because its object keys
// are sorted, while record fields follow the table; the UUID is written in lower case with
// hyphens.
TEST(JsonRecordWriter, WritesEveryFieldInTableOrder) {
  EXPECT_EQ(
      base::json::write(everything()),
      R"({"text":"a\"\n","flag":true,"big":18446744073709551615,"small":-3,"ratio":2.5,)"
      R"("any":{"a":[null,1e300],"z":1},"none":null,)"
      R"("id":"0123abcd-4567-89ef-0a1b-2c3d4e5f6789","points":[{"y":2,"x":1},{"y":0,"x":-1}]})");
  EXPECT_EQ(base::json::write(sample::Empty{}), "{}");
}

TEST(JsonRecordWriter, WritesAUnionWithItsTagFirst) {
  // Point{3, 4} gives the tag, then y=4 and x=3 in table order; Empty gives the tag alone.
  EXPECT_EQ(base::json::write(Message{Point{3, 4}}), R"({"kind":"point","y":4,"x":3})");
  EXPECT_EQ(base::json::write(Message{sample::Empty{}}), R"({"kind":"empty"})");
}

TEST(JsonRecordWriter, WhatItWritesReadsBackAsTheSameValue) {
  // The copy with id and points emptied checks that an empty optional and an empty defaulted list
  // also read back equal, and each alternative of the union is covered.
  Everything with_none = everything();
  with_none.id.reset();
  with_none.points.clear();
  for (const Message& message :
       {Message{everything()}, Message{with_none}, Message{Point{}}, Message{sample::Empty{}}}) {
    const std::string text = base::json::write(message);
    auto read = base::json::read<Message>(text);
    ASSERT_TRUE(read.ok()) << text << ": " << read.error().text();
    EXPECT_EQ(read.value(), message) << text;
  }
}

} // namespace
