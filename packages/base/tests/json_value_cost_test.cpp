// What measuring a value says building it allocates, against what building it with the reader
// does allocate, as glibc's malloc counts it.

#include "base/json_reader.hpp"
#include "base/json_record.hpp"

#include <gtest/gtest.h>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using base::json::Reader;
using base::json::ValueExtent;

// The bytes malloc has handed out and not taken back, mapped chunks included.
std::size_t allocated_now() {
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Whether allocations show in mallinfo2, as they do with glibc's malloc (a sanitizer's allocator
// replaces it, and counts nothing there).
bool allocations_are_counted() {
  const std::size_t before = allocated_now();
  auto block = std::make_unique<char[]>(std::size_t{1} << 16U);
  asm volatile("" : : "g"(block.get()) : "memory"); // the block is kept until here
  return allocated_now() >= before + (std::size_t{1} << 16U);
}

// `count` copies of `item`, separated by commas.
std::string repeated(const std::string& item, std::size_t count) {
  std::string text;
  text.reserve((item.size() + 1) * count);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) {
      text += ',';
    }
    text += item;
  }
  return text;
}

// An object of `count` members "<prefix>N" holding `value`.
std::string members(const std::string& prefix, std::size_t count, const std::string& value) {
  std::string text = "{";
  for (std::size_t i = 0; i < count; ++i) {
    text += (i > 0 ? ",\"" : "\"") + prefix + std::to_string(i) + "\":" + value;
  }
  return text + "}";
}

// {"k":{"k":...1...}} with `depth` objects.
std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) {
    text += "{\"k\":";
  }
  return text + "1" + std::string(depth, '}');
}

TEST(JsonValueCostTest, MeasuringNeverCountsLessThanBuildingAllocatesNorMuchMore) {
  if (!allocations_are_counted()) {
    GTEST_SKIP() << "malloc is not glibc's";
  }
  struct Shape {
    const char* name;
    std::string text;
    bool big; // large enough for the count to stay within twice what is allocated
  };
  const Shape shapes[] = {
      {"empty objects", "[" + repeated("{}", 200'000) + "]", true},
      {"empty arrays", "[" + repeated("[]", 200'000) + "]", true},
      {"short strings", "[" + repeated("\"abc\"", 100'000) + "]", true},
      {"40-byte strings", "[" + repeated('"' + std::string(40, 's') + '"', 50'000) + "]", true},
      {"one long string", '"' + std::string(1 << 20, 'l') + '"', true},
      {"escapes", '"' + repeated("\\n\\u00e9\\ud83d\\ude00", 50'000) + '"', true},
      {"numbers", "[" + repeated("-1.5e3", 200'000) + "]", true},
      {"many members", members("k", 100'000, "null"), true},
      {"long keys", members(std::string(40, 'k'), 50'000, "1"), true},
      {"mixed",
       "[" + repeated(R"({"a":[1,"x",{}],"bbbbbbbbbbbbbbbbbbbbbbbb":{"c":null}})", 20'000) + "]",
       true},
      {"deep", std::string(127, '[') + std::string(127, ']'), false},
      {"deep objects", nested_objects(127), false},
      {"scalar", "true", false},
      {"small", R"({"path":"a.txt","content":"hello, world, and more"})", false},
  };
  for (const Shape& shape : shapes) {
    Reader measuring(shape.text);
    ValueExtent extent;
    ASSERT_TRUE(measuring.measure_value(extent)) << shape.name;
    const std::size_t counted = extent.cost.bytes();

    const std::size_t before = allocated_now();
    std::size_t allocated = 0;
    {
      Reader reading(shape.text);
      nlohmann::json value;
      ASSERT_TRUE(reading.read_value(value)) << shape.name;
      allocated = allocated_now() - before;
    }
    EXPECT_GE(counted, allocated) << shape.name;
    if (shape.big) {
      EXPECT_LE(counted, 2 * allocated) << shape.name;
    }
  }
}

TEST(JsonValueCostTest, ACountedListReadsAsAVectorAndCountsWhatItWouldHold) {
  // The same faults as the vector's.
  for (const std::string bad : {"[1]", "[\"a\",]", "{}", "[\"\\ud800\"]"}) {
    Reader as_list(bad);
    Reader as_vector(bad);
    std::vector<std::string> vector;
    base::json::CountedList<std::string> counted;
    EXPECT_FALSE(base::json::read_into(as_list, counted)) << bad;
    EXPECT_FALSE(base::json::read_into(as_vector, vector)) << bad;
    EXPECT_EQ(as_list.error(), as_vector.error()) << bad;
  }
  if (!allocations_are_counted()) {
    GTEST_SKIP() << "malloc is not glibc's";
  }
  const std::string text = "[" + repeated('"' + std::string(100, 'x') + '"', 10'000) + "]";
  base::json::CountedList<std::string> counted;
  {
    Reader reader(text);
    ASSERT_TRUE(base::json::read_into(reader, counted));
  }
  EXPECT_EQ(counted.size, 10'000U);
  const std::size_t before = allocated_now();
  std::vector<std::string> list;
  {
    Reader reader(text);
    ASSERT_TRUE(base::json::read_into(reader, list));
  }
  const std::size_t allocated = allocated_now() - before;
  EXPECT_GE(counted.bytes, allocated);
  EXPECT_LE(counted.bytes, 2 * allocated);
}

} // namespace
