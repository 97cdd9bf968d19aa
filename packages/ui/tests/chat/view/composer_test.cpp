// The composer inside an open conversation, against the in-process stand-in: what Enter, Shift+
// Enter and Send do, the exact message that leaves, the modes and the model, the read-only and
// pending states, and the scripts that focus and size the field.

#include "conversation_fixture.hpp"
#include "turn_fixtures.hpp"
#include "ui/chat/composer/composer.hpp"
#include "ui/chat/composer/typing_between_batches.hpp"
#include "ui/chat/transcript/transcript.hpp"
#include "ui/document_head.hpp"

#include <fake_service/chat_socket.hpp>
#include <set>

namespace {

using namespace std::chrono_literals;
using namespace view_testing;
using fake_service::ChatStep;
using framework::Node;
using framework::headless::NodeRef;
using ui::chat::composer::Composer;
namespace frames = fake_service::chat_frames;

// Calls of the page side that the composer puts in the head (assets/scripts/composer.js).
constexpr std::string_view kFocusScript = "window.trelmComposer.focus();";

api::ModelView model(std::string provider, std::string name) {
  api::ModelView view;
  view.provider = std::move(provider);
  view.model = std::move(name);
  view.jurisdiction = "EU";
  view.owner_is_eu = true;
  return view;
}

class ComposerTest : public ConversationTest {
protected:
  void mount_composer(bool read_only = false) {
    mount([read_only](const ConversationHandles& c) {
      return framework::html::div().child(
          ui::chat::transcript::Transcript{c.store},
          Composer{.models = {model("mistral", "mistral-small-latest"), model("openai", "gpt-5.1")},
                   .policy = std::nullopt,
                   .store = c.store,
                   .read_only = read_only});
    });
  }
  NodeRef input() { return *app->find_by_id("chat-input"); }
  NodeRef send_button() { return *app->find_by_class("chat-send"); }
  std::size_t count_scripts(std::string_view script) {
    const auto& scripts = app->host().scripts();
    return static_cast<std::size_t>(std::count(scripts.begin(), scripts.end(), script));
  }
  bool last_script_has(std::string_view part) {
    return !app->host().scripts().empty() &&
           app->host().scripts().back().find(part) != std::string::npos;
  }
  // The answer the stand-in gives to every message: one token, then "done".
  void answer_with(std::string text) {
    script({{ChatStep::Frame{frames::token(std::move(text))}},
            {ChatStep::Frame{frames::done("req_1")}}});
  }
};

TEST_F(ComposerTest, EnterSendsTheTrimmedMessageAndTheReplyIsAwaited) {
  script({{ChatStep::Pause{200ms}},
          {ChatStep::Frame{frames::token("Hi")}},
          {ChatStep::Frame{frames::done("req_1")}}});
  mount_composer();
  EXPECT_EQ(count_scripts(kFocusScript), 1U); // focused once shown
  EXPECT_EQ(input().attr("rows"), "3");
  EXPECT_EQ(input().attr("placeholder"), "Message");
  EXPECT_EQ(input().attr("class"), "cinput chat-input");

  // Typing costs no script: the page sizes the field itself.
  const auto scripts_before = app->host().scripts().size();
  app->input(input(), "  Hello\n\nworld \n");
  EXPECT_FALSE(app->keydown(input(), "Enter", /*shift=*/true));
  EXPECT_EQ(app->host().scripts().size(), scripts_before);
  EXPECT_TRUE(input().parent()->has_class("chat-input-fit"));
  EXPECT_FALSE(send_button().has_attr("disabled"));
  EXPECT_TRUE(app->keydown(input(), "Enter")); // no line break goes in

  ASSERT_TRUE(wait_for_frames(1));
  EXPECT_EQ(frames().front(), R"({"type":"user_message","content":"Hello\n\nworld",)"
                              R"("model":"mistral/mistral-small-latest","mode":"agent"})");
  ASSERT_EQ(turns().size(), 1U);
  EXPECT_EQ(turns()[0]->text, "Hello\n\nworld");
  EXPECT_EQ(turns()[0]->role, TurnRole::User);
  auto row = app->find_by_class("chat-turn");
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->attr("class"), "chat-turn user");
  EXPECT_EQ(row->find_by_class("chat-msg")->text(), "Hello\n\nworld");
  EXPECT_EQ(input().value(), "");

  // While the reply is pending everything but the model picker is locked.
  ASSERT_TRUE(sending());
  EXPECT_TRUE(input().has_attr("disabled"));
  EXPECT_TRUE(send_button().has_attr("disabled"));
  EXPECT_EQ(send_button().text(), "Sending…");
  for (const auto& mode : app->find_all_by_class("chat-mode")) {
    EXPECT_TRUE(mode.has_attr("disabled"));
  }
  EXPECT_FALSE(app->find_by_class("chat-mp-trigger")->has_attr("disabled"));

  // When the reply ends the field is enabled and focused again.
  ASSERT_TRUE(until([&] { return !sending(); }));
  app->run_until_idle();
  EXPECT_EQ(count_scripts(kFocusScript), 2U);
  EXPECT_FALSE(input().has_attr("disabled"));
  EXPECT_EQ(send_button().text(), "Send");
}

