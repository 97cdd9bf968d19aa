#include "ui/chat/shell/active_conversation.hpp"

#include "base/text.hpp"
#include "framework/framework.hpp"
#include "ui/chat/conversation/store.hpp"
#include "ui/chat/realtime/bridge.hpp"
#include "ui/chat/shell/conversation_actions.hpp"
#include "ui/chat/shell/conversation_list.hpp"
#include "ui/chat/shell/conversation_view_parts.hpp"
#include "ui/chat/shell/display_title.hpp"
#include "ui/chat/shell/list_sync.hpp"
#include "ui/console/console_link.hpp"
#include "ui/i18n/hooks.hpp"

namespace ui::chat::shell {
namespace {

using api::ConversationView;
using framework::Callback;
using framework::Node;
using framework::Signal;
namespace html = framework::html;
namespace svg = framework::svg;
namespace auth = console::auth;

using Record = std::optional<ConversationView>;

// The open conversation's own state beside its store (which holds the turns, the pending reply,
// the runner's and the socket's state and the history's).
struct ConversationState {
  Signal<std::string> visibility;
  Signal<std::string> selected_model;
  Signal<bool> editing;
  Signal<std::string> title;
  Signal<std::string> rename_text;
  Signal<bool> confirm_delete;
  Signal<bool> confirm_clear;
  Signal<bool> menu_open;
  Signal<std::optional<ConversationNotice>> notice;
};

// The record's display title, or the empty text without a record.
std::string display_title_of(const Record& record) {
  return record ? conversation_display_title(record->title) : std::string();
}

// The state's signals (hooks), created from the record as the component first sees it.
ConversationState create_state(const Record& record) {
  const std::string title = display_title_of(record);
  return ConversationState{
      framework::use_signal(record ? record->visibility : std::string("private")),
      framework::use_signal(record ? record->model : std::string()),
      framework::use_signal(false),
      framework::use_signal(title),
      framework::use_signal(title),
      framework::use_signal(false),
      framework::use_signal(false),
      framework::use_signal(false),
      framework::use_signal(std::optional<ConversationNotice>()),
  };
}

Node status_pill(const Record& record) {
  const std::string status = record ? record->status : std::string("ready");
  return html::span()
      .cls("chat-pill chat-topbar-status")
      .child(html::span().cls("chat-dot " + std::string(conversation_status_word(status))),
             Node(status));
}

Node runner_pill(bool online, const i18n::ChatTexts& texts) {
  return html::span()
      .cls(online ? "chat-pill on" : "chat-pill")
      .child(html::span().cls("chat-dot"),
             Node(std::string(online ? texts.runner_online : texts.runner_offline)));
}

Node dots_icon() {
  auto icon = svg::svg()
                  .attr("width", "15")
                  .attr("height", "15")
                  .attr("viewBox", "0 0 24 24")
                  .attr("fill", "none")
                  .attr("aria-hidden", "true");
  for (const char* cx : {"5", "12", "19"}) {
    icon.child(svg::circle()
                   .attr("cx", cx)
                   .attr("cy", "12")
                   .attr("r", "1.6")
                   .attr("fill", "currentColor"));
  }
  return icon;
}

template <class F> Node menu_item(const char* cls, std::string_view text, F on_click) {
  return html::button()
      .attr("type", "button")
      .attr("role", "menuitem")
      .cls(cls)
      .on_click(std::move(on_click))
      .text(std::string(text));
}

// An item whose action asks first: it reads `confirm_text` while `confirm` is armed; the menu
// stays open after the click that arms it and closes after the one that acts.
Node confirming_menu_item(const char* cls, std::string_view text, std::string_view confirm_text,
                          const Signal<bool>& confirm, const Signal<bool>& menu_open,
                          const Callback<void()>& action) {
  return menu_item(cls, confirm.get() ? confirm_text : text, [confirm, menu_open, action] {
    const bool confirmed = confirm.peek();
    action();
    if (confirmed) {
      menu_open.set(false);
    }
  });
}

struct MenuActions {
  Callback<void()> make_private;
  Callback<void()> clear_messages;
  Callback<void()> delete_conversation;
};

constexpr const char* kMenuItem = "chat-menu-item";
constexpr const char* kDangerItem = "chat-menu-item danger";

Node actions_menu(const ConversationState& s, const MenuActions& actions,
                  const i18n::ChatTexts& texts) {
  return html::div()
      .attr("role", "menu")
      .cls("chat-menu")
      .child(menu_item(kMenuItem, texts.rename,
                       [s] {
                         s.editing.set(true);
                         s.menu_open.set(false);
                       }),
             menu_item(kMenuItem, texts.make_private,
                       [s, make_private = actions.make_private] {
                         make_private();
                         s.menu_open.set(false);
                       }),
             confirming_menu_item(kMenuItem, texts.clear_messages, texts.clear_confirm,
                                  s.confirm_clear, s.menu_open, actions.clear_messages),
             html::div().cls("chat-menu-sep"),
             confirming_menu_item(kDangerItem, texts.delete_conversation, texts.delete_confirm,
                                  s.confirm_delete, s.menu_open, actions.delete_conversation));
}

Node title_area(const ConversationState& s, const Callback<void()>& start_rename,
                const i18n::ChatTexts& texts) {
  auto area = html::div().cls("chat-topbar-title");
  if (!s.editing.get()) {
    return area.child(
        html::h2().cls("chat-topbar-h").text(conversation_display_title(s.title.get())));
  }
  return area.child(
      html::input()
          .cls("cinput chat-title-input")
          .attr("placeholder", std::string(texts.conversation_title))
          .value(s.rename_text.get())
          .on_input([text = s.rename_text](std::string value) { text.set(std::move(value)); })
          .on_keydown([start_rename](const framework::EventData& event) {
            // Enter that ends an input method's composition is the composition's, not a save.
            if (event.key == "Enter" && !event.is_composing) {
              start_rename();
            }
          }),
      html::button()
          .cls("btn-c pri")
          .attr("type", "button")
          .on_click([start_rename] { start_rename(); })
          .text(std::string(texts.save)));
}

Node top_bar(const ConversationState& s, const Record& record, bool read_only, bool runner_online,
             const MenuActions& actions, const Callback<void()>& start_rename,
             const i18n::ChatTexts& texts) {
  auto meta = html::div()
                  .cls("chat-topbar-meta")
                  .child(status_pill(record), runner_pill(runner_online, texts),
                         console::ConsoleLink{.href = "/console/policies",
                                              .cls = "chat-topbar-link",
                                              .children = Node(std::string(texts.policies))});
  if (!read_only) {
    const bool open = s.menu_open.get();
    meta.child(html::button()
                   .cls("btn-c chat-topbar-action")
                   .attr("type", "button")
                   .attr("aria-label", std::string(texts.more_actions))
                   .attr("aria-expanded", open ? "true" : "false")
                   .on_click([menu = s.menu_open] { menu.update([](bool& o) { o = !o; }); })
                   .child(dots_icon()),
               open ? actions_menu(s, actions, texts) : Node());
  }
  return html::div().cls("chat-topbar").child(title_area(s, start_rename, texts), meta);
}

Node history_line(const conversation::HistoryState& history, const i18n::ChatTexts& texts) {
  if (history.error) {
    return html::div()
        .cls("chat-turn-err")
        .attr("role", "alert")
        .text(std::string(texts.failed_to_load) + " " + *history.error);
  }
  if (history.stage == conversation::HistoryState::Stage::Loading) {
    return html::div().cls("chat-loading").text(std::string(texts.loading_messages));
  }
  return Node();
}

std::optional<std::string> model_of(const Record& record) {
  return record ? std::optional<std::string>(record->model) : std::nullopt;
}

std::optional<std::string> visibility_of(const Record& record) {
  return record ? std::optional<std::string>(record->visibility) : std::nullopt;
}

Node notice_line(const std::optional<ConversationNotice>& notice) {
  if (!notice) {
    return Node();
  }
  return html::div()
      .cls(notice->ok ? "chat-notice ok" : "chat-notice err")
      .attr("role", "status")
      .text(notice->text);
}

} // namespace

Node ActiveConversation::render() const {
  const auto& texts = i18n::use_chat_texts();
  const auth::Session session = auth::use_session();
  const ChatListSync list_sync = framework::use_context<ChatListSync>();
  const auto navigator = framework::use_navigator();
  const auto store = conversation::use_conversation_store();
  const ConversationState s = create_state(conversation);

  // The chosen model and the visibility follow the record only when its own field changes: a
  // member's choice stands when another field of it moves (a title update).
  framework::use_effect_on(model_of(conversation),
                           [selected = s.selected_model](const std::optional<std::string>& model) {
                             selected.set(model.value_or(std::string()));
                           });
  framework::use_effect_on(visibility_of(conversation),
                           [visibility = s.visibility](const std::optional<std::string>& value) {
                             if (value) {
                               visibility.set(*value);
                             }
                           });
  // The title follows the record, also back from a title the bridge set; the rename field too,
  // unless the member is editing it.
  framework::use_effect_on(display_title_of(conversation), [s](const std::string& shown) {
    static_cast<void>(s.title.get());
    s.title.set(shown);
    static_cast<void>(s.rename_text.get());
    if (!s.editing.get()) {
      s.rename_text.set(shown);
    }
  });
  const auto notify_title_change =
      framework::use_callback<void(std::string)>([id = id, list_sync, s](const std::string& title) {
        list_sync.retitle(id, title);
        if (!s.editing.peek()) {
          s.rename_text.set(title);
        }
      });
  framework::use_effect(
      [id = id, session, store] { framework::spawn(load_messages_task(id, session, store)); });
  const auto delete_conversation =
      framework::use_callback<void()>([id = id, session, navigator, s] {
        if (!s.confirm_delete.peek()) {
          s.confirm_delete.set(true);
          s.confirm_clear.set(false);
          return;
        }
        framework::spawn(delete_conversation_task(id, session, navigator));
      });
  const auto clear_messages = framework::use_callback<void()>([id = id, session, store, s, &texts] {
    if (!s.confirm_clear.peek()) {
      s.confirm_clear.set(true);
      s.confirm_delete.set(false);
      s.notice.set(std::nullopt);
      return;
    }
    framework::spawn(clear_messages_task(id, std::string(texts.messages_cleared),
                                         std::string(texts.clear_failed), session, store,
                                         s.confirm_clear, s.notice));
  });
  const auto start_rename = framework::use_callback<void()>([id = id, session, list_sync, s] {
    std::string trimmed(base::text::trim(s.rename_text.peek()));
    if (trimmed.empty()) {
      return;
    }
    framework::spawn(
        rename_conversation_task(id, std::move(trimmed), session, s.title, list_sync, s.editing));
  });
  const auto make_private = framework::use_callback<void()>([id = id, session, s] {
    if (s.visibility.peek() == "private") {
      return;
    }
    framework::spawn(set_visibility_task(id, session, s.visibility));
  });

  const bool read_only = conversation && !conversation->writable;
  auto view = conversation_view_parts(store, s.selected_model, models, policy, read_only);
  auto main = html::div()
                  .cls("chat-main")
                  .child(top_bar(s, conversation, read_only, store.runner_online().get(),
                                 MenuActions{make_private, clear_messages, delete_conversation},
                                 start_rename, texts),
                         notice_line(s.notice.get()), history_line(store.history().get(), texts),
                         std::move(view.transcript), std::move(view.approval_card),
                         std::move(view.composer));
  return realtime::ChatRealtimeBridge{.children = main,
                                      .conversation_id = id,
                                      .store = store,
                                      .title = s.title,
                                      .on_title = notify_title_change};
}

} // namespace ui::chat::shell
