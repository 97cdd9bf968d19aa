/*
 * Each loader reads the session's tracked token once, before its first suspension, and forwards it
 * to a single server call, returning that call's result unchanged. The token is held in the
 * coroutine frame for the whole await, and create_conversation passes the model through as given.
 */
#include "ui/console/loaders.hpp"

namespace ui::console::auth {

api::Call<std::vector<api::ConversationView>> fetch_conversations(Session session) {
  const std::string token = session.tracked_token();
  co_return co_await api::chat_list_conversations(token);
}

api::Call<std::vector<api::ModelView>> fetch_models(Session session) {
  const std::string token = session.tracked_token();
  co_return co_await api::admin_list_models(token);
}

api::Call<api::PolicyView> fetch_policy(Session session) {
  const std::string token = session.tracked_token();
  co_return co_await api::admin_get_policy(token);
}

api::Call<std::vector<api::ChatDocView>> fetch_knowledge(Session session) {
  const std::string token = session.tracked_token();
  co_return co_await api::chat_list_knowledge(token);
}

api::Call<api::ConversationView> create_conversation(Session session, std::string model) {
  const std::string token = session.tracked_token();
  co_return co_await api::chat_create_conversation(token, model);
}

} // namespace ui::console::auth
