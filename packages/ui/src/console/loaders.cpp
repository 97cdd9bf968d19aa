#include "ui/console/loaders.hpp"

namespace ui::console::auth {

namespace {

// A subscribing read: inside a resource the token becomes one of its dependencies.
std::string token_of(const Session& session) {
  return session.token.get().value_or(std::string());
}

} // namespace

api::Call<std::vector<api::ConversationView>> fetch_conversations(Session session) {
  const std::string token = token_of(session);
  co_return co_await api::chat_list_conversations(token);
}

api::Call<std::vector<api::ModelView>> fetch_models(Session session) {
  const std::string token = token_of(session);
  co_return co_await api::admin_list_models(token);
}

api::Call<api::PolicyView> fetch_policy(Session session) {
  const std::string token = token_of(session);
  co_return co_await api::admin_get_policy(token);
}

api::Call<std::vector<api::ChatDocView>> fetch_knowledge(Session session) {
  const std::string token = token_of(session);
  co_return co_await api::chat_list_knowledge(token);
}

api::Call<api::ConversationView> create_conversation(Session session, std::string model) {
  const std::string token = token_of(session);
  co_return co_await api::chat_create_conversation(token, model);
}

} // namespace ui::console::auth
