// A growing text is a value: its copies share characters, yet none sees another's appends.

#include "ui/chat/transcript/growing_text.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ui::chat::transcript::GrowingText;

TEST(GrowingText, CopiesKeepTheirOwnTextWhateverIsAppendedLater) {
  GrowingText text("Hello");
  std::vector<GrowingText> snapshots;
  std::string expected = "Hello";
  for (int i = 0; i < 200; ++i) { // past several buffer moves
    snapshots.push_back(text);
    text += " w" + std::to_string(i);
  }
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(snapshots[i], expected) << i;
    expected += " w" + std::to_string(i);
  }
  EXPECT_EQ(text, expected);
}

TEST(GrowingText, AppendingToAnOlderCopyLeavesTheNewerOneAlone) {
  GrowingText base("ab");
  base += "c"; // room to spare after this, so copies share the buffer
  GrowingText newer = base;
  newer += "d";
  GrowingText older = base;
  older += "X";
  std::string_view newer_view = newer.view();
  older += "YZ";
  newer += "e";
  EXPECT_EQ(base, "abc");
  EXPECT_EQ(older, "abcXYZ");
  EXPECT_EQ(newer, "abcde");
  EXPECT_EQ(newer_view, "abcd"); // characters once written never change
}

TEST(GrowingText, ComparesByCharacters) {
  struct Case {
    GrowingText a;
    GrowingText b;
    bool equal;
  };
  GrowingText shared("same");
  const Case cases[] = {
      {GrowingText(), GrowingText(""), true},
      {GrowingText("same"), GrowingText("same"), true},
      {shared, shared, true},
      {GrowingText("same"), GrowingText("some"), false},
      {GrowingText("same"), GrowingText("sam"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.a << " vs " << c.b;
  }
  GrowingText assigned;
  assigned = std::string("from a string");
  EXPECT_EQ(assigned, "from a string");
  EXPECT_TRUE(GrowingText().empty());
}

} // namespace
