/*
 * A page selected when TRELM_E2E_PAGE is "conversation-view"; it opens one new conversation and
 * shows it with the transcript, approval card and composer inside the realtime bridge.
 * ConversationViewPage starts open_conversation, which fetches models and policy, creates a
 * conversation with the first model and stores the result in a signal. Until then the page shows a
 * loading line; on error it shows an alert, and otherwise the keyed ConversationView. The test app
 * wraps the page in the console guard, together with the chat style sheet.
 */
#include "trelm_chat/testing/conversation_view_page.hpp"

#include "framework/framework.hpp"
#include "ui/chat/approvals/approval_card.hpp"
#include "ui/chat/composer/composer.hpp"
#include "ui/chat/realtime/bridge.hpp"
#include "ui/chat/transcript/transcript.hpp"
#include "ui/console/auth.hpp"
#include "ui/console/loaders.hpp"
#include "ui/console/util.hpp"

#include <cstdlib>
#include <string_view>

namespace trelm_chat::testing {
namespace {

using framework::Node;
namespace auth = ui::console::auth;
namespace html = framework::html;

// What the page needs before it can open the conversation.
struct Setup {
  std::vector<api::ModelView> models;
  std::optional<api::PolicyView> policy;
  std::string conversation_id;
  // Empty on success; any text here makes the page show it instead of the view.
  std::string error;

  bool operator==(const Setup&) const = default;
};

boost::asio::awaitable<void> open_conversation(auth::Session session,
                                               framework::Signal<std::optional<Setup>> setup) {
  Setup opened;
  // A failed model fetch stops at once, while a failed policy fetch only leaves the policy unset.
  auto models = co_await auth::fetch_models(session);
  if (!models) {
    opened.error = ui::console::util::server_error_text(models.error());
    setup.set(opened);
    co_return;
  }
  opened.models = std::move(models).value();
  auto policy = co_await auth::fetch_policy(session);
  if (policy) {
    opened.policy = std::move(policy).value();
  }
  // With no models, the conversation is created with an empty model id.
  std::string model = opened.models.empty() ? std::string() : api::model_id(opened.models.front());
  auto created = co_await auth::create_conversation(session, model);
  if (created) {
    opened.conversation_id = created->id;
  } else {
    opened.error = ui::console::util::server_error_text(created.error());
  }
  // The signal is set once, at the end of each path, so the page never sees a half-filled Setup.
  setup.set(opened);
}

// The open conversation's state and the view inside its bridge, in a full-height column.
struct ConversationView {
  Setup setup;

  bool operator==(const ConversationView&) const = default;
  Node render() const {
    // The transcript, approval card, composer and bridge are given the same turns and sending
    // signals, so a change made through one is seen by the others.
    auto turns = framework::use_signal(ui::chat::transcript::TurnList{});
    auto runner_online = framework::use_signal(false);
    auto sending = framework::use_signal(false);
    auto title = framework::use_signal(std::string());
    // The selected model starts as the first listed model, or empty when there are none.
    auto selected_model = framework::use_signal(
        [&] { return setup.models.empty() ? std::string() : api::model_id(setup.models.front()); });
    auto view = html::div()
                    .cls("e2e-conversation-view")
                    .style("display:flex;flex-direction:column;height:100%;min-height:0")
                    .child(ui::chat::transcript::Transcript{turns, sending},
                           ui::chat::approvals::ApprovalCard{turns, false},
                           ui::chat::composer::Composer{.models = setup.models,
                                                        .policy = setup.policy,
                                                        .turns = turns,
                                                        .sending = sending,
                                                        .selected_model = selected_model,
                                                        .read_only = false});
    return ui::chat::realtime::ChatRealtimeBridge{.children = view,
                                                  .conversation_id = setup.conversation_id,
                                                  .turns = turns,
                                                  .runner_online = runner_online,
                                                  .sending = sending,
                                                  .title = title,
                                                  .on_title = {}};
  }
};

struct ConversationViewPage {
  bool operator==(const ConversationViewPage&) const = default;
  Node render() const {
    auto session = auth::use_session();
    auto setup = framework::use_signal(std::optional<Setup>());
    // use_hook runs its initializer once per mount, so the conversation is opened once, not on
    // every render.
    framework::use_hook([&] {
      framework::spawn(open_conversation(session, setup));
      return 0;
    });
    const auto& opened = setup.read();
    if (!opened) {
      return html::p().cls("e2e-loading").text("Opening a conversation…");
    }
    if (!opened->error.empty()) {
      return html::p().cls("e2e-error").attr("role", "alert").text(opened->error);
    }
    // Keying by conversation id gives a new ConversationView with fresh signals if the id changes.
    return framework::keyed(opened->conversation_id, ConversationView{*opened});
  }
};

} // namespace

bool conversation_view_page_requested() {
  const char* page = std::getenv("TRELM_E2E_PAGE");
  // Any other value, or an unset variable, leaves the normal app in place.
  return page != nullptr && std::string_view(page) == "conversation-view";
}

Node ConversationViewTestApp::render() const {
  return framework::fragment(framework::head::stylesheet("styling/chat.css"),
                             auth::ConsoleGuard{.children = ConversationViewPage{}});
}

} // namespace trelm_chat::testing
