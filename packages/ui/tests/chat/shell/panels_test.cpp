// The knowledge panel and the language options.

#include "framework/host/headless/test_app.hpp"
#include "ui/chat/shell/panels.hpp"

#include <gtest/gtest.h>

namespace {

namespace shell = ui::chat::shell;

// Every document gets the same size of 123456 bytes, so the rows test can check that a failed
// document shows no size.
api::ChatDocView doc(const std::string& id, const std::string& name, const std::string& status) {
  api::ChatDocView view;
  view.id = id;
  view.name = name;
  view.status = status;
  view.bytes = 123456;
  return view;
}

// The collapsed panel's toggle text joins the label and the count, as in "Knowledge0". Clicking
// the toggle opens the body and clicking again closes it, and an empty list shows a placeholder
// line.
TEST(KnowledgePanel, CountsItsDocumentsAndListsThemWhileExpanded) {
  framework::headless::TestApp empty(shell::KnowledgePanel{});
  auto toggle = *empty.find_by_class("chat-knowledge-toggle");
  EXPECT_EQ(toggle.text(), "Knowledge0");
  EXPECT_FALSE(empty.find_by_class("chat-knowledge-body"));
  empty.click(toggle);
  EXPECT_EQ(empty.find_by_class("chat-knowledge-empty")->text(), "No documents uploaded yet.");
  empty.click(toggle);
  EXPECT_FALSE(empty.find_by_class("chat-knowledge-body"));

  // Three documents in three statuses; the second name contains markup, which must appear as
  // literal text.
  framework::headless::TestApp three(
      shell::KnowledgePanel{{doc("a", "Handbook.pdf", "ready"), doc("b", "<b>x</b>", "processing"),
                             doc("c", "Prices.xlsx", "failed")}});
  EXPECT_EQ(three.find_by_class("chat-knowledge-n")->text(), "3");
  three.click(*three.find_by_class("chat-knowledge-toggle"));
  // The count stays the same after the panel is expanded.
  EXPECT_EQ(three.find_by_class("chat-knowledge-n")->text(), "3");
  EXPECT_FALSE(three.find_by_class("chat-knowledge-empty"));
  const auto rows = three.find_all_by_class("chat-knowledge-row");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].find_by_class("chat-knowledge-name")->text(), "<b>x</b>"); // text, no markup
  EXPECT_EQ(rows[1].find_by_class("chat-knowledge-status")->text(), "processing");
  EXPECT_EQ(rows[2].text(), "Prices.xlsxfailed"); // no size
}

// All languages are passed in the i18n order. Each option is expected to carry its code as the
// value and its native name as the label, in that same order.
TEST(LanguageOptions, EachLanguageByItsCodeAndNativeName) {
  const auto options =
      shell::language_options({ui::i18n::all_langs.begin(), ui::i18n::all_langs.end()});
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& option : options) {
    pairs.emplace_back(option.value, option.label);
  }
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"en", "English"},  {"fr", "Français"}, {"de", "Deutsch"},   {"es", "Español"},
      {"it", "Italiano"}, {"pl", "Polski"},   {"nl", "Nederlands"}};
  EXPECT_EQ(pairs, expected);
  // A one-language list yields a single option labelled with that language's own name.
  EXPECT_EQ(shell::language_options({ui::i18n::Lang::Pl}).at(0).label, "Polski");
}

} // namespace
