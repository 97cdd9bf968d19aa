#include "ui/chat/shell/chat_shell_body.hpp"

#include "framework/framework.hpp"
#include "ui/chat/loaders.hpp"
#include "ui/chat/runners/desktop_app_link.hpp"
#include "ui/chat/runners/runner_panel.hpp"
#include "ui/chat/shell/active_conversation.hpp"
#include "ui/chat/shell/conversation_list.hpp"
#include "ui/chat/shell/creation.hpp"
#include "ui/chat/shell/default_model.hpp"
#include "ui/chat/shell/list_sync.hpp"
#include "ui/chat/shell/panels.hpp"
#include "ui/console/console_link.hpp"
#include "ui/console/util.hpp"
#include "ui/i18n/hooks.hpp"
#include "ui/routes.hpp"

namespace ui::chat::shell {
namespace {

using api::ConversationView;
using framework::Node;
using framework::Signal;
namespace html = framework::html;
namespace auth = console::auth;

template <class T> using Loaded = base::Result<T, api::ServiceCallError>;

// A loaded list, or an empty one after a failed call.
template <class T> T value_or_empty(const Loaded<T>& loaded) {
  return loaded ? *loaded : T{};
}

template <class T> std::optional<T> value_or_none(const Loaded<T>& loaded) {
  return loaded ? std::optional<T>(*loaded) : std::nullopt;
}

std::optional<ConversationView> find_conversation(const std::vector<ConversationView>& list,
                                                  const std::string& id) {
  for (const auto& conversation : list) {
    if (conversation.id == id) {
      return conversation;
    }
  }
  return std::nullopt;
}

Node sidebar_header(const Signal<bool>& drawer_open, const i18n::ChatTexts& texts) {
  return html::div()
      .cls("chat-side-h")
      .child(html::h1().cls("chat-side-t").text(std::string(texts.conversations)),
             html::button()
                 .cls("chat-side-close")
                 .attr("type", "button")
                 .attr("aria-label", "Close")
                 .on_click([drawer_open] { drawer_open.set(false); })
                 .text("×"));
}

Node account_area(const std::optional<auth::Loaded<api::AccountView>>& account, bool desktop,
                  const auth::Session& session, const i18n::ChatTexts& texts) {
  const bool known = account && account->ok();
  // A long name or address is cut after a few lines: the whole of it shows on hover.
  auto id = html::div().cls("chat-acct-id");
  if (known) {
    const auto& view = account->value();
    id.child(html::div().cls("chat-acct-org").attr("title", view.org_name).text(view.org_name),
             html::div().cls("chat-acct-email").attr("title", view.email).text(view.email));
  } else {
    id.child(html::div().cls("chat-acct-org").text(std::string(texts.signed_in)));
  }
  auto actions = html::div()
                     .cls("chat-acct-actions")
                     .child(console::ConsoleLink{.href = "/console",
                                                 .cls = "chat-acct-desktop",
                                                 .children = Node(std::string(texts.console))});
  if (!desktop) {
    actions.child(runners::desktop_app_link(texts.desktop_app));
  }
  actions.child(html::button()
                    .cls("btn-c")
                    .attr("type", "button")
                    .on_click([session] { auth::sign_out(session); })
                    .text(std::string(texts.sign_out)));
  return html::div().cls("chat-acct").child(id, actions);
}

// What the sidebar shows, top to bottom.
struct SidebarParts {
  Signal<bool> drawer_open;
  bool billing_blocked = false;
  Node new_button;
  Signal<std::string> search;
  std::optional<std::string> list_error;
  Node list;
  std::vector<api::ChatDocView> knowledge;
  bool desktop = false;
  Node account;
};

Node sidebar(SidebarParts parts, const i18n::ChatTexts& texts) {
  const bool open = parts.drawer_open.get();
  return html::aside()
      .cls(open ? "chat-side open" : "chat-side")
      .child(sidebar_header(parts.drawer_open, texts),
             parts.billing_blocked ? Node(ChatEntitlementBanner{}) : Node(),
             html::div().cls("chat-new").child(std::move(parts.new_button)),
             ThreadSearch{parts.search},
             parts.list_error
                 ? Node(html::div()
                            .cls("chat-side-err")
                            .text(std::string(texts.failed_to_load) + " " + *parts.list_error))
                 : Node(),
             std::move(parts.list), KnowledgePanel{std::move(parts.knowledge)},
             runners::RunnerPanel{parts.desktop}, std::move(parts.account), ChatLangFooter{});
}

// The main pane without a routed conversation: a creation error, a blocked billing state, the
// wait for the automatic creation, or the hint to connect a provider.
Node start_state(const std::optional<std::string>& create_error, bool billing_blocked,
                 bool has_models, const CreationState& creation,
                 const Signal<bool>& auto_create_started, const i18n::ChatTexts& texts) {
  const auto heading = [&] { return html::h2().text(std::string(texts.start_conversation)); };
  if (create_error) {
    return html::div()
        .cls("chat-empty")
        .child(heading(),
               html::p()
                   .cls("chat-turn-err")
                   .text(std::string(texts.failed_to_load) + " " + *create_error),
               html::button()
                   .cls("btn-c pri")
                   .attr("type", "button")
                   .on_click([error = creation.create_error, auto_create_started] {
                     error.set(std::nullopt);
                     auto_create_started.set(false);
                   })
                   .text(std::string(texts.new_conversation)));
  }
  if (billing_blocked) {
    return html::div().cls("chat-empty").child(heading(), ChatEntitlementBanner{});
  }
  if (has_models) {
    return html::div().cls("chat-loading").text(std::string(texts.loading_messages));
  }
  return html::div()
      .cls("chat-empty")
      .child(heading(), html::p().text("Connect a provider to start chatting."),
             console::ConsoleLink{.href = "/console/providers",
                                  .cls = "chat-banner-link",
                                  .children = Node("Providers")});
}

} // namespace

Node ChatShellBody::render() const {
  const auto& texts = i18n::use_chat_texts();
  const auth::Session session = auth::use_session();
  i18n::use_lang_provider();
  const auto drawer_open = framework::use_signal(false);
  framework::provide_context(ChatDrawer{drawer_open});
  const auth::ShellData shell_data = framework::use_context<auth::ShellData>();

  // The four loads start together; the page waits until every one has answered.
  auto conversations_load = framework::use_resource(fetch_conversations, session);
  auto models_load = framework::use_resource(fetch_models, session);
  auto policy_load = framework::use_resource(fetch_policy, session);
  auto knowledge_load = framework::use_resource(fetch_knowledge, session);
  const auto* loaded_conversations = conversations_load.read();
  const auto* loaded_models = models_load.read();
  const auto* loaded_policy = policy_load.read();
  const auto* loaded_knowledge = knowledge_load.read();
  if (!loaded_conversations || !loaded_models || !loaded_policy || !loaded_knowledge) {
    return framework::suspended();
  }

  const auto conversations = framework::use_signal(std::vector<ConversationView>{});
  const auto list_seeded = framework::use_signal(false);
  framework::use_effect([conversations_load, conversations, list_seeded] {
    if (list_seeded.get()) {
      return;
    }
    if (const auto* loaded = conversations_load.read(); loaded && loaded->ok()) {
      conversations.set(loaded->value());
      list_seeded.set(true);
    }
  });

  const auto models = value_or_empty(*loaded_models);
  const auto policy = value_or_none(*loaded_policy);

  const auto model_id =
      framework::use_signal([&] { return pick_default_model(models).value_or(std::string()); });
  const auto search = framework::use_signal(std::string());
  const auto creating = framework::use_signal(false);
  const auto auto_create_started = framework::use_signal(false);
  const auto create_error = framework::use_signal(std::optional<std::string>());
  framework::use_effect([model_id, models_load] {
    if (!model_id.get().empty()) {
      return;
    }
    const auto* loaded = models_load.read();
    const auto list = loaded ? value_or_empty(*loaded) : std::vector<api::ModelView>{};
    if (auto picked = pick_default_model(list)) {
      model_id.set(*std::move(picked));
    }
  });

  const auto retitle = framework::use_callback<void(std::string, std::string)>(
      [conversations](const std::string& id, const std::string& title) {
        conversations.update([&](std::vector<ConversationView>& list) {
          for (auto& conversation : list) {
            if (conversation.id == id) {
              conversation.title = title;
              return;
            }
          }
        });
      });
  framework::provide_context(ChatListSync{retitle});

  const auto& billing = shell_data.billing.read();
  const bool billing_blocked = billing && billing->ok() && billing->value().blocked;

  const auto navigator = framework::use_navigator();
  const CreationState creation{session,      navigator,     model_id,   creating,
                               create_error, conversations, drawer_open};
  const auto start_new =
      framework::use_callback<void()>([creation] { start_new_conversation(creation); });
  framework::use_effect([creation, gate = AutoCreateGate{auto_create_started, list_seeded,
                                                         shell_data.billing, id.has_value()}] {
    auto_create_conversation(creation, gate);
  });

  const auto open_conversation = framework::use_callback<void(std::string)>(
      [navigator, drawer_open](const std::string& conversation_id) {
        navigator.push(conversation_path(conversation_id));
        drawer_open.set(false);
      });
  const auto record = framework::use_memo([conversations, id = id]() {
    return id ? find_conversation(conversations.read(), *id) : std::nullopt;
  });

  const auto list_error = loaded_conversations->ok()
                              ? std::nullopt
                              : std::optional<std::string>(console::util::server_error_text(
                                    loaded_conversations->error()));

  auto side = sidebar(
      SidebarParts{.drawer_open = drawer_open,
                   .billing_blocked = billing_blocked,
                   .new_button = html::button()
                                     .cls("btn-c pri chat-new-btn")
                                     .attr("type", "button")
                                     .attr("disabled", model_id.get().empty() || creating.get())
                                     .on_click([start_new] { start_new(); })
                                     .text(std::string(texts.new_conversation)),
                   .search = search,
                   .list_error = list_error,
                   .list = ConversationList{.conversations = conversations,
                                            .search = search,
                                            .selected = id,
                                            .on_select = open_conversation},
                   .knowledge = value_or_empty(*loaded_knowledge),
                   .desktop = desktop,
                   .account = account_area(shell_data.account.read(), desktop, session, texts)},
      texts);
  // Keyed by the id: another conversation is another instance, with its own store and socket.
  Node pane = id ? framework::keyed(*id, ActiveConversation{.id = *id,
                                                            .models = models,
                                                            .conversation = record.get(),
                                                            .policy = policy})
                 : start_state(create_error.get(), billing_blocked, !models.empty(), creation,
                               auto_create_started, texts);
  return html::div()
      .cls("chat-grid")
      .child(ChatMobileBackdrop{drawer_open}, side,
             html::main()
                 .cls("chat-pane")
                 .child(html::div()
                            .cls("chat-pane-top")
                            .child(html::button()
                                       .cls("chat-hamburger")
                                       .attr("type", "button")
                                       .attr("aria-label", std::string(texts.open_menu))
                                       .on_click([drawer_open] { drawer_open.set(true); })
                                       .child(html::span(), html::span(), html::span())),
                        pane));
}

} // namespace ui::chat::shell
