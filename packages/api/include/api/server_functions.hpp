#pragma once
// The service's twenty server functions, one stub each. Every stub POSTs its arguments as a compact
// JSON body (keys in the order of the parameters) to its path under the base URL, and yields the
// decoded answer or the failed call. The session token travels only in the body, never in a
// header. A stub writes its body before it returns, so no argument needs to outlive the call. Stubs
// hold no state: any number may run at once, from any executor; see service_client.hpp for where
// they complete and how cancelling one behaves.
//
// The stubs share one process-wide client (created on first use, living until the process ends),
// so they share its cookie store.

#include "api/answer_decoding.hpp"
#include "api/records.hpp"
#include "api/service_call_error.hpp"
#include "api/service_client.hpp"

#include <base/result.hpp>
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace api {

template <class T> using Call = boost::asio::awaitable<base::Result<T, ServiceCallError>>;

// Sets the base URL of every stub: the service's web origin without a trailing "/". Takes effect
// once, before the first call; later calls change nothing and return false.
bool set_base_url(std::string base_url);

// Empties the process-wide cookie store (part of signing out).
void clear_cookies();

// The process-wide client, created on first use; none while no base URL is set.
ServiceClient* process_client();

// One server function through a given client: POST `body` (see ServiceClient::post) to `path`
// and decode the answer as T. The stubs below are this with the process-wide client.
template <class T> Call<T> call(ServiceClient& client, std::string path, std::string body);

// Sign-in: no session token.
Call<std::string> realtime_ws_url(); // posted with no body; the gateway's WebSocket origin
Call<std::string> console_signup(std::string_view email,
                                 std::string_view password); // the session token
Call<LoginOutcome> console_login(std::string_view email, std::string_view password);
Call<std::string>
console_login_webauthn_finish(std::string_view state_token,
                              const nlohmann::json& credential); // the session token
Call<RecoveryLogin> console_login_recovery(std::string_view state_token, std::string_view code);

// Account data.
Call<AccountView> admin_get_account(std::string_view token);
Call<std::vector<OrgView>> admin_list_orgs(std::string_view token);
Call<BillingView> admin_get_billing(std::string_view token);
Call<PolicyView> admin_get_policy(std::string_view token);
Call<std::vector<ModelView>> admin_list_models(std::string_view token);

// Conversations.
Call<std::vector<ConversationView>> chat_list_conversations(std::string_view token);
Call<ConversationView> chat_create_conversation(std::string_view token, std::string_view model);
Call<Nothing> chat_rename_conversation(std::string_view token, std::string_view id,
                                       std::string_view title);
Call<Nothing> chat_set_conversation_visibility(std::string_view token, std::string_view id,
                                               std::string_view visibility);
Call<Nothing> chat_delete_conversation(std::string_view token, std::string_view id);
Call<Nothing> chat_cleanup_conversation(std::string_view token, std::string_view id);
Call<std::vector<ChatMessageView>> chat_list_messages(std::string_view token, std::string_view id);

// Runners and knowledge.
Call<std::vector<ChatRunnerView>> chat_list_runners(std::string_view token);
Call<CreatedChatRunner> chat_create_runner(std::string_view token, std::string_view name);
Call<std::vector<ChatDocView>> chat_list_knowledge(std::string_view token);

} // namespace api