TEST_F(ComposerTest, TheAfterSendScriptScrollsSizesAndFocuses) {
  answer_with("Fine");
  mount_composer();
  // The page side it calls is in the head, once, before any call.
  const auto in_head = [&] {
    const auto scripts = app->host().head().find_all_by_tag("script");
    return std::count_if(scripts.begin(), scripts.end(), [](const NodeRef& script) {
      return script.text() == ui::document_head::kComposerScript.text;
    });
  };
  EXPECT_EQ(in_head(), 1);
  app->input(input(), "Hello");
  app->click(send_button());
  EXPECT_EQ(count_scripts("window.trelmComposer.afterSend();"), 1U);
  EXPECT_EQ(in_head(), 1);
}

TEST_F(ComposerTest, ShiftEnterComposingEnterAndBlankMessagesSendNothing) {
  answer_with("Fine");
  mount_composer();
  app->input(input(), "first line");
  EXPECT_FALSE(app->keydown(input(), "Enter", /*shift=*/true)); // the line break goes in
  EXPECT_FALSE(app->keydown(input(), "Enter", false, /*composing=*/true));
  EXPECT_FALSE(app->keydown(input(), "a"));
  app->input(input(), " \n\t ");
  EXPECT_TRUE(send_button().has_attr("disabled"));
  EXPECT_TRUE(app->keydown(input(), "Enter"));
  app->click(send_button());
  pass(150ms);
  EXPECT_TRUE(frames().empty());
  EXPECT_TRUE(turns().empty());
  EXPECT_FALSE(sending());
  EXPECT_EQ(input().value(), " \n\t "); // a refused send keeps the text
  EXPECT_FALSE(input().held());         // and its answer frees the field for typing
}

// Keys typed right after Enter, while the page has not yet applied the batch that empties and
// locks the field (the program busy, the page's messages held): they never join the sent text.
// Enter holds the field until its answer is in, so they are not taken; keys typed once the reply
// has ended start the next message on their own.
TEST_F(ComposerTest, KeysTypedRightAfterEnterNeverBringTheSentTextBack) {
  script({{ChatStep::Pause{100ms}},
          {ChatStep::Frame{frames::token("Hi")}},
          {ChatStep::Frame{frames::done("req_1")}}});
  mount_composer();
  app->input(input(), "abcdef");
  app->host().hold_messages(true);
  EXPECT_TRUE(app->keydown(input(), "Enter"));
  EXPECT_EQ(input().value(), "abcdef");
  const std::string typed = ui::chat::composer::type_between_batches(*app, "qz", 1000ms);
  ASSERT_EQ(turns().size(), 2U);
  EXPECT_EQ(turns().front()->text, "abcdef");
  EXPECT_FALSE(sending());
  EXPECT_EQ(typed, "qz");
  EXPECT_EQ(input().value(), typed);
  app->keydown(input(), "Enter");
  ASSERT_EQ(turns().size(), 3U);
  EXPECT_EQ(turns().back()->text, "qz");
}

TEST_F(ComposerTest, TwoQuickSendsAppendOneTurnAndQueueOneMessage) {
  script({{ChatStep::Pause{300ms}}, {ChatStep::Frame{frames::done("req_1")}}});
  mount_composer();
  app->input(input(), "once");
  app->host().dispatch(send_button(), framework::EventName::Click);
  app->host().dispatch(input(), framework::EventName::KeyDown, {.key = "Enter"});
  app->host().dispatch(send_button(), framework::EventName::Click);
  app->run_until_idle();
  pass(100ms);
  EXPECT_EQ(frames().size(), 1U);
  EXPECT_EQ(turns().size(), 1U);
}

