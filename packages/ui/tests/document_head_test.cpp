#include "framework/host/headless/test_app.hpp"
#include "framework/reactive/hooks.hpp"
#include "ui/document_head.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace {

using framework::headless::NodeRef;
using framework::headless::TestApp;
using ui::document_head::FrozenInlineScript;
using ui::document_head::SessionRestoreScript;

std::vector<NodeRef> head_scripts(TestApp& app) {
  return app.host().head().find_all_by_tag("script");
}

// Renders FrozenInlineScript with a text the test can change.
struct ChangingScript {
  std::shared_ptr<std::optional<framework::Signal<std::string>>> text;

  bool operator==(const ChangingScript&) const = default;
  framework::Node render() const {
    auto signal = framework::use_signal(std::string("window.first = 1"));
    *text = signal;
    return FrozenInlineScript{signal.get()};
  }
};

TEST(FrozenInlineScript, KeepsTheTextOfItsFirstRender) {
  auto text = std::make_shared<std::optional<framework::Signal<std::string>>>();
  TestApp app(ChangingScript{text});
  ASSERT_EQ(head_scripts(app).size(), 1u);
  EXPECT_EQ(head_scripts(app)[0].text(), "window.first = 1");

  app.act([&] { (*text)->set("window.second = 2"); });

  const auto scripts = head_scripts(app);
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].text(), "window.first = 1");
}

TEST(SessionRestoreScript, PutsTheExactScriptInTheHeadWithoutAttributes) {
  TestApp app(SessionRestoreScript{});
  const auto scripts = head_scripts(app);
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].text(),
            "try{if(localStorage.getItem('trelm_session'))document.documentElement.setAttribute("
            "'data-trelm-session','1')}catch(_){}");
  EXPECT_EQ(scripts[0].text().size(), 119u);
  ASSERT_NE(scripts[0].get(), nullptr);
  EXPECT_TRUE(scripts[0].get()->attributes.empty());
  // Nothing of it shows in the page's body.
  EXPECT_TRUE(app.host().main().children().empty());
}

} // namespace
