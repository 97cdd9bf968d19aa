#include "ui/chat/composer/composer.hpp"

#include "base/text.hpp"
#include "chat/icons.hpp"
#include "framework/framework.hpp"
#include "ui/chat/composer/chat_mode.hpp"
#include "ui/chat/conversation/draft_text.hpp"
#include "ui/chat/model_picker/model_picker.hpp"
#include "ui/document_head.hpp"
#include "ui/i18n/hooks.hpp"

#include <array>
#include <optional>

namespace ui::chat::composer {
namespace {

using framework::Node;
namespace html = framework::html;

// What the program asks of the field's page side (composer.js, in the head): focus it unless the
// member is typing in another field; fit a text given back, focus the field the same way (it was
// locked until the text came) and put the caret after the text; and after a send bring the
// transcript's end into view, shrink the field and keep the focus there.
constexpr const char* kFocusScript = "window.trelmComposer.focus();";
constexpr const char* kTakeBackScript = "window.trelmComposer.takeBack();";
constexpr const char* kAfterSendScript = "window.trelmComposer.afterSend();";

constexpr std::array<ChatMode, 3> kModes = {ChatMode::Quick, ChatMode::Agent, ChatMode::Knowledge};

std::string_view mode_label(ChatMode mode, const i18n::ChatTexts& texts) {
  switch (mode) {
  case ChatMode::Quick:
    return texts.mode_quick;
  case ChatMode::Agent:
    return texts.mode_agent;
  case ChatMode::Knowledge:
    return texts.mode_knowledge;
  }
  return texts.mode_agent;
}

// What `send_message` works with: the composer's properties and state as of its latest render.
struct SendContext {
  conversation::ConversationStore store;
  framework::Signal<std::string> text;
  framework::Signal<ChatMode> mode;
  bool read_only = false;
};

// The member's turn, the pending reply and the queued message, in one action; the field is
// emptied when the store took it. Nothing is sent from a read-only conversation; the store refuses
// the rest (a pending reply, a blank message) and the text stays.
void send_message(const SendContext& c) {
  if (c.read_only || !c.store.dispatch(conversation::MemberSent{c.text.peek(), c.mode.peek()})) {
    return;
  }
  c.text.set(std::string());
  framework::eval(kAfterSendScript);
}

// Focuses the textarea when a pending reply has just ended.
void focus_composer_input(const framework::Memo<bool>& sending,
                          const framework::Signal<bool>& was_sending, bool read_only) {
  bool now = sending.get();
  bool was = was_sending.get();
  if (!read_only && !now && was) {
    framework::eval(kFocusScript);
  }
  was_sending.set(now);
}

// A message that could not be written, or that never went out before the member left the
// conversation, comes back into the field. What the field holds (keys typed after Enter, before
// the page locked the field) stays too, after it and a blank line; the caret goes to the end and
// the field takes the focus. The field stays locked until this is done (see render), so the text
// reaches the page in the batch that frees the field, and no key lands in it before.
void take_back_draft(const conversation::ConversationStore& store,
                     const framework::Memo<std::optional<std::string>>& returned,
                     const framework::Signal<std::string>& text) {
  const auto draft = returned.get();
  if (!draft) {
    return;
  }
  text.set(conversation::joined_draft(*draft, text.peek()));
  framework::eval(kTakeBackScript);
  store.dispatch(conversation::DraftTaken{});
}

Node mode_toggles(const framework::Signal<ChatMode>& mode, bool locked,
                  const i18n::ChatTexts& texts) {
  auto group =
      html::div().cls("chat-mode-toggles").attr("role", "group").attr("aria-label", "Mode");
  const ChatMode current = mode.get();
  for (ChatMode option : kModes) {
    group.child(html::button()
                    .cls(option == current ? "chat-mode on" : "chat-mode")
                    .attr("type", "button")
                    .attr("disabled", locked)
                    .on_click([mode, option] { mode.set(option); })
                    .text(std::string(mode_label(option, texts))));
  }
  return group;
}

Node hint_line(const i18n::ChatTexts& texts) {
  return html::div()
      .cls("chat-composer-hint")
      .child(html::span().text(std::string(texts.composer_keys_hint)),
             html::span()
                 .cls("chat-composer-policy")
                 .child(shield_icon().attr("width", "10").attr("height", "10"),
                        Node(std::string(texts.composer_policy_hint))));
}

} // namespace

Node Composer::render() const {
  const auto& texts = i18n::use_chat_texts();
  auto text = framework::use_signal(std::string());
  auto mode = framework::use_signal(ChatMode::Agent);
  auto was_sending = framework::use_signal(false);
  auto returned = framework::use_memo([store = store] { return store.read().returned_draft; });
  framework::use_effect([read_only = read_only] {
    if (!read_only) {
      framework::eval(kFocusScript);
    }
  });
  framework::use_effect([sending = store.sending(), was_sending, read_only = read_only] {
    focus_composer_input(sending, was_sending, read_only);
  });
  framework::use_effect(
      [store = store, returned, text] { take_back_draft(store, returned, text); });
  auto on_select = framework::use_callback<void(std::string)>([store = store](std::string id) {
    store.dispatch(conversation::ModelChosen{std::move(id)});
  });

  const SendContext context{store, text, mode, read_only};
  const bool is_sending = store.sending().get();
  const std::string& current_text = text.read();
  // A text given back and not yet taken locks the field too: a key typed into it before the text
  // is in would reach the program after the text and replace it.
  const bool locked = read_only || is_sending || returned.get().has_value();
  const bool send_disabled = locked || base::text::trim(current_text).empty();

  auto dock = html::div().cls("chat-composer-dock");
  if (read_only) {
    dock.child(html::div().cls("chat-readonly").text(std::string(texts.read_only_notice)));
  }
  auto input = html::textarea()
                   .id("chat-input")
                   .cls("cinput chat-input")
                   .attr("rows", "3")
                   .attr("placeholder", std::string(texts.message_placeholder))
                   .attr("disabled", locked)
                   .value(current_text)
                   .on_input([text](std::string value) { text.set(std::move(value)); })
                   .on_keydown(
                       [context](const framework::EventData& key) {
                         if (key.key == "Enter" && !key.shift_key && !key.is_composing) {
                           send_message(context);
                         }
                       },
                       // Enter holds the field until its answer (emptied and locked, or the
                       // text kept) is in: a key typed meanwhile would join the sent text.
                       framework::PreventDefault::on_keys({"Enter"},
                                                          framework::PreventDefault::Shift::NotHeld)
                           .reporting_prevented_only()
                           .holding_the_field());
  auto send = html::button()
                  .cls("btn-c pri chat-send")
                  .attr("type", "button")
                  .attr("disabled", send_disabled)
                  .on_click([context] { send_message(context); })
                  .text(std::string(is_sending ? texts.sending : texts.send));
  dock.child(html::div()
                 .cls("chat-dock-bar")
                 .child(html::div()
                            .cls("chat-dock-toolbar")
                            .child(model_picker::ChatModelPicker{.selected = store.model().get(),
                                                                 .models = models,
                                                                 .label = std::string(texts.model),
                                                                 .policy = policy,
                                                                 .on_select = on_select,
                                                                 .compact = true},
                                   mode_toggles(mode, locked, texts)),
                        html::div()
                            .cls("chat-dock-input")
                            .child(html::div().cls("chat-input-fit").child(input), send),
                        hint_line(texts)));
  dock.child(document_head::head_script(document_head::kComposerScript));
  return dock;
}

} // namespace ui::chat::composer
