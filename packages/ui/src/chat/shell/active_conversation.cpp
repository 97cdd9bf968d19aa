/*
 * Renders the open conversation. It shows a top bar with title, status, runner state and an
 * actions menu, then a notice, the history loading state, transcript, approval card and composer,
 * all inside the realtime bridge. Conversation data comes from the ConversationStore in context,
 * while ViewState holds only this view's own UI signals. Hooks keep the store told of the page's
 * record, start the history load and build the actions. Each action spawns a task that reports
 * back through the store or the view's signals.
 */
#include "ui/chat/shell/active_conversation.hpp"

#include "base/text.hpp"
#include "framework/framework.hpp"
#include "ui/chat/conversation/store.hpp"
#include "ui/chat/conversation/unsent_messages.hpp"
#include "ui/chat/realtime/bridge.hpp"
#include "ui/chat/shell/conversation_actions.hpp"
#include "ui/chat/shell/conversation_list.hpp"
#include "ui/chat/shell/conversation_view_parts.hpp"
#include "ui/chat/shell/display_title.hpp"
#include "ui/console/console_link.hpp"
#include "ui/i18n/hooks.hpp"

namespace ui::chat::shell {
namespace {

using api::ConversationView;
using conversation::ConversationStore;
using framework::Callback;
using framework::Node;
using framework::Signal;
namespace html = framework::html;
namespace svg = framework::svg;
namespace auth = console::auth;

using Record = std::optional<ConversationView>;

// What the open conversation's view keeps of its own: the rename field, the actions menu with its
// two-step confirmations, and the notice of a clear. What the conversation is (its title,
// visibility, model and turns) is its store's.
struct ViewState {
  Signal<bool> editing;
  Signal<std::string> rename_text;
  Signal<bool> menu_open;
  Signal<bool> confirm_delete;
  Signal<bool> confirm_clear;
  // Set by the clear task from the texts it is handed; arming a clear empties it again.
  Signal<std::optional<ConversationNotice>> notice;
};

// Values follow ViewState's field order: editing, rename_text, menu_open, confirm_delete,
// confirm_clear, notice.
ViewState use_view_state() {
  return ViewState{
      framework::use_signal(false), framework::use_signal(std::string()),
      framework::use_signal(false), framework::use_signal(false),
      framework::use_signal(false), framework::use_signal(std::optional<ConversationNotice>()),
  };
}

// The title as the top bar shows it: without a record, the fallback title.
std::string shown_title(const std::optional<std::string>& title) {
  return conversation_display_title(title.value_or(std::string()));
}

Node status_pill(const Record& record) {
  // Without a record the status reads ready. conversation_status_word turns the status into the
  // dot's extra class, while the raw status is the visible text.
  const std::string status = record ? record->status : std::string("ready");
  return html::span()
      .cls("chat-pill chat-topbar-status")
      .child(html::span().cls("chat-dot " + std::string(conversation_status_word(status))),
             Node(status));
}

Node runner_pill(bool online, const i18n::ChatTexts& texts) {
  // Offline adds no off class here, unlike the runner panel's pill.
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
  // Three dots on one line, at x 5, 12 and 19, make the horizontal menu icon.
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
    // Read before the action runs, because the action may arm the confirm. Closing depends on the
    // state at the click, so the arming click keeps the menu open.
    const bool confirmed = confirm.peek();
    action();
    if (confirmed) {
      menu_open.set(false);
    }
  });
}

// The actions of the top bar: the menu's three and the rename's save.
struct Actions {
  Callback<void()> make_private;
  Callback<void()> clear_messages;
  Callback<void()> delete_conversation;
  Callback<void()> start_rename;
};

constexpr const char* kMenuItem = "chat-menu-item";
constexpr const char* kDangerItem = "chat-menu-item danger";

