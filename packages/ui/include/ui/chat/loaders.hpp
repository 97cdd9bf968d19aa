#pragma once
// The chat's session layer: its data loaders and the calls of its actions. Each reads the session
// token when it starts, with a subscribing read (inside a resource, a new token runs the loader
// again; inside a plain task it subscribes nothing), sends exactly one request and yields the
// answer or the failed call unchanged. They keep no state; several may run at once.
//
// UI thread only (they read the session signal).

#include "api/records.hpp"
#include "api/server_functions.hpp"
#include "ui/console/session.hpp"

#include <string>
#include <vector>

namespace ui::chat {

using console::auth::Session;

api::Call<std::vector<api::ConversationView>> fetch_conversations(Session session);
api::Call<std::vector<api::ModelView>> fetch_models(Session session);
api::Call<api::PolicyView> fetch_policy(Session session);
api::Call<std::vector<api::ChatDocView>> fetch_knowledge(Session session);

// Creates a conversation with `model`, sent exactly as given (an empty text included).
api::Call<api::ConversationView> create_conversation(Session session, std::string model);

// The open conversation: its stored messages and its four actions. Arguments are sent unchanged.
api::Call<std::vector<api::ChatMessageView>> fetch_messages(Session session, std::string id);
api::Call<api::Nothing> rename_conversation(Session session, std::string id, std::string title);
api::Call<api::Nothing> set_conversation_visibility(Session session, std::string id,
                                                    std::string visibility);
api::Call<api::Nothing> cleanup_conversation(Session session, std::string id);
api::Call<api::Nothing> remove_conversation(Session session, std::string id);

// The member's runners, and registering a new one under `name`.
api::Call<std::vector<api::ChatRunnerView>> fetch_runners(Session session);
api::Call<api::CreatedChatRunner> create_runner(Session session, std::string name);

} // namespace ui::chat
