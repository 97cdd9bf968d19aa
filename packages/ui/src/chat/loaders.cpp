/*
 * Wraps each chat and admin API call in a coroutine that reads the session's token, awaits one
 * call with it and returns that call's result unchanged. The token is read once per call, before
 * the first suspension, and every argument is taken by value, so the coroutine frame holds its own
 * copy while it waits. No call here changes its arguments or checks the reply.
 */
#include "ui/chat/loaders.hpp"

namespace ui::chat {

api::Call<std::vector<api::ConversationView>> fetch_conversations(Session session) {
  // The token is read at the moment the call starts; a token changed while the call awaits is not
  // used.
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

// The model is passed as given, an empty one included.
api::Call<api::ConversationView> create_conversation(Session session, std::string model) {
  const std::string token = session.tracked_token();
  co_return co_await api::chat_create_conversation(token, model);
}

api::Call<std::vector<api::ChatMessageView>> fetch_messages(Session session, std::string id) {
  const std::string token = session.tracked_token();
  co_return co_await api::chat_list_messages(token, id);
}

api::Call<api::Nothing> rename_conversation(Session session, std::string id, std::string title) {
  const std::string token = session.tracked_token();
  co_return co_await api::chat_rename_conversation(token, id, title);
}

// The visibility string goes out as it is, with no check of its value here.
api::Call<api::Nothing> set_conversation_visibility(Session session, std::string id,
                                                    std::string visibility) {
  const std::string token = session.tracked_token();
  co_return co_await api::chat_set_conversation_visibility(token, id, visibility);
}

api::Call<api::Nothing> cleanup_conversation(Session session, std::string id) {
  const std::string token = session.tracked_token();
  co_return co_await api::chat_cleanup_conversation(token, id);
}

// Deleting uses its own endpoint, apart from cleanup_conversation's call on the same id.
api::Call<api::Nothing> remove_conversation(Session session, std::string id) {
  const std::string token = session.tracked_token();
  co_return co_await api::chat_delete_conversation(token, id);
}

api::Call<std::vector<api::ChatRunnerView>> fetch_runners(Session session) {
  const std::string token = session.tracked_token();
  co_return co_await api::chat_list_runners(token);
}

api::Call<api::CreatedChatRunner> create_runner(Session session, std::string name) {
  const std::string token = session.tracked_token();
  co_return co_await api::chat_create_runner(token, name);
}

} // namespace ui::chat
