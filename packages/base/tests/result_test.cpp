/*
 * Checks base::Result through a digit parser that returns either the parsed number or an Err text,
 * covering ok(), dereference, value_or, error(), a void Result that is ok by default, and that a
 * value and an error holding equal strings compare unequal.
 */
#include "base/result.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

base::Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') {
    return base::Err("not a digit");
  }
  // For '7' this gives 7, returned as a plain int and converted into a success Result.
  return c - '0';
}

TEST(Result, HoldsValueOrError) {
  auto good = parse_digit('7');
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 7);
  auto bad = parse_digit('x');
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "not a digit");
  EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(Result, SameValueAndErrorTypeStayDistinct) {
  base::Result<std::string> value = std::string("text");
  base::Result<std::string> error = base::Err(std::string("text"));
  EXPECT_TRUE(value.ok());
  EXPECT_FALSE(error.ok());
  EXPECT_NE(value, error);
}

TEST(Result, VoidResult) {
  base::Result<void> fine;
  base::Result<void> failed = base::Err("broken");
  EXPECT_TRUE(fine.ok());
  EXPECT_EQ(failed.error(), "broken");
}

} // namespace