// Rename opens the field on the title shown now.
Node actions_menu(const ViewState& v, const std::string& title, const Actions& actions,
                  const i18n::ChatTexts& texts) {
  return html::div()
      .attr("role", "menu")
      .cls("chat-menu")
      .child(menu_item(kMenuItem, texts.rename,
                       [v, title] {
                         // The field starts from the title as shown, which may be the fallback
                         // title; the menu closes so it does not cover the field.
                         v.rename_text.set(title);
                         v.editing.set(true);
                         v.menu_open.set(false);
                       }),
             menu_item(kMenuItem, texts.make_private,
                       [v, make_private = actions.make_private] {
                         // The menu closes whether or not a request goes out; make_private itself
                         // skips a conversation that is already private.
                         make_private();
                         v.menu_open.set(false);
                       }),
             confirming_menu_item(kMenuItem, texts.clear_messages, texts.clear_confirm,
                                  v.confirm_clear, v.menu_open, actions.clear_messages),
             html::div().cls("chat-menu-sep"),
             confirming_menu_item(kDangerItem, texts.delete_conversation, texts.delete_confirm,
                                  v.confirm_delete, v.menu_open, actions.delete_conversation));
}

Node title_area(const ViewState& v, const std::string& title, const Callback<void()>& start_rename,
                const i18n::ChatTexts& texts) {
  auto area = html::div().cls("chat-topbar-title");
  // Outside editing the title is plain text; editing swaps in the input and a save button, both
  // calling start_rename.
  if (!v.editing.get()) {
    return area.child(html::h2().cls("chat-topbar-h").text(title));
  }
  return area.child(
      html::input()
          .cls("cinput chat-title-input")
          .attr("placeholder", std::string(texts.conversation_title))
          .value(v.rename_text.get())
          .on_input([text = v.rename_text](std::string value) { text.set(std::move(value)); })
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

// What the top bar shows besides the record and the view's own state.
struct TopBarParts {
  std::string title; // as shown
  bool read_only = false;
  bool runner_online = false;
  Actions actions;
};

Node top_bar(const ViewState& v, const Record& record, const TopBarParts& parts,
             const i18n::ChatTexts& texts) {
  // Status and runner pills plus the policies link show for every conversation, read-only ones
  // included.
  auto meta = html::div()
                  .cls("chat-topbar-meta")
                  .child(status_pill(record), runner_pill(parts.runner_online, texts),
                         console::ConsoleLink{.href = "/console/policies",
                                              .cls = "chat-topbar-link",
                                              .children = Node(std::string(texts.policies))});
  // A read-only conversation gets neither the actions button nor the menu.
  if (!parts.read_only) {
    const bool open = v.menu_open.get();
    // aria-expanded mirrors menu_open, and each click flips it; the menu is only built while it is
    // open.
    meta.child(html::button()
                   .cls("btn-c chat-topbar-action")
                   .attr("type", "button")
                   .attr("aria-label", std::string(texts.more_actions))
                   .attr("aria-expanded", open ? "true" : "false")
                   .on_click([menu = v.menu_open] { menu.update([](bool& o) { o = !o; }); })
                   .child(dots_icon()),
               open ? actions_menu(v, parts.title, parts.actions, texts) : Node());
  }
  return html::div()
      .cls("chat-topbar")
      .child(title_area(v, parts.title, parts.actions.start_rename, texts), meta);
}

Node history_line(const conversation::HistoryState& history, const i18n::ChatTexts& texts) {
  using Stage = conversation::HistoryState::Stage;
  const auto failed = [&](std::string_view why) {
    return html::div()
        .cls("chat-turn-err")
        .attr("role", "alert")
        .text(std::string(texts.failed_to_load) + " " + std::string(why));
  };
  // An error takes precedence over any stage. A timeout shows the same failed line with its own
  // reason, and any other stage shows nothing.
  if (history.error) {
    return failed(*history.error);
  }
  if (history.stage == Stage::TimedOut) {
    return failed(texts.history_not_arrived);
  }
  if (history.stage == Stage::Loading) {
    return html::div().cls("chat-loading").text(std::string(texts.loading_messages));
  }
  return Node();
}

Node notice_line(const std::optional<ConversationNotice>& notice) {
  if (!notice) {
    return Node();
  }
  // ok picks the class; role status lets assistive technology announce the notice.
  return html::div()
      .cls(notice->ok ? "chat-notice ok" : "chat-notice err")
      .attr("role", "status")
      .text(notice->text);
}

// Hooks: the store hears of the page's record whenever it changes, the history loads when the
// conversation opens, and a message of the member's that never went out comes back (or is kept
// when the conversation goes).
void use_record_and_history(const std::string& id, const Record& record,
                            const ConversationStore& store, const auth::Session& session) {
  // Runs with each new record, so the store's copy follows the page's record, including when it
  // becomes empty.
  framework::use_effect_on(record, [store](const Record& current) {
    store.dispatch(conversation::RecordChanged{current});
  });
  // The load task writes into the store, and history_line reads its history state back on render.
  framework::use_effect(
      [id, session, store] { framework::spawn(load_messages_task(id, session, store)); });
  conversation::use_unsent_messages_kept(id, store);
}

// Hook: the top bar's actions, each asking the service through a task. Clearing and deleting ask
// first: the first click arms the item (and disarms the other), the second acts.
Actions use_actions(const std::string& id, const ConversationStore& store, const ViewState& v,
                    const i18n::ChatTexts& texts) {
  const auth::Session session = auth::use_session();
  const auto navigator = framework::use_navigator();
  const auto delete_conversation = framework::use_callback<void()>([id, session, navigator, v] {
    // First click only arms, and disarms clearing, so at most one item asks at a time.
    if (!v.confirm_delete.peek()) {
      v.confirm_delete.set(true);
      v.confirm_clear.set(false);
      return;
    }
    framework::spawn(delete_conversation_task(id, session, navigator));
  });
  const auto clear_messages = framework::use_callback<void()>([id, session, store, v, &texts] {
    if (!v.confirm_clear.peek()) {
      v.confirm_clear.set(true);
      v.confirm_delete.set(false);
      // Arming also drops any earlier notice, so an old result does not sit beside the new prompt.
      v.notice.set(std::nullopt);
      return;
    }
    // The task gets both notice texts and the confirm and notice signals, so it can write the
    // outcome into this view.
    framework::spawn(clear_messages_task(id, std::string(texts.messages_cleared),
                                         std::string(texts.clear_failed), session, store,
                                         v.confirm_clear, v.notice));
  });
  const auto start_rename = framework::use_callback<void()>([id, session, store, v] {
    // Trimmed like the runner name; an empty title sends nothing and leaves the field open.
    std::string trimmed(base::text::trim(v.rename_text.peek()));
    if (trimmed.empty()) {
      return;
    }
    // The field is not closed here; editing is handed to the task instead.
    framework::spawn(rename_conversation_task(id, std::move(trimmed), session, store, v.editing));
  });
  const auto make_private = framework::use_callback<void()>([id, session, store] {
    // Reads the store's current visibility without subscribing; an already private conversation
    // sends nothing.
    if (store.peek().visibility == "private") {
      return;
    }
    framework::spawn(set_visibility_task(id, session, store));
  });
  // Aggregate order: make_private, clear_messages, delete_conversation, start_rename.
  return Actions{make_private, clear_messages, delete_conversation, start_rename};
}

} // namespace

Node ActiveConversation::render() const {
  const auto& texts = i18n::use_chat_texts();
  const auto store = framework::use_context<ConversationStore>();
  const ViewState v = use_view_state();
  use_record_and_history(id, conversation, store, auth::use_session());
  const Actions actions = use_actions(id, store, v, texts);

  // Without a record the view is writable; only a record whose writable flag is false makes it
  // read only.
  const bool read_only = conversation && !conversation->writable;
  auto view = conversation_view_parts(store, models, policy, read_only);
  auto main = html::div()
                  .cls("chat-main")
                  .child(top_bar(v, conversation,
                                 TopBarParts{.title = shown_title(store.title().get()),
                                             .read_only = read_only,
                                             .runner_online = store.runner_online().get(),
                                             .actions = actions},
                                 texts),
                         notice_line(v.notice.get()), history_line(store.history().get(), texts),
                         std::move(view.transcript), std::move(view.approval_card),
                         std::move(view.composer));
  // The bridge's waits are fixed; a test may provide shorter ones above the page.
  return realtime::ChatRealtimeBridge{
      .children = main,
      .conversation_id = id,
      .store = store,
      .waits =
          framework::try_use_context<realtime::BridgeWaits>().value_or(realtime::BridgeWaits{})};
}

} // namespace ui::chat::shell
