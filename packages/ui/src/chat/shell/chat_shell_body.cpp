#include "ui/chat/shell/chat_shell_body.hpp"

#include "framework/framework.hpp"
#include "ui/chat/conversation/store.hpp"
#include "ui/chat/loaders.hpp"
#include "ui/chat/runners/desktop_app_link.hpp"
#include "ui/chat/runners/runner_panel.hpp"
#include "ui/chat/shell/active_conversation.hpp"
#include "ui/chat/shell/conversation_list.hpp"
#include "ui/chat/shell/creation.hpp"
#include "ui/chat/shell/default_model.hpp"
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
template <class T> using Load = framework::Resource<Loaded<T>>;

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

// The page's four reading loads, started together.
struct PageLoads {
  Load<std::vector<ConversationView>> conversations;
  Load<std::vector<api::ModelView>> models;
  Load<api::PolicyView> policy;
  Load<std::vector<api::ChatDocView>> knowledge;
};

// `Fetch`, run again each time `asked` changes.
template <auto Fetch>
auto fetch_when_asked(auth::Session session, Signal<unsigned> asked) -> decltype(Fetch(session)) {
  framework::track(asked);
  co_return co_await Fetch(std::move(session));
}

// The models and the policy are asked for again whenever `providers_asked` changes: a member
// without models who connects a provider in the browser comes back to the chat through the
// Providers link. Meanwhile they keep their last answers, so the page stays as it is (a models
// list that never answers must not take the sidebar and Sign out away).
PageLoads use_page_loads(const auth::Session& session, const Signal<unsigned>& providers_asked) {
  return PageLoads{framework::use_resource(fetch_conversations, session),
                   framework::use_resource_keeping_answer(fetch_when_asked<&fetch_models>, session,
                                                          providers_asked),
                   framework::use_resource_keeping_answer(fetch_when_asked<&fetch_policy>, session,
                                                          providers_asked),
                   framework::use_resource(fetch_knowledge, session)};
}

// Whether the models or the policy are being asked for again.
bool asking_again(const PageLoads& loads) {
  return loads.models.running() || loads.policy.running();
}

// What the loads answered, once all four have (each a call's answer or its failure).
struct Answers {
  const Loaded<std::vector<ConversationView>>& conversations;
  const Loaded<std::vector<api::ModelView>>& models;
  const Loaded<api::PolicyView>& policy;
  const Loaded<std::vector<api::ChatDocView>>& knowledge;
};

std::optional<Answers> answers_of(const PageLoads& loads) {
  const auto* conversations = loads.conversations.read();
  const auto* models = loads.models.read();
  const auto* policy = loads.policy.read();
  const auto* knowledge = loads.knowledge.read();
  if (!conversations || !models || !policy || !knowledge) {
    return std::nullopt;
  }
  return Answers{*conversations, *models, *policy, *knowledge};
}

// The page's own state, each signal created once per page instance.
struct PageState {
  Signal<bool> drawer_open;
  Signal<std::vector<ConversationView>> conversations; // the sidebar's live list
  Signal<bool> list_seeded;
  Signal<std::string> model_id; // for new conversations
  Signal<std::string> search;
  Signal<bool> creating;
  Signal<bool> auto_create_started;
  Signal<std::optional<std::string>> create_error;
};

