// The title shown for a conversation.

#include "ui/chat/shell/display_title.hpp"

#include <gtest/gtest.h>

namespace {

// Leading and trailing whitespace, including Unicode spaces, is trimmed. An empty result, a title
// with guillemets, or a title holding a token such as ABC_12, A__1 or __7 shows as "New chat".
// Near misses such as Abc_12, ABC_, _12, ABC_12x, ABC-12 and ABC_1_2 are kept.
TEST(ConversationDisplayTitle, TrimsAndHidesEmptyAndTemplateTitles) {
  struct Case {
    const char* title;
    const char* shown;
  };
  const Case cases[] = {
      {"  Weekly plan \n", "Weekly plan"},
      {"\u00a0\u3000 ", "New chat"},
      {"", "New chat"},
      {"Notes \u00abdraft\u00bb", "New chat"},
      {"x \u00bb", "New chat"},
      {"Plan for ABC_12", "New chat"},
      {"PERSON_NAME_3 asked", "New chat"},
      {"A__1", "New chat"},
      {"__7", "New chat"},
      {"\u00c4BC_12", "New chat"},
      {"(ABC_1)", "New chat"},
      {"Abc_12", "Abc_12"},
      {"ABC_", "ABC_"},
      {"_12", "_12"},
      {"ABC_12x", "ABC_12x"},
      {"ABC-12", "ABC-12"},
      {"ABC_1_2", "ABC_1_2"},
      {" Caf\u00e9 \u00e0 Paris ", "Caf\u00e9 \u00e0 Paris"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::chat::shell::conversation_display_title(c.title), c.shown) << c.title;
  }
}

} // namespace
