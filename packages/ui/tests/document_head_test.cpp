/*
 * Checks the scripts placed in the document head. Each script constant holds its whole file and a
 * 44-character hash, and page_scripts() lists each one exactly once. SessionRestoreScript puts its
 * exact text in the head, with no attributes and nothing in the body.
 */
#include "framework/host/headless/test_app.hpp"
#include "ui/document_head.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using framework::headless::NodeRef;
using framework::headless::TestApp;
using ui::document_head::PageScript;
using ui::document_head::SessionRestoreScript;

// Collects script elements from the host's head, not from the body.
std::vector<NodeRef> head_scripts(TestApp& app) {
  return app.host().head().find_all_by_tag("script");
}

TEST(PageScripts, EachConstantHoldsItsFileAndEveryOneIsListed) {
  struct Case {
    const PageScript* script;
    std::string_view installs; // what only that file does
  };
  const std::vector<Case> cases = {
      {&ui::document_head::kSessionRestoreScript, "data-trelm-session"},
      {&ui::document_head::kComposerScript, "window.trelmComposer = {"},
      {&ui::document_head::kTranscriptScript, "window.trelmTranscript = {"},
  };
  const auto all = ui::document_head::page_scripts();
  // Equal sizes, together with each constant counted once below, mean the list holds exactly these
  // three scripts and no others.
  ASSERT_EQ(all.size(), cases.size());
  for (const Case& c : cases) {
    EXPECT_NE(c.script->text.find(c.installs), std::string_view::npos) << c.installs;
    EXPECT_TRUE(c.script->text.ends_with("})();\n")) << c.installs; // the whole file
    // 32 bytes make 11 base64 groups of 4 characters, the last one padded, which gives 44.
    EXPECT_EQ(c.script->sha256.size(), 44U) << c.installs;          // base64 of 32 bytes
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [&](const PageScript& s) { return s.text == c.script->text; }),
              1);
  }
}

TEST(SessionRestoreScript, PutsTheExactScriptInTheHeadWithoutAttributes) {
  TestApp app(SessionRestoreScript{});
  const auto scripts = head_scripts(app);
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].text(), ui::document_head::kSessionRestoreScript.text);
  // Checked before get() is dereferenced for its attributes.
  ASSERT_NE(scripts[0].get(), nullptr);
  EXPECT_TRUE(scripts[0].get()->attributes.empty());
  // Nothing of it shows in the page's body.
  EXPECT_TRUE(app.host().main().children().empty());
}

} // namespace