// Hooks: the state, the list seeded from its load once that has a list, and a model for new
// conversations picked as soon as the models are known.
PageState use_page_state(const Signal<bool>& drawer_open, const std::vector<api::ModelView>& models,
                         const PageLoads& loads) {
  PageState page{
      .drawer_open = drawer_open,
      .conversations = framework::use_signal(std::vector<ConversationView>{}),
      .list_seeded = framework::use_signal(false),
      .model_id =
          framework::use_signal([&] { return pick_default_model(models).value_or(std::string()); }),
      .search = framework::use_signal(std::string()),
      .creating = framework::use_signal(false),
      .auto_create_started = framework::use_signal(false),
      .create_error = framework::use_signal(std::optional<std::string>()),
  };
  framework::use_effect([conversations = page.conversations, seeded = page.list_seeded,
                         conversations_load = loads.conversations] {
    if (seeded.get()) {
      return;
    }
    if (const auto* loaded = conversations_load.read(); loaded && loaded->ok()) {
      conversations.set(loaded->value());
      seeded.set(true);
    }
  });
  framework::use_effect([model_id = page.model_id, models_load = loads.models] {
    if (!model_id.get().empty()) {
      return;
    }
    const auto* loaded = models_load.read();
    const auto list = loaded ? value_or_empty(*loaded) : std::vector<api::ModelView>{};
    if (auto picked = pick_default_model(list)) {
      model_id.set(*std::move(picked));
    }
  });
  return page;
}

// Hooks: the New button's action, and the conversation a page opened without one creates by
// itself.
framework::Callback<void()> use_creation(const CreationState& creation, const PageState& page,
                                         const auth::ShellData& shell_data, bool routed) {
  auto start_new =
      framework::use_callback<void()>([creation] { start_new_conversation(creation); });
  framework::use_effect([creation, gate = AutoCreateGate{page.auto_create_started, page.list_seeded,
                                                         shell_data.billing, routed}] {
    auto_create_conversation(creation, gate);
  });
  return start_new;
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
  bool billing_blocked = false;
  Node new_button;
  std::optional<std::string> list_error;
  Node list;
  std::vector<api::ChatDocView> knowledge;
  bool desktop = false;
  Node account;
};

Node sidebar(const PageState& page, SidebarParts parts, const i18n::ChatTexts& texts) {
  const bool open = page.drawer_open.get();
  return html::aside()
      .cls(open ? "chat-side open" : "chat-side")
      .child(sidebar_header(page.drawer_open, texts),
             parts.billing_blocked ? Node(ChatEntitlementBanner{}) : Node(),
             html::div().cls("chat-new").child(std::move(parts.new_button)),
             ThreadSearch{page.search},
             parts.list_error
                 ? Node(html::div()
                            .cls("chat-side-err")
                            .text(std::string(texts.failed_to_load) + " " + *parts.list_error))
                 : Node(),
             std::move(parts.list), KnowledgePanel{std::move(parts.knowledge)},
             runners::RunnerPanel{parts.desktop}, std::move(parts.account), ChatLangFooter{});
}

Node new_button(const PageState& page, const framework::Callback<void()>& start_new,
                const i18n::ChatTexts& texts) {
  return html::button()
      .cls("btn-c pri chat-new-btn")
      .attr("type", "button")
      .attr("disabled", page.model_id.get().empty() || page.creating.get())
      .on_click([start_new] { start_new(); })
      .text(std::string(texts.new_conversation));
}

// The main pane without a routed conversation: a creation error, a blocked billing state, the
// wait for the automatic creation, or the hint to connect a provider (whose link, once the
// console is open, has the models and the policy asked for again).
// What the pane without a routed conversation depends on.
struct StartStateParts {
  std::optional<std::string> create_error;
  bool billing_blocked = false;
  bool has_models = false;
  bool asking_again = false; // the models and the policy are being asked for again
};

Node start_state(const StartStateParts& parts, const CreationState& creation,
                 const Signal<bool>& auto_create_started, const Signal<unsigned>& providers_asked,
                 const i18n::ChatTexts& texts) {
  const auto& create_error = parts.create_error;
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
  if (parts.billing_blocked) {
    return html::div().cls("chat-empty").child(heading(), ChatEntitlementBanner{});
  }
  if (parts.has_models) {
    return html::div().cls("chat-loading").text(std::string(texts.loading_messages));
  }
  // While the models are asked for again the pane stays, marked as busy.
  return html::div()
      .cls("chat-empty")
      .attr("aria-busy", parts.asking_again ? std::optional<std::string>("true") : std::nullopt)
      .child(heading(), html::p().text("Connect a provider to start chatting."),
             console::ConsoleLink{.href = "/console/providers",
                                  .cls = "chat-banner-link",
                                  .children = Node("Providers"),
                                  .on_follow = [providers_asked] {
                                    providers_asked.update([](unsigned& n) { ++n; });
                                  }});
}