TEST_F(ComposerTest, TheModeAndTheChosenModelGoWithTheNextMessage) {
  answer_with("Fine");
  mount_composer();
  auto modes = app->find_all_by_class("chat-mode");
  ASSERT_EQ(modes.size(), 3U);
  std::vector<std::string> labels;
  for (const auto& mode : modes) {
    labels.push_back(mode.text());
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Quick", "Agent", "Knowledge"}));
  EXPECT_EQ(modes[1].attr("class"), "chat-mode on");
  auto group = app->find_by_class("chat-mode-toggles");
  EXPECT_EQ(group->attr("role"), "group");
  EXPECT_EQ(group->attr("aria-label"), "Mode");

  app->click(modes[0]);
  EXPECT_EQ(app->find_all_by_class("chat-mode")[0].attr("class"), "chat-mode on");
  app->click(*app->find_by_class("chat-mp-trigger"));
  app->click(*app->find_by_text("openai/gpt-5.1")->parent()->parent());
  EXPECT_EQ(h.store.peek().model, "openai/gpt-5.1");
  app->input(input(), "one");
  app->click(send_button());
  ASSERT_TRUE(until([&] { return !sending() && frames().size() == 1; }));

  app->click(app->find_all_by_class("chat-mode")[2]);
  app->act([&] { h.store.dispatch(ui::chat::conversation::ModelChosen{""}); });
  app->input(input(), "two");
  app->click(send_button());
  ASSERT_TRUE(wait_for_frames(2));
  EXPECT_EQ(
      frames(),
      (std::vector<std::string>{
          R"({"type":"user_message","content":"one","model":"openai/gpt-5.1","mode":"quick"})",
          R"({"type":"user_message","content":"two","model":null,"mode":"knowledge"})"}));
}

TEST_F(ComposerTest, AReadOnlyConversationShowsTheNoticeAndSendsNothing) {
  answer_with("Fine");
  mount_composer(/*read_only=*/true);
  EXPECT_EQ(app->find_by_class("chat-readonly")->text(),
            "You have read-only access to this conversation.");
  EXPECT_EQ(count_scripts(kFocusScript), 0U);
  EXPECT_TRUE(input().has_attr("disabled"));
  EXPECT_TRUE(send_button().has_attr("disabled"));
  for (const auto& mode : app->find_all_by_class("chat-mode")) {
    EXPECT_TRUE(mode.has_attr("disabled"));
  }
  app->input(input(), "sneaky");
  app->keydown(input(), "Enter");
  app->click(send_button());
  // The model picker still works.
  app->click(*app->find_by_class("chat-mp-trigger"));
  EXPECT_TRUE(app->find_by_class("chat-mp-pop").has_value());
  pass(150ms);
  EXPECT_TRUE(frames().empty());
  EXPECT_TRUE(turns().empty());
}

TEST_F(ComposerTest, ShowsTheHintsInTheChosenLanguage) {
  answer_with("Fine");
  mount_composer();
  auto hints = app->find_by_class("chat-dock-bar")->children().back();
  EXPECT_EQ(hints.children()[0].text(), "⏎ send · ⇧⏎ new line");
  EXPECT_EQ(hints.children()[1].text(),
            "runs through your live policy · sealed to the audit chain");
  EXPECT_TRUE(hints.children()[1].children()[0].is_svg());

  app->act([&] { ui::i18n::set_lang_from_code(h.lang, "pl"); });
  const auto& polish = ui::i18n::chat_texts(ui::i18n::Lang::Pl);
  EXPECT_EQ(send_button().text(), polish.send);
  EXPECT_EQ(input().attr("placeholder"), std::string(polish.message_placeholder));
  EXPECT_EQ(app->find_all_by_class("chat-mode")[2].text(), polish.mode_knowledge);
  EXPECT_EQ(app->find_by_class("chat-mp-trigger")->attr("aria-label"), std::string(polish.model));
}

TEST_F(ComposerTest, AMessageThatCouldNotBeWrittenComesBackBeforeWhatWasTypedMeanwhile) {
  answer_with("Fine");
  mount_composer();
  auto give_back = [&](const char* text) {
    app->act([&] { h.state.update([&](auto& state) { state.returned_draft = text; }); });
  };
  give_back("not delivered");
  EXPECT_EQ(input().value(), "not delivered");
  EXPECT_FALSE(h.store.peek().returned_draft);
  EXPECT_FALSE(send_button().has_attr("disabled"));
  EXPECT_TRUE(last_script_has("window.trelmComposer.takeBack()"));

  // Keys typed after Enter, before the page locked the field: both texts stay, the given-back one
  // first, a blank line between them, the caret at the end.
  struct Case {
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {{"something new", "older\n\nsomething new"},
                        {"line one\nline two", "older\n\nline one\nline two"},
                        {" \n ", "older"}};
  for (const auto& c : cases) {
    app->input(input(), c.typed);
    give_back("older");
    EXPECT_EQ(input().value(), c.shown) << c.typed;
    EXPECT_FALSE(h.store.peek().returned_draft);
    EXPECT_TRUE(last_script_has("window.trelmComposer.takeBack()"));
  }
}

// The ids of every node below `node`, itself included.
void collect_ids(const NodeRef& node, std::set<std::uint32_t>& ids) {
  ids.insert(node.id());
  for (const auto& child : node.children()) {
    collect_ids(child, ids);
  }
}

TEST_F(ComposerTest, StreamedTokensLeaveTheComposerAlone) {
  script({{ChatStep::Frame{frames::token("One")}},
          {ChatStep::Pause{400ms}},
          {ChatStep::Frame{frames::token(" two")}},
          {ChatStep::Pause{400ms}},
          {ChatStep::Frame{frames::done("req_1")}}});
  mount_composer();
  app->input(input(), "Go");
  app->click(send_button());
  ASSERT_TRUE(until([&] { return turns().size() == 2; }));
  app->run_until_idle();
  std::set<std::uint32_t> composer;
  collect_ids(*app->find_by_class("chat-composer-dock"), composer);
  ASSERT_TRUE(until([&] { return turns()[1]->text == "One two"; }));
  const auto& edits = app->host().last_batch().at("e");
  for (const auto& edit : edits) {
    ASSERT_TRUE(edit[1].is_number_unsigned());
    EXPECT_FALSE(composer.contains(edit[1].get<std::uint32_t>())) << edit.dump();
  }
}

} // namespace
