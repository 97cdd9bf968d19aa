/*
 * Holds the single process-wide base URL and ServiceClient behind a mutex, and builds each stub as
 * a plain function that writes its JSON body at once and hands it to a coroutine. Once awaited,
 * that coroutine looks up the process client and fails with a Request error if no base URL was
 * set. Otherwise it runs call<T>, which applies the empty-body rule, POSTs through the client and
 * decodes the status and body with decode_answer. set_base_url must therefore come before the
 * first awaited stub. The client itself is made on the first process_client() after that.
 */
#include "api/server_functions.hpp"

#include "transport_init.hpp"

#include <base/json_writer.hpp>
#include <memory>
#include <mutex>
#include <optional>

namespace api {

namespace {

// The base URL and the client of the whole process.
class ProcessClient {
public:
  // The HTTP library is initialised first, so its own clean-up at exit runs after this object's
  // destructor has stopped the client.
  ProcessClient() { initialise_transport(); }

  // The first call wins; any later call returns false, even one passing the same URL.
  bool set_base_url(std::string base_url) {
    std::lock_guard lock(mutex_);
    if (base_url_) {
      return false;
    }
    base_url_ = std::move(base_url);
    return true;
  }

  // Creates the client lazily under the lock, so concurrent first callers get the same instance.
  // Returns null until a base URL is set; after that the pointer never changes, because client_ is
  // never reset.
  ServiceClient* client() {
    std::lock_guard lock(mutex_);
    if (!client_ && base_url_) {
      client_ = std::make_unique<ServiceClient>(*base_url_);
    }
    return client_.get();
  }

private:
  // Guards both members; the client is constructed while this is held.
  std::mutex mutex_;
  std::optional<std::string> base_url_;
  std::unique_ptr<ServiceClient> client_;
};

// A function-local static, so it is built on first use, thread-safely by the language's rules, and
// destroyed at exit in reverse order of construction.
ProcessClient& process() {
  static ProcessClient instance;
  return instance;
}

// The empty-body rule: an argument record that writes as nothing, "null" or "{}" goes without a
// body and without a Content-Type.
std::string body_or_none(std::string body) {
  // Only these two exact texts count: "[]" or an object with any field keeps its body.
  if (body == "null" || body == "{}") {
    body.clear();
  }
  return body;
}

// An asio awaitable starts only when awaited, so the client is looked up then, not when the stub
// is called; path and body already live in the coroutine frame.
template <class T> Call<T> call_process(std::string path, std::string body) {
  ServiceClient* client = process_client();
  if (!client) {
    // Displayed as "error reaching server to call server function: error building request: the
    // service's base URL is not set ".
    co_return base::Err{ServiceCallError::request(
        transport_text(TransportFailure::Building, "the service's base URL is not set"))};
  }
  co_return co_await call<T>(*client, std::move(path), std::move(body));
}

// Writes {"token": ...} for the stubs whose only argument is the session token.
std::string token_body(std::string_view token) {
  return base::json::ObjectWriter().string("token", token).finish();
}

} // namespace

bool set_base_url(std::string base_url) {
  return process().set_base_url(std::move(base_url));
}

ServiceClient* process_client() {
  return process().client();
}

// process_client() builds the client if a base URL is set but no call has run yet, so this may
// create it; with no base URL there is nothing to clear.
void clear_cookies() {
  if (ServiceClient* client = process_client()) {
    client->clear_cookies();
  }
}

// The empty-body rule is applied here, so it holds for any client passed in, not only the process
// one.
template <class T> Call<T> call(ServiceClient& client, std::string path, std::string body) {
  auto answer = co_await client.post(std::move(path), body_or_none(std::move(body)));
  // A transport failure is passed on unchanged; only an answer that arrived reaches decode_answer,
  // which judges it by status.
  if (!answer) {
    co_return base::Err{std::move(answer).error()};
  }
  co_return decode_answer<T>(answer->status, answer->body);
}

// One line per result type the stubs use; because the template is defined only in this file, a new
// result type needs a line here and one in answer_decoding.cpp's decode_answer list.
template Call<std::string> call(ServiceClient&, std::string, std::string);
template Call<Nothing> call(ServiceClient&, std::string, std::string);
template Call<LoginOutcome> call(ServiceClient&, std::string, std::string);
template Call<RecoveryLogin> call(ServiceClient&, std::string, std::string);
template Call<AccountView> call(ServiceClient&, std::string, std::string);
template Call<std::vector<OrgView>> call(ServiceClient&, std::string, std::string);
template Call<BillingView> call(ServiceClient&, std::string, std::string);
template Call<PolicyView> call(ServiceClient&, std::string, std::string);
template Call<std::vector<ModelView>> call(ServiceClient&, std::string, std::string);
template Call<std::vector<ConversationView>> call(ServiceClient&, std::string, std::string);
template Call<ConversationView> call(ServiceClient&, std::string, std::string);
template Call<std::vector<ChatMessageView>> call(ServiceClient&, std::string, std::string);
template Call<std::vector<ChatRunnerView>> call(ServiceClient&, std::string, std::string);
template Call<CreatedChatRunner> call(ServiceClient&, std::string, std::string);
template Call<std::vector<ChatDocView>> call(ServiceClient&, std::string, std::string);

// The stubs return the coroutine without awaiting it. The body string is built now from the
// string_view arguments and moved into the frame, so those arguments may end before the co_await.
Call<std::string> realtime_ws_url() {
  return call_process<std::string>("/api/realtime/ws-url", base::json::ObjectWriter().finish());
}

Call<std::string> console_signup(std::string_view email, std::string_view password) {
  return call_process<std::string>(
      "/api/console/signup",
      base::json::ObjectWriter().string("email", email).string("password", password).finish());
}

Call<LoginOutcome> console_login(std::string_view email, std::string_view password) {
  return call_process<LoginOutcome>(
      "/api/console/login",
      base::json::ObjectWriter().string("email", email).string("password", password).finish());
}

// The credential goes in as a JSON value nested in the body, not as a string.
Call<std::string> console_login_webauthn_finish(std::string_view state_token,
                                                const nlohmann::json& credential) {
  return call_process<std::string>("/api/console/login/webauthn/finish",
                                   base::json::ObjectWriter()
                                       .string("state_token", state_token)
                                       .value("credential", credential)
                                       .finish());
}

Call<RecoveryLogin> console_login_recovery(std::string_view state_token, std::string_view code) {
  return call_process<RecoveryLogin>(
      "/api/console/login/recovery",
      base::json::ObjectWriter().string("state_token", state_token).string("code", code).finish());
}

Call<AccountView> admin_get_account(std::string_view token) {
  return call_process<AccountView>("/api/admin/account/get", token_body(token));
}

Call<std::vector<OrgView>> admin_list_orgs(std::string_view token) {
  return call_process<std::vector<OrgView>>("/api/admin/orgs/list", token_body(token));
}

Call<BillingView> admin_get_billing(std::string_view token) {
  return call_process<BillingView>("/api/admin/billing/get", token_body(token));
}

Call<PolicyView> admin_get_policy(std::string_view token) {
  return call_process<PolicyView>("/api/admin/policy/get", token_body(token));
}

Call<std::vector<ModelView>> admin_list_models(std::string_view token) {
  return call_process<std::vector<ModelView>>("/api/admin/models/list", token_body(token));
}

Call<std::vector<ConversationView>> chat_list_conversations(std::string_view token) {
  return call_process<std::vector<ConversationView>>("/api/chat/conversations/list",
                                                     token_body(token));
}

Call<ConversationView> chat_create_conversation(std::string_view token, std::string_view model) {
  return call_process<ConversationView>(
      "/api/chat/conversations/create",
      base::json::ObjectWriter().string("token", token).string("model", model).finish());
}

Call<Nothing> chat_rename_conversation(std::string_view token, std::string_view id,
                                       std::string_view title) {
  return call_process<Nothing>("/api/chat/conversations/rename", base::json::ObjectWriter()
                                                                     .string("token", token)
                                                                     .string("id", id)
                                                                     .string("title", title)
                                                                     .finish());
}

Call<Nothing> chat_set_conversation_visibility(std::string_view token, std::string_view id,
                                               std::string_view visibility) {
  // The visibility text is sent as given; nothing here checks its value.
  return call_process<Nothing>("/api/chat/conversations/visibility",
                               base::json::ObjectWriter()
                                   .string("token", token)
                                   .string("id", id)
                                   .string("visibility", visibility)
                                   .finish());
}

Call<Nothing> chat_delete_conversation(std::string_view token, std::string_view id) {
  return call_process<Nothing>(
      "/api/chat/conversations/delete",
      base::json::ObjectWriter().string("token", token).string("id", id).finish());
}

Call<Nothing> chat_cleanup_conversation(std::string_view token, std::string_view id) {
  return call_process<Nothing>(
      "/api/chat/conversations/cleanup",
      base::json::ObjectWriter().string("token", token).string("id", id).finish());
}

Call<std::vector<ChatMessageView>> chat_list_messages(std::string_view token, std::string_view id) {
  return call_process<std::vector<ChatMessageView>>(
      "/api/chat/conversations/messages",
      base::json::ObjectWriter().string("token", token).string("id", id).finish());
}

Call<std::vector<ChatRunnerView>> chat_list_runners(std::string_view token) {
  return call_process<std::vector<ChatRunnerView>>("/api/chat/runners/list", token_body(token));
}

Call<CreatedChatRunner> chat_create_runner(std::string_view token, std::string_view name) {
  return call_process<CreatedChatRunner>(
      "/api/chat/runners/create",
      base::json::ObjectWriter().string("token", token).string("name", name).finish());
}

Call<std::vector<ChatDocView>> chat_list_knowledge(std::string_view token) {
  return call_process<std::vector<ChatDocView>>("/api/chat/knowledge/list", token_body(token));
}

} // namespace api
