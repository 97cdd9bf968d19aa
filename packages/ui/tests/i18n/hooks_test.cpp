#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"
#include "ui/i18n/hooks.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ui::i18n {
namespace {

using framework::Node;
using framework::headless::TestApp;
namespace html = framework::html;

// Shows a chat text and a console text of the language in reach.
struct Reader {
  std::string id;
  bool operator==(const Reader&) const = default;
  Node render() const {
    const ChatTexts& chat = use_chat_texts();
    const ConsoleTexts& console = use_console_texts();
    return html::p().id(id).text(std::string(chat.send) + "|" + std::string(console.sign_in));
  }
};

// Provides the language like the chat page body: its own texts, a reader inside, and one button
// per code to choose.
struct Page {
  std::vector<std::string> codes;
  bool operator==(const Page&) const = default;
  Node render() const {
    const LangSignal lang = use_lang_provider();
    auto page = html::div();
    page.child(html::p().id("own").text(std::string(use_chat_texts().send)));
    page.child(Reader{.id = "inside"});
    for (const std::string& code : codes) {
      page.child(html::button().id("pick-" + code).text(code).on_click([lang, code] {
        set_lang_from_code(lang, code);
      }));
    }
    return page;
  }
};

// The page beside a reader outside it (like the sign-in form); "rebuild" gives the page a new
// key, as opening another conversation does.
struct Shell {
  bool operator==(const Shell&) const = default;
  Node render() const {
    const auto page_key = framework::use_signal(0);
    return html::div().child(framework::keyed(std::to_string(page_key.get()),
                                              Node(Page{.codes = {"fr", "pl", "PL", "en-GB", ""}})),
                             Node(Reader{.id = "outside"}),
                             Node(html::button().id("rebuild").on_click(
                                 [page_key] { page_key.update([](int& key) { ++key; }); })));
  }
};

std::string text_of(TestApp& app, std::string_view id) {
  return app.find_by_id(id)->text();
}

TEST(LangHooks, AChoiceReachesEverythingInsideTheProviderAndNothingOutside) {
  TestApp app(Node(Shell{}));
  EXPECT_EQ(text_of(app, "own"), "Send");
  EXPECT_EQ(text_of(app, "inside"), "Send|Sign in");
  EXPECT_EQ(text_of(app, "outside"), "Send|Sign in");

  app.click(*app.find_by_id("pick-fr"));
  EXPECT_EQ(text_of(app, "own"), "Envoyer");
  EXPECT_EQ(text_of(app, "inside"), "Envoyer|Se connecter");
  EXPECT_EQ(text_of(app, "outside"), "Send|Sign in");

  // Codes that are not exactly one of the seven change nothing.
  for (const char* id : {"pick-PL", "pick-en-GB", "pick-"}) {
    app.click(*app.find_by_id(id));
    EXPECT_EQ(text_of(app, "inside"), "Envoyer|Se connecter") << id;
  }

  app.click(*app.find_by_id("pick-pl"));
  EXPECT_EQ(text_of(app, "inside"), "Wyślij|Zaloguj się");
}

TEST(LangHooks, ANewProviderInstanceStartsAgainInEnglish) {
  TestApp app(Node(Shell{}));
  app.click(*app.find_by_id("pick-fr"));
  ASSERT_EQ(text_of(app, "inside"), "Envoyer|Se connecter");

  app.click(*app.find_by_id("rebuild"));
  EXPECT_EQ(text_of(app, "own"), "Send");
  EXPECT_EQ(text_of(app, "inside"), "Send|Sign in");
}

} // namespace
} // namespace ui::i18n
