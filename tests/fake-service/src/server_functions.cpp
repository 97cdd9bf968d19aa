/*
 * Implements the service's server functions: routes called with POST whose body is a JSON object
 * of text arguments, answering JSON or an error body of message and code. Routes registers each
 * function on the Server, wrapping it so ScriptedAnswers can replace its answer, add a delay or
 * hold it; read_arguments checks the body, and with_session turns the "token" argument into an
 * account. Every read or change of the shared data happens inside state.update, and the handlers
 * get the Data it passes them. ScriptedAnswers keeps, per path, a queue of one-time answers and
 * delays plus a standing one of each, under its own mutex.
 */
#include "fake_service/server_functions.hpp"

#include "base/uuid.hpp"
#include "fake_service/demo_data.hpp"

#include <algorithm>
#include <functional>
#include <utility>
#include <variant>
#include <vector>

namespace fake_service {

namespace {

using Json = nlohmann::ordered_json;

// Compact output with non-ASCII kept as UTF-8; the replace handler puts U+FFFD in place of invalid
// UTF-8 instead of throwing.
std::string write(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

HttpResponse answer(const Json& value) {
  return HttpResponse::json(write(value));
}

// The JSON literal null, the answer of calls that only change state.
HttpResponse answer_null() {
  return HttpResponse::json("null");
}

// An argument body the service cannot read, answered as the service does: an error body whose
// "data" is the encoded "Args" error.
HttpResponse arguments_error(const std::string& text) {
  // For example, a body without "token" gives {"message":"invalid
  // arguments","code":400,"data":{"Args":"missing field `token`"}}.
  Json body = {{"message", "invalid arguments"}, {"code", 400}, {"data", {{"Args", text}}}};
  return HttpResponse::json(write(body), 400);
}

HttpResponse not_signed_in() {
  return error_answer(401, "not signed in");
}

// Callers read only keys that read_arguments checked, since at throws for an absent key and
// get<std::string> throws for a value of another type.
struct Arguments {
  nlohmann::json values;
  std::string text(const char* key) const { return values.at(key).get<std::string>(); }
};

// The argument body: a JSON object in which each of `keys` is a text ("credential" may be any
// value). Keys it does not list are ignored.
std::variant<Arguments, HttpResponse> read_arguments(const HttpRequest& request,
                                                     const std::vector<const char*>& keys) {
  // An empty or malformed body fails to parse and is answered with the parser's own message.
  nlohmann::json body;
  try {
    body = nlohmann::json::parse(request.body);
  } catch (const nlohmann::json::exception& error) {
    return arguments_error(error.what());
  }
  if (!body.is_object()) {
    return arguments_error("the arguments must be a JSON object");
  }
  // Keys are checked in the order given, so only the first missing or non-text key is reported.
  for (const char* key : keys) {
    if (!body.contains(key)) {
      return arguments_error(std::string("missing field `") + key + "`");
    }
    if (std::string_view(key) != "credential" && !body[key].is_string()) {
      return arguments_error(std::string("field `") + key + "` must be a string");
    }
  }
  return Arguments{std::move(body)};
}

Json optional_json(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// With no organisation the org name and kind are empty strings rather than null.
Json account_json(const Account& account, const Organisation* organisation) {
  return {{"email", account.email},
          {"user_id", account.user_id},
          {"org_id", account.org_id},
          {"org_name", organisation ? organisation->name : ""},
          {"org_kind", organisation ? organisation->kind : ""},
          {"role", account.role},
          {"email_verified", account.email_verified},
          {"two_factor",
           {{"required", account.two_factor.required},
            {"satisfied", account.two_factor.satisfied},
            {"exempt", account.two_factor.exempt},
            {"has_passkey", account.two_factor.has_passkey}}}};
}

// role is the caller's own role, repeated on every organisation listed.
Json organisation_json(const Organisation& organisation, const std::string& role) {
  return {{"id", organisation.id},
          {"name", organisation.name},
          {"kind", organisation.kind},
          {"role", role},
          {"parent_id", optional_json(organisation.parent_id)},
          {"allocated_budget_microeur", organisation.allocated_budget_microeur
                                            ? Json(*organisation.allocated_budget_microeur)
                                            : Json(nullptr)},
          {"margin_bps", organisation.margin_bps}};
}

Json conversation_json(const Conversation& conversation) {
  return {{"id", conversation.id},
          {"title", conversation.title},
          {"model", conversation.model},
          {"status", conversation.status},
          {"visibility", conversation.visibility},
          {"writable", conversation.writable},
          {"updated_at", conversation.updated_at}};
}

Json message_json(const Message& message) {
  return {{"id", message.id},
          {"role", message.role},
          {"content", message.content},
          {"created_at", message.created_at}};
}

Json runner_json(const Runner& runner) {
  return {{"id", runner.id},
          {"name", runner.name},
          {"status", runner.status},
          {"version", optional_json(runner.version)},
          {"platform", optional_json(runner.platform)},
          {"last_seen_at", optional_json(runner.last_seen_at)},
          {"online", runner.online}};
}

using SignedInHandler = std::function<HttpResponse(Data&, Account&, const Arguments&)>;
using ConversationHandler = std::function<HttpResponse(Data&, Conversation&, const Arguments&)>;

// Runs `handler` for a call that carries the session token first and `keys` after it.
HttpResponse with_session(State& state, const HttpRequest& request,
                          const std::vector<const char*>& keys, const SignedInHandler& handler) {
  // "token" goes first, so a body missing both the token and a later key reports the token.
  std::vector<const char*> all = {"token"};
  all.insert(all.end(), keys.begin(), keys.end());
  auto parsed = read_arguments(request, all);
  if (auto* failed = std::get_if<HttpResponse>(&parsed)) {
    return *failed;
  }
  const auto& args = std::get<Arguments>(parsed);
  // The session lookup runs inside update with the handler, so the account reference stays valid
  // for the whole handler.
  return state.update([&](Data& data) {
    auto session = data.sessions.find(args.text("token"));
    // An unknown token and a session whose user no longer exists both give 401.
    Account* account =
        session == data.sessions.end() ? nullptr : data.account_by_user(session->second);
    if (!account) {
      return not_signed_in();
    }
    return handler(data, *account, args);
  });
}

// Signs `user_id` in: a new session, whose token is returned.
std::string open_session(State& state, Data& data, const std::string& user_id) {
  std::string token = state.new_id("sess_");
  data.sessions[token] = user_id;
  return token;
}

HttpResponse signup(State& state, const Arguments& args) {
  std::string email = args.text("email");
  std::string password = args.text("password");
  // These checks need no data and run before update; the length counts bytes, so 8 ASCII
  // characters pass and 7 fail.
  if (email.find('@') == std::string::npos) {
    return error_answer(400, "enter a valid e-mail address");
  }
  if (password.size() < 8) {
    return error_answer(400, "the password must have at least 8 characters");
  }
  return state.update([&](Data& data) {
    if (data.account_by_email(email)) {
      return error_answer(409, "an account with this e-mail address already exists");
    }
    Account account;
    account.user_id = state.new_id("usr_");
    account.email = email;
    account.password = password;
    account.org_id = state.new_id("org_");
    account.email_verified = false;
    data.organisations.push_back(
        starter_organisation(account.org_id, email.substr(email.find('@') + 1)));
    std::string token = open_session(state, data, account.user_id);
    data.accounts.push_back(std::move(account));
    // The new session's token is the answer, as a JSON string; the account starts unverified.
    return answer(token);
  });
}

HttpResponse login(State& state, const Arguments& args) {
  return state.update([&](Data& data) {
    Account* account = data.account_by_email(args.text("email"));
    if (!account || account->password != args.text("password")) {
      return error_answer(401, "invalid e-mail or password");
    }
    // Enrolment is checked before the second factor, so an account needing both is told to enrol.
    if (account->needs_enrolment) {
      return answer(Json{{"Enroll", "two-factor enrolment required"}});
    }
    if (account->needs_second_factor) {
      // The same token keys the pending entry that passkey_finish and recovery later consume.
      std::string state_token = state.new_id("mfa_");
      data.second_factor_pending[state_token] = account->user_id;
      // The request options of the browser's credential request themselves (challenge in
      // base64url), as the app hands them to the page unchanged.
      Json options = {{"challenge", state_token.substr(4)},
                      {"timeout", 60000},
                      {"rpId", "127.0.0.1"},
                      {"allowCredentials", Json::array()},
                      {"userVerification", "preferred"}};
      return answer(Json{{"Mfa", {{"state_token", state_token}, {"options", options}}}});
    }
    return answer(Json{{"Token", open_session(state, data, account->user_id)}});
  });
}

HttpResponse passkey_finish(State& state, const Arguments& args) {
  return state.update([&](Data& data) {
    auto pending = data.second_factor_pending.find(args.text("state_token"));
    const auto& credential = args.values.at("credential");
    // Only the shape of the credential is checked: an object with an "id". On failure the pending
    // entry stays, so the call can be repeated.
    if (pending == data.second_factor_pending.end() || !credential.is_object() ||
        !credential.contains("id")) {
      return error_answer(401, "passkey sign-in failed");
    }
    std::string token = open_session(state, data, pending->second);
    // Erased after use, so a second finish with the same state token gets 401.
    data.second_factor_pending.erase(pending);
    return answer(token);
  });
}

HttpResponse recovery(State& state, const Arguments& args) {
  return state.update([&](Data& data) {
    auto pending = data.second_factor_pending.find(args.text("state_token"));
    Account* account = pending == data.second_factor_pending.end()
                           ? nullptr
                           : data.account_by_user(pending->second);
    if (!account) {
      return error_answer(401, "the sign-in has expired; start again");
    }
    auto& codes = account->recovery_codes;
    auto code = std::find(codes.begin(), codes.end(), args.text("code"));
    if (code == codes.end()) {
      return error_answer(401, "invalid recovery code");
    }
    // The code is consumed; with three codes stored, a correct one answers codes_left 2, and a
    // repeated code only has its first copy removed.
    codes.erase(code);
    std::string token = open_session(state, data, account->user_id);
    data.second_factor_pending.erase(pending);
    return answer(Json{{"token", token}, {"codes_left", codes.size()}});
  });
}

HttpResponse list_organisations(Data& data, Account& account, const Arguments&) {
  Json list = Json::array();
  for (const auto& organisation : data.organisations) {
    // Lists the caller's organisation and its direct children only; grandchildren are not reached.
    if (organisation.id == account.org_id || organisation.parent_id == account.org_id) {
      list.push_back(organisation_json(organisation, account.role));
    }
  }
  return answer(list);
}

HttpResponse list_conversations(Data& data, Account& account, const Arguments&) {
  std::vector<const Conversation*> own;
  for (const auto& conversation : data.conversations) {
    if (conversation.owner_user_id == account.user_id) {
      own.push_back(&conversation);
    }
  }
  // Newest first by updated_at; stable_sort keeps the stored order for equal values.
  std::stable_sort(own.begin(), own.end(),
                   [](const auto* a, const auto* b) { return a->updated_at > b->updated_at; });
  Json list = Json::array();
  for (const auto* conversation : own) {
    list.push_back(conversation_json(*conversation));
  }
  return answer(list);
}

HttpResponse list_runners(Data& data, Account& account, const Arguments&) {
  Json list = Json::array();
  for (const auto& runner : data.runners) {
    if (runner.owner_user_id == account.user_id) {
      list.push_back(runner_json(runner));
    }
  }
  return answer(list);
}

} // namespace

// Holds references to the ServerFunctions' state and scripts and to the server. The handlers
// capture state and scripts by reference, not this Routes, so those members must outlive the
// server's routes.
struct ServerFunctions::Routes {
  State& state;
  ScriptedAnswers& scripts;
  Server& server;

  // Every route answers a scripted answer first, and only POST otherwise; a held path holds
  // either.
  void route(const std::string& path, std::function<HttpResponse(const HttpRequest&)> handler) {
    server.http(
        path, [&scripts = scripts, path, handler = std::move(handler)](const HttpRequest& request) {
          // A scripted answer still gets the hold, so a gated path holds scripted and real answers
          // alike.
          HttpResponse response = scripted_or_real(scripts, path, handler, request);
          response.hold = scripts.gate(path);
          return response;
        });
  }

  static HttpResponse
  scripted_or_real(ScriptedAnswers& scripts, const std::string& path,
                   const std::function<HttpResponse(const HttpRequest&)>& handler,
                   const HttpRequest& request) {
    // A scripted answer wins without the method check and without taking a delay; it carries
    // whatever delay it was scripted with.
    if (auto scripted = scripts.take(path)) {
      return *scripted;
    }
    // A non-POST call is refused before a queued delay is taken, so it does not use one up.
    if (request.method != "POST") {
      return error_answer(405, "server functions are called with POST");
    }
    HttpResponse response = handler(request);
    if (auto delay = scripts.take_delay(path)) {
      response.delay = *delay;
    }
    return response;
  }

  void unsigned_call(const std::string& path, std::vector<const char*> keys,
                     HttpResponse (*handler)(State&, const Arguments&)) {
    route(path, [&state = state, keys = std::move(keys), handler](const HttpRequest& request) {
      auto parsed = read_arguments(request, keys);
      if (auto* failed = std::get_if<HttpResponse>(&parsed)) {
        return *failed;
      }
      return handler(state, std::get<Arguments>(parsed));
    });
  }

  void signed_in(const std::string& path, std::vector<const char*> keys, SignedInHandler handler) {
    route(path,
          [&state = state, keys = std::move(keys), handler = std::move(handler)](
              const HttpRequest& request) { return with_session(state, request, keys, handler); });
  }

  // A call on one of the member's own conversations: the token, "id", then `keys`.
  void conversation_call(const std::string& path, std::vector<const char*> keys,
                         ConversationHandler action) {
    // "id" comes right after the token, so the body is checked as token, id, then keys.
    keys.insert(keys.begin(), "id");
    signed_in(path, std::move(keys),
              [action = std::move(action)](Data& data, Account& account, const Arguments& args) {
                // A 404 covers every case where data.conversation finds nothing for this id and
                // user.
                Conversation* conversation = data.conversation(args.text("id"), account.user_id);
                if (!conversation) {
                  return error_answer(404, "conversation not found");
                }
                return action(data, *conversation, args);
              });
  }

  // A call that changes the conversation: refused while the member may only read it.
  void conversation_action(const std::string& path, std::vector<const char*> keys,
                           ConversationHandler action) {
    conversation_call(path, std::move(keys),
                      [action = std::move(action)](Data& data, Conversation& conversation,
                                                   const Arguments& args) {
                        // Checked before the action, so a read-only conversation is never changed;
                        // conversation_call alone, as for messages, still serves it.
                        if (!conversation.writable) {
                          return error_answer(403, "this conversation is read-only");
                        }
                        return action(data, conversation, args);
                      });
  }

  void organisation_record(const std::string& path, Json Organisation::*record) {
    signed_in(path, {}, [record](Data& data, Account& account, const Arguments&) {
      Organisation* organisation = data.organisation(account.org_id);
      if (!organisation) {
        return error_answer(404, "organisation not found");
      }
      // Answers a copy of the organisation's JSON member named by record.
      return answer(organisation->*record);
    });
  }

  void organisation_list(const std::string& path, std::vector<Json> Organisation::*list) {
    signed_in(path, {}, [list](Data& data, Account& account, const Arguments&) {
      Json out = Json::array();
      // Unlike organisation_record, a missing organisation gives an empty list, not 404.
      if (Organisation* organisation = data.organisation(account.org_id)) {
        for (const auto& entry : organisation->*list) {
          out.push_back(entry);
        }
      }
      return answer(out);
    });
  }

  void install_sign_in() {
    // The gateway's origin: no token, and the call carries no body at all.
    route("/api/realtime/ws-url", [&state = state](const HttpRequest&) {
      // The handler never reads the request, though scripted_or_real still requires POST; the
      // origin is answered as a JSON string.
      return answer(state.update([](Data& data) { return data.gateway_origin; }));
    });
    unsigned_call("/api/console/signup", {"email", "password"}, &signup);
    unsigned_call("/api/console/login", {"email", "password"}, &login);
    unsigned_call("/api/console/login/webauthn/finish", {"state_token", "credential"},
                  &passkey_finish);
    unsigned_call("/api/console/login/recovery", {"state_token", "code"}, &recovery);
  }

  void install_account_data() {
    signed_in("/api/admin/account/get", {}, [](Data& data, Account& account, const Arguments&) {
      return answer(account_json(account, data.organisation(account.org_id)));
    });
    signed_in("/api/admin/orgs/list", {}, &list_organisations);
    organisation_record("/api/admin/billing/get", &Organisation::billing);
    organisation_record("/api/admin/policy/get", &Organisation::policy);
    organisation_list("/api/admin/models/list", &Organisation::models);
    organisation_list("/api/chat/knowledge/list", &Organisation::knowledge);
  }

  void install_conversations() {
    signed_in("/api/chat/conversations/list", {}, &list_conversations);
    signed_in("/api/chat/conversations/create", {"model"},
              [&state = state](Data& data, Account& account, const Arguments& args) {
                Conversation conversation;
                conversation.id = state.new_id("conv_");
                conversation.owner_user_id = account.user_id;
                conversation.model = args.text("model");
                conversation.updated_at = timestamp_now();
                // Inserted at the front so the newest conversation comes first in the stored
                // order.
                data.conversations.insert(data.conversations.begin(), conversation);
                return answer(conversation_json(conversation));
              });
    conversation_action("/api/chat/conversations/rename", {"title"},
                        [](Data&, Conversation& conversation, const Arguments& args) {
                          conversation.title = args.text("title");
                          conversation.updated_at = timestamp_now();
                          return answer_null();
                        });
    conversation_action("/api/chat/conversations/visibility", {"visibility"},
                        [](Data&, Conversation& conversation, const Arguments& args) {
                          std::string visibility = args.text("visibility");
                          // Only "private" and "org" are accepted; anything else is 400 and leaves
                          // the conversation unchanged.
                          if (visibility != "private" && visibility != "org") {
                            return error_answer(400, "unknown visibility: " + visibility);
                          }
                          conversation.visibility = std::move(visibility);
                          return answer_null();
                        });
    conversation_action("/api/chat/conversations/delete", {},
                        [](Data& data, Conversation& conversation, const Arguments&) {
                          // The id is copied first because conversation refers into
                          // data.conversations, and erase_if would leave it dangling.
                          std::string id = conversation.id;
                          std::erase_if(data.conversations,
                                        [&](const Conversation& c) { return c.id == id; });
                          data.messages.erase(id);
                          return answer_null();
                        });
    conversation_action("/api/chat/conversations/cleanup", {},
                        [](Data& data, Conversation& conversation, const Arguments&) {
                          // Empties each message's content but keeps the messages and their ids.
                          for (auto& message : data.messages[conversation.id]) {
                            message.content = "";
                          }
                          return answer_null();
                        });
    conversation_call("/api/chat/conversations/messages", {},
                      [](Data& data, Conversation& conversation, const Arguments&) {
                        Json list = Json::array();
                        for (const auto& message : data.messages[conversation.id]) {
                          list.push_back(message_json(message));
                        }
                        return answer(list);
                      });
  }

  void install_runners() {
    signed_in("/api/chat/runners/list", {}, &list_runners);
    // Registered with route instead of signed_in so the created runner can be passed to the hook
    // after with_session, and so update, has returned.
    route("/api/chat/runners/create", [&state = state](const HttpRequest& request) {
      std::optional<CreatedRunner> created;
      HttpResponse response = with_session(
          state, request, {"name"}, [&](Data& data, Account& account, const Arguments& args) {
            Runner runner;
            // The runner control messages carry the runner id as a UUID.
            runner.id = base::Uuid::generate_v4().to_string();
            runner.owner_user_id = account.user_id;
            runner.name = args.text("name");
            runner.install_token = state.new_id("rit_");
            data.runners.push_back(runner);
            // Set only on success; an unknown token leaves created empty and the hook is not
            // called.
            created =
                CreatedRunner{runner.id, runner.owner_user_id, runner.name, runner.install_token};
            return answer(
                Json{{"runner", runner_json(runner)}, {"install_token", runner.install_token}});
          });
      // The hook runs outside the state's lock, so it may read the state itself.
      if (created) {
        state.notify_runner_created(*created);
      }
      return response;
    });
  }
};

// Once-answers queue in order per path, each used by one call.
void ScriptedAnswers::once(const std::string& path, HttpResponse response) {
  std::lock_guard lock(mutex_);
  once_[path].push_back(std::move(response));
}

// A standing answer replaces any earlier one for the path and is never used up.
void ScriptedAnswers::always(const std::string& path, HttpResponse response) {
  std::lock_guard lock(mutex_);
  always_[path] = std::move(response);
}

void ScriptedAnswers::delay_once(const std::string& path, std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delay_once_[path].push_back(delay);
}

void ScriptedAnswers::delay_always(const std::string& path, std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delay_always_[path] = delay;
}

// Holds are released after the lock is dropped, so held requests resume with the scripts already
// empty.
void ScriptedAnswers::clear() {
  {
    std::lock_guard lock(mutex_);
    once_.clear();
    always_.clear();
    delay_once_.clear();
    delay_always_.clear();
  }
  holds_.release_all();
}

// Queued answers come before the standing one: with always(A) then once(B), calls get B, then A
// for every later call.
std::optional<HttpResponse> ScriptedAnswers::take(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto queued = once_.find(path);
  if (queued != once_.end() && !queued->second.empty()) {
    HttpResponse response = std::move(queued->second.front());
    queued->second.pop_front();
    return response;
  }
  auto standing = always_.find(path);
  if (standing != always_.end()) {
    return standing->second;
  }
  return std::nullopt;
}

// Same order as take: queued delays first, then the standing delay, which is never used up.
std::optional<std::chrono::milliseconds> ScriptedAnswers::take_delay(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto queued = delay_once_.find(path);
  if (queued != delay_once_.end() && !queued->second.empty()) {
    auto delay = queued->second.front();
    queued->second.pop_front();
    return delay;
  }
  auto standing = delay_always_.find(path);
  if (standing != delay_always_.end()) {
    return standing->second;
  }
  return std::nullopt;
}

// The status appears both as the HTTP status and as "code" in the body.
HttpResponse error_answer(unsigned status, const std::string& message) {
  return HttpResponse::json(write(Json{{"message", message}, {"code", status}}), status);
}

// The four groups register distinct paths; since the route table replaces by pattern, installing
// again replaces these routes rather than adding copies.
void ServerFunctions::install(Server& server) {
  Routes routes{state_, scripts_, server};
  routes.install_sign_in();
  routes.install_account_data();
  routes.install_conversations();
  routes.install_runners();
}

} // namespace fake_service
