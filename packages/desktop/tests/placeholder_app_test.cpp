/*
 * Renders the placeholder app on the headless host and checks its title, and that each button
 * click renders the count text again, worded differently for no clicks, one click and later
 * clicks.
 */
#include "framework/host/headless/test_app.hpp"
#include "trelm_chat/placeholder_app.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PlaceholderApp, TitleAndAButtonWhoseClicksRenderAgain) {
  framework::headless::TestApp app(trelm_chat::PlaceholderApp{});
  ASSERT_TRUE(app.find_by_text("Trelm Chat").has_value());
  auto count = app.find_by_class("placeholder-count");
  ASSERT_TRUE(count.has_value());
  EXPECT_EQ(count->text(), "Not clicked yet");

  auto button = app.find_by_class("placeholder-button");
  ASSERT_TRUE(button.has_value());
  app.click(*button);
  EXPECT_EQ(app.find_by_class("placeholder-count")->text(), "Clicked once");
  app.click(*button);
  EXPECT_EQ(app.find_by_class("placeholder-count")->text(), "Clicked 2 times");
}

} // namespace