Node main_pane(Node content, const Signal<bool>& drawer_open, const i18n::ChatTexts& texts) {
  return html::main()
      .cls("chat-pane")
      .child(html::div()
                 .cls("chat-pane-top")
                 .child(html::button()
                            .cls("chat-hamburger")
                            .attr("type", "button")
                            .attr("aria-label", std::string(texts.open_menu))
                            .on_click([drawer_open] { drawer_open.set(true); })
                            .child(html::span(), html::span(), html::span())),
             std::move(content));
}

} // namespace

Node ChatShellBody::render() const {
  const auto& texts = i18n::use_chat_texts();
  const auth::Session session = auth::use_session();
  i18n::use_lang_provider();
  const auto drawer_open = framework::use_signal(false);
  framework::provide_context(ChatDrawer{drawer_open});
  const auth::ShellData shell_data = framework::use_context<auth::ShellData>();

  // The four loads start together; the page waits until every one has answered (once: the
  // models and the policy asked for again keep their answers meanwhile).
  const auto providers_asked = framework::use_signal(0U);
  const PageLoads loads = use_page_loads(session, providers_asked);
  const auto answers = answers_of(loads);
  if (!answers) {
    return framework::suspended();
  }
  const auto models = value_or_empty(answers->models);
  const PageState page = use_page_state(drawer_open, models, loads);
  // The routed conversation's store: the page is built anew for each routed conversation, so this
  // is that conversation's, shown by the sidebar's row and the open conversation alike.
  const auto store = conversation::use_conversation_store();

  const auto navigator = framework::use_navigator();
  const CreationState creation{session,           navigator,          page.model_id, page.creating,
                               page.create_error, page.conversations, drawer_open};
  const auto start_new = use_creation(creation, page, shell_data, id.has_value());
  const auto open_conversation = framework::use_callback<void(std::string)>(
      [navigator, drawer_open](const std::string& conversation_id) {
        navigator.push(conversation_path(conversation_id));
        drawer_open.set(false);
      });
  const auto record = framework::use_memo([conversations = page.conversations, id = id]() {
    return id ? find_conversation(conversations.read(), *id) : std::nullopt;
  });

  const auto& billing = shell_data.billing.read();
  const bool billing_blocked = billing && billing->ok() && billing->value().blocked;
  const auto& listed = answers->conversations;
  auto side =
      sidebar(page,
              SidebarParts{
                  .billing_blocked = billing_blocked,
                  .new_button = new_button(page, start_new, texts),
                  .list_error = listed.ok() ? std::nullopt
                                            : std::optional<std::string>(
                                                  console::util::server_error_text(listed.error())),
                  .list = ConversationList{.conversations = page.conversations,
                                           .search = page.search,
                                           .selected = id,
                                           .open_title = store.title(),
                                           .on_select = open_conversation},
                  .knowledge = value_or_empty(answers->knowledge),
                  .desktop = desktop,
                  .account = account_area(shell_data.account.read(), desktop, session, texts)},
              texts);
  // Keyed by the id: another conversation is another instance, with its own socket.
  Node pane =
      id ? framework::keyed(*id, ActiveConversation{.id = *id,
                                                    .models = models,
                                                    .conversation = record.get(),
                                                    .policy = value_or_none(answers->policy)})
         : start_state(StartStateParts{.create_error = page.create_error.get(),
                                       .billing_blocked = billing_blocked,
                                       .has_models = !models.empty(),
                                       .asking_again = asking_again(loads)},
                       creation, page.auto_create_started, providers_asked, texts);
  return html::div()
      .cls("chat-grid")
      .child(ChatMobileBackdrop{drawer_open}, side, main_pane(std::move(pane), drawer_open, texts));
}

} // namespace ui::chat::shell
