// The stubs against the stand-in service over loopback: what goes on the wire, how answers come
// back, cookies, cancellation, and bodies that must never crash or hang a caller.

#include "api/server_functions.hpp"
#include "test_support/run_task.hpp"
#include "test_support/stand_in_environment.hpp"
#include "test_support/waits.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>
#include <chrono>
#include <fake_service/demo_data.hpp>
#include <fake_service/stand_in.hpp>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using fake_service::HttpResponse;
using nlohmann::json;
using test_support::run;

// The environment is registered during static initialization, before the tests run, and googletest
// takes ownership of it. The returned pointer is held only so the call runs.
const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new test_support::StandInEnvironment);

class ServerFunctionsTest : public ::testing::Test {
protected:
  // The reset gives each test fresh demo data and an empty request log. Clearing the process-wide
  // cookie jar keeps one test's Set-Cookie from reaching the next. The session token for the demo
  // account is dereferenced without a check.
  void SetUp() override {
    stand_in->reset();
    api::clear_cookies();
    token = *stand_in->state().open_session(fake_service::demo_email);
  }

  // The single recorded request is expected. A default request is returned when none was logged,
  // so the caller's field checks fail instead of indexing an empty list.
  fake_service::HttpRequest only_request() {
    auto requests = stand_in->requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? fake_service::HttpRequest{} : requests.back();
  }

  // The call runs to completion on its own loop. The sentinel string lets an unexpected success
  // show up in the comparison.
  template <class T> std::string failure_of(api::Call<T> call) {
    auto result = run(std::move(call));
    return result ? "(succeeded)" : result.error().display_text();
  }

  // The pointer is taken once per fixture, since the environment outlives every test.
  fake_service::StandIn* const stand_in = &test_support::StandInEnvironment::stand_in();
  std::string token;
};

// Each stub is run once after a reset, and its single request is checked. The checks cover the
// POST method, the path, the exact body bytes, a JSON content type only when there is a body, and
// the client header. The token "tok" must appear in no header, only in the body.
TEST_F(ServerFunctionsTest, EachStubPostsItsArgumentsInOrderToItsPath) {
  struct Case {
    std::function<void()> call;
    std::string path;
    std::string body;
  };
  auto ignore = [](auto call) { return [call = std::move(call)]() mutable { (void)run(call()); }; };
  const std::string t = "tok";
  const Case cases[] = {
      {ignore([] { return api::realtime_ws_url(); }), "/api/realtime/ws-url", ""},
      {ignore([] { return api::console_signup("a@b.c", "pw"); }), "/api/console/signup",
       R"({"email":"a@b.c","password":"pw"})"},
      {ignore([] { return api::console_login(" a@b.c ", "pw"); }), "/api/console/login",
       R"({"email":" a@b.c ","password":"pw"})"},
      {ignore([] {
         // The body lists the credential keys as id before z, the sorted order in which a default
         // nlohmann::json object keeps its keys. The address in the login case above is sent with
         // its spaces kept.
         return api::console_login_webauthn_finish("st", json{{"z", 1}, {"id", "c"}});
       }),
       "/api/console/login/webauthn/finish",
       R"({"state_token":"st","credential":{"id":"c","z":1}})"},
      {ignore([] { return api::console_login_recovery("st", "code"); }),
       "/api/console/login/recovery", R"({"state_token":"st","code":"code"})"},
      {ignore([t] { return api::admin_get_account(t); }), "/api/admin/account/get",
       R"({"token":"tok"})"},
      {ignore([t] { return api::admin_list_orgs(t); }), "/api/admin/orgs/list",
       R"({"token":"tok"})"},
      {ignore([t] { return api::admin_get_billing(t); }), "/api/admin/billing/get",
       R"({"token":"tok"})"},
      {ignore([t] { return api::admin_get_policy(t); }), "/api/admin/policy/get",
       R"({"token":"tok"})"},
      {ignore([t] { return api::admin_list_models(t); }), "/api/admin/models/list",
       R"({"token":"tok"})"},
      {ignore([t] { return api::chat_list_conversations(t); }), "/api/chat/conversations/list",
       R"({"token":"tok"})"},
      {ignore([t] { return api::chat_create_conversation(t, "m/x"); }),
       "/api/chat/conversations/create", R"({"token":"tok","model":"m/x"})"},
      {ignore([t] { return api::chat_rename_conversation(t, "c1", "Title"); }),
       "/api/chat/conversations/rename", R"({"token":"tok","id":"c1","title":"Title"})"},
      {ignore([t] { return api::chat_set_conversation_visibility(t, "c1", "private"); }),
       "/api/chat/conversations/visibility", R"({"token":"tok","id":"c1","visibility":"private"})"},
      {ignore([t] { return api::chat_delete_conversation(t, "c1"); }),
       "/api/chat/conversations/delete", R"({"token":"tok","id":"c1"})"},
      {ignore([t] { return api::chat_cleanup_conversation(t, "c1"); }),
       "/api/chat/conversations/cleanup", R"({"token":"tok","id":"c1"})"},
      {ignore([t] { return api::chat_list_messages(t, "c1"); }), "/api/chat/conversations/messages",
       R"({"token":"tok","id":"c1"})"},
      {ignore([t] { return api::chat_list_runners(t); }), "/api/chat/runners/list",
       R"({"token":"tok"})"},
      {ignore([t] { return api::chat_create_runner(t, "box"); }), "/api/chat/runners/create",
       R"({"token":"tok","name":"box"})"},
      {ignore([t] { return api::chat_list_knowledge(t); }), "/api/chat/knowledge/list",
       R"({"token":"tok"})"},
  };
  // Resetting before each case keeps earlier cases' requests out of only_request.
  for (const auto& c : cases) {
    stand_in->reset();
    c.call();
    auto request = only_request();
    EXPECT_EQ(request.method, "POST") << c.path;
    EXPECT_EQ(request.target, c.path);
    EXPECT_EQ(request.body, c.body) << c.path;
    EXPECT_EQ(request.header("Content-Type"),
              c.body.empty() ? std::nullopt : std::optional<std::string>("application/json"))
        << c.path;
    EXPECT_EQ(request.header("X-Request-Client"), "trelm-chat") << c.path;
    for (const auto& [name, value] : request.headers) {
      EXPECT_EQ(value.find("tok"), std::string::npos) << c.path << ": the token is in " << name;
    }
  }
}

TEST_F(ServerFunctionsTest, AnEmptyTokenIsStillSentAsABody) {
  EXPECT_EQ(failure_of(api::admin_get_account("")),
            "error running server function: not signed in (details: None)");
  auto request = only_request();
  EXPECT_EQ(request.body, R"({"token":""})");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
}

TEST_F(ServerFunctionsTest, ArgumentTextsAreSentAsValidJson) {
  const std::string title = "say \"hi\" \\ back\nnow \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80 \t\x01";
  // The conversation is owned by the demo user, so the rename with that user's token succeeds.
  stand_in->state().update([&](fake_service::Data& data) {
    data.conversations.push_back({"c-escape", "usr_demo", "", "m", "idle", "org", true, "x"});
  });
  auto renamed = run(api::chat_rename_conversation(token, "c-escape", title));
  ASSERT_TRUE(renamed) << renamed.error().display_text();
  EXPECT_EQ(json::parse(only_request().body)["title"], title);
  EXPECT_EQ(stand_in->state().snapshot().conversation("c-escape", "usr_demo")->title, title);
}

TEST_F(ServerFunctionsTest, RecordsComeBackDecoded) {
  auto account = run(api::admin_get_account(token));
  ASSERT_TRUE(account) << account.error().display_text();
  EXPECT_EQ(account->email, "demo@trelm.test");
  EXPECT_EQ(account->org_name, "Trelm Demo");

  auto login = run(api::console_login("demo@trelm.test", "trelm-demo"));
  ASSERT_TRUE(login);
  EXPECT_TRUE(std::holds_alternative<api::LoginOutcome::Token>(login->value));
  auto second_factor =
      run(api::console_login(fake_service::demo_second_factor_email, "trelm-demo"));
  ASSERT_TRUE(second_factor);
  ASSERT_TRUE(std::holds_alternative<api::LoginOutcome::Mfa>(second_factor->value));
  auto recovered = run(api::console_login_recovery(
      std::get<api::LoginOutcome::Mfa>(second_factor->value).state_token, "TRELM-RECOVER-0001"));
  ASSERT_TRUE(recovered);
  EXPECT_EQ(recovered->codes_left, 1u);

  EXPECT_EQ(run(api::admin_list_orgs(token))->size(), 2u);
  EXPECT_FALSE(run(api::admin_get_billing(token))->blocked);
  EXPECT_EQ(run(api::admin_get_policy(token))->allowed_jurisdictions,
            std::vector<std::string>{"EU"});
  EXPECT_EQ(run(api::admin_list_models(token))->size(), 7u);
  EXPECT_EQ(run(api::chat_list_knowledge(token))->size(), 3u);
  EXPECT_EQ(run(api::chat_list_messages(token, "conv_demo_release"))->size(), 3u);
  auto created = run(api::chat_create_runner(token, "laptop"));
  ASSERT_TRUE(created);
  EXPECT_EQ(run(api::chat_list_runners(token))->front(), created->runner);
  EXPECT_EQ(*run(api::realtime_ws_url()), stand_in->server().websocket_origin());
  auto signup = run(api::console_signup("new@trelm.test", "long enough"));
  ASSERT_TRUE(signup);
  EXPECT_EQ(run(api::admin_get_account(*signup))->email, "new@trelm.test");
}

TEST_F(ServerFunctionsTest, RealtimeWsUrlIsPostedWithoutABody) {
  // With an empty gateway origin, the empty string still comes back as a success.
  stand_in->state().update([](fake_service::Data& data) { data.gateway_origin = ""; });
  auto origin = run(api::realtime_ws_url());
  ASSERT_TRUE(origin);
  EXPECT_EQ(*origin, "");
  auto request = only_request();
  EXPECT_EQ(request.body, "");
  EXPECT_EQ(request.header("Content-Type"), std::nullopt);
  // The Content-Length header may be absent or "0"; either way no body bytes are sent.
  EXPECT_EQ(request.header("Content-Length").value_or("0"), "0");
}

// Each case scripts one answer for rename, whose result is unit. 204 and an empty 200 succeed, and
// "{}" is refused as unit. Any non-2xx JSON error shows its message verbatim, surrounding spaces
// included, even for 300. A 400 whose data holds Args becomes an arguments error. A plain-text 502
// shows its status and text.
TEST_F(ServerFunctionsTest, AnswersAreDecodedByStatusAndBody) {
  struct Case {
    HttpResponse answer;
    std::string display; // "" for success
  };
  // All of these answers are labelled as JSON whatever their status, so only status and body vary.
  auto with_status = [](unsigned status, std::string body) {
    return HttpResponse::text(std::move(body), status, "application/json");
  };
  const std::string rename = "/api/chat/conversations/rename";
  const Case cases[] = {
      {with_status(204, ""), ""},
      {with_status(200, ""), ""},
      {with_status(200, "{}"), "error deserializing server function results: invalid type: map, "
                               "expected unit at line 1 column 0"},
      {with_status(300, R"({"message":"moved","code":300})"),
       "error running server function: moved (details: None)"},
      {with_status(401, R"({"message":"  expired  ","code":401,"data":null})"),
       "error running server function:   expired   (details: None)"},
      {with_status(400, R"({"message":"x","code":400,"data":{"Args":"bad id"}})"),
       "error deserializing server function arguments: bad id"},
      {HttpResponse::text("Bad gateway", 502),
       "error running server function: HTTP 502: Bad gateway (details: None)"},
      {with_status(200, "null x"),
       "error deserializing server function results: trailing characters at line 1 column 6"},
  };
  for (const auto& c : cases) {
    // A once-script answers just the next call to that path.
    stand_in->scripts().once(rename, c.answer);
    auto result = run(api::chat_rename_conversation(token, "conv_demo_welcome", "t"));
    EXPECT_EQ(result ? std::string() : result.error().display_text(), c.display)
        << c.answer.status << " " << c.answer.body;
  }

  // For a record result, an empty 204 body reads as null and fails against the struct.
  stand_in->scripts().once("/api/admin/account/get", with_status(204, ""));
  EXPECT_EQ(failure_of(api::admin_get_account(token)),
            "error deserializing server function results: invalid type: null, expected struct "
            "AccountView at line 1 column 4");
  // The repeated email is reported before the absent user_id is ever noticed.
  stand_in->scripts().once("/api/admin/account/get",
                           with_status(200, R"({"email":"a","email":"b","user_id":"u"})"));
  EXPECT_EQ(failure_of(api::admin_get_account(token)),
            "error deserializing server function results: duplicate field `email` at line 1 "
            "column 20");
  // Column 57 is the closing brace of the second element: the opening bracket, 34 characters of
  // the first object, a comma and 21 of the second.
  stand_in->scripts().once(
      "/api/chat/runners/list",
      with_status(200, R"([{"id":"a","name":"n","status":"s"},{"id":"b","name":"n"}])"));
  EXPECT_EQ(failure_of(api::chat_list_runners(token)),
            "error deserializing server function results: missing field `status` at line 1 "
            "column 57");
}

// The login answer's cookie goes to the process-wide jar, and the next call sends only its
// name=value, without Path or HttpOnly. The first request carried none, and after clear_cookies
// none is sent.
TEST_F(ServerFunctionsTest, CookiesSetByOneAnswerGoWithTheNextCallUntilCleared) {
  auto answer = HttpResponse::json(R"({"Token":"t"})");
  answer.headers.emplace_back("Set-Cookie", "trelm_affinity=node-3; Path=/; HttpOnly");
  stand_in->scripts().once("/api/console/login", answer);
  ASSERT_TRUE(run(api::console_login("demo@trelm.test", "x")));
  ASSERT_TRUE(run(api::admin_get_account(token)));
  auto requests = stand_in->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("Cookie"), std::nullopt);
  EXPECT_EQ(requests[1].header("Cookie"), "trelm_affinity=node-3");

  api::clear_cookies();
  ASSERT_TRUE(run(api::admin_get_account(token)));
  EXPECT_EQ(stand_in->requests().back().header("Cookie"), std::nullopt);
}

TEST_F(ServerFunctionsTest, NoAnswerIsARequestError) {
  auto cut = HttpResponse::json("");
  cut.cut_connection = true;
  stand_in->scripts().once("/api/admin/account/get", cut);
  std::string text = failure_of(api::admin_get_account(token));
  EXPECT_EQ(text.rfind("error reaching server to call server function: error sending request: ", 0),
            0u)
      << text;
  // Nothing comes after the prefix except a trailing space, which is checked here.
  EXPECT_EQ(text.back(), ' ');

  // A 1xx status is never a final answer: what follows it cannot be read.
  stand_in->scripts().once("/api/admin/account/get",
                           HttpResponse::json(R"({"message":"early","code":199})", 199));
  text = failure_of(api::admin_get_account(token));
  EXPECT_EQ(text.rfind("error reaching server to call server function: ", 0), 0u) << text;

  // The status arrives, then the connection ends before the body does.
  asio::io_context raw_context;
  // Port 0 lets the system pick a free loopback port. The thread accepts one connection and reads
  // up to the blank line ending the headers. It then promises 100 body bytes, sends 4, and closes
  // as its socket leaves scope. Errors go to `ignored` so the thread never throws.
  asio::ip::tcp::acceptor acceptor(raw_context, {asio::ip::make_address("127.0.0.1"), 0});
  std::thread raw_server([&] {
    asio::ip::tcp::socket socket(raw_context);
    acceptor.accept(socket);
    std::string request;
    boost::system::error_code ignored;
    asio::read_until(socket, asio::dynamic_buffer(request), "\r\n\r\n", ignored);
    asio::write(socket,
                asio::buffer(std::string("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\"")),
                ignored);
  });
  // A separate client points at the raw server, and api::call is used directly with a path and
  // body.
  api::ServiceClient short_answer("http://127.0.0.1:" +
                                  std::to_string(acceptor.local_endpoint().port()));
  auto cut_short = run(api::call<api::AccountView>(short_answer, "/api/admin/account/get", "{}"));
  // The join comes before the checks, so the server thread has finished whatever the result.
  raw_server.join();
  ASSERT_FALSE(cut_short);
  EXPECT_EQ(cut_short.error().text.rfind("request or response body error: ", 0), 0u)
      << cut_short.error().text;

  // Nothing listens on loopback port 1, so the connection is refused and reported as a Request
  // error.
  api::ServiceClient nowhere("http://127.0.0.1:1");
  auto refused = run(api::call<api::AccountView>(nowhere, "/api/admin/account/get", "{}"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, api::ServiceCallErrorKind::Request);
  EXPECT_EQ(refused.error().text.rfind("error sending request: ", 0), 0u) << refused.error().text;
}

// Each malformed body must end as an error. `large` holds 50u << 20 = 52,428,800 characters of an
// unterminated value, and the reported column equals the body's size, so the whole body is
// scanned. Depth inside an ignored key is skipped: 11 characters, 200 brackets and the closing
// brace put the missing email at column 212. The same counting gives 412 below.
TEST_F(ServerFunctionsTest, BadBodiesEndAsAFailedCallNeverACrash) {
  const std::string nested(100, '[');
  std::string large = R"({"email":")" + std::string(50u << 20, 'x') + R"(","user_id":)";
  const std::pair<std::string, std::string> cases[] = {
      {R"({"email":"a","user_id")",
       "error deserializing server function results: EOF while parsing an object at line 1 "
       "column 22"},
      {"{\"email\":\"\xFF\xFE\"}",
       "error deserializing server function results: invalid utf-8 sequence of 1 bytes from "
       "index 10"},
      {nested + std::string(100, ']'),
       // read as the array form, whose first value must be the e-mail text
       "error deserializing server function results: invalid type: sequence, expected a string "
       "at line 1 column 1"},
      {R"({"unknown":)" + nested + std::string(100, ']') + "}",
       "error deserializing server function results: missing field `email` at line 1 column 212"},
      {R"({"content":)" + std::string(200, '[') + std::string(200, ']') + "}",
       "error deserializing server function results: missing field `email` at line 1 column 412"},
      {large, "error deserializing server function results: EOF while parsing a value at line 1 "
              "column " +
                  std::to_string(large.size())},
  };
  for (const auto& [body, display] : cases) {
    stand_in->scripts().once("/api/admin/account/get", HttpResponse::json(body));
    EXPECT_EQ(failure_of(api::admin_get_account(token)), display) << body.substr(0, 40);
  }

  // Deep nesting where any value is read is refused, not followed into a stack overflow.
  stand_in->scripts().once(
      "/api/chat/conversations/messages",
      HttpResponse::json(R"([{"id":"1","role":"user","created_at":"x","content":)" +
                         std::string(200, '[') + std::string(200, ']') + "}]"));
  EXPECT_EQ(failure_of(api::chat_list_messages(token, "conv_demo_welcome")),
            "error deserializing server function results: recursion limit exceeded at line 1 "
            "column 178");
}

// Every delete answer is held for 10 seconds, and the terminal cancel at 100 ms must end
// everything well under 3 seconds. The handler must receive operation_aborted as an exception. The
// in-flight count is 1 at the moment of cancelling and later drains to 0.
TEST_F(ServerFunctionsTest, CancellingTheAwaitingTaskAbortsTheTransfer) {
  auto slow = HttpResponse::json("null");
  slow.delay = 10s;
  stand_in->scripts().always("/api/chat/conversations/delete", slow);

  asio::io_context context;
  asio::cancellation_signal cancel;
  std::exception_ptr failure;
  bool finished = false;
  // (A stub's Result has no default value, which co_spawn needs of a task's result: spawn a task
  // that awaits the stub.)
  asio::co_spawn(
      context,
      [&]() -> asio::awaitable<void> {
        (void)co_await api::chat_delete_conversation(token, "conv_demo_welcome");
      },
      asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr error) {
        failure = std::move(error);
        finished = true;
      }));
  // This is the shared client the stubs call through, whose in-flight count the test reads.
  const api::ServiceClient& client = *api::process_client();
  std::size_t in_flight_before = 0;
  asio::steady_timer timer(context, 100ms);
  // The timer runs on the same context, so the count is read and the signal emitted between the
  // call's own steps.
  timer.async_wait([&](auto) {
    in_flight_before = client.calls_in_flight();
    cancel.emit(asio::cancellation_type::terminal);
  });
  auto started = std::chrono::steady_clock::now();
  context.run();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  ASSERT_TRUE(finished);
  EXPECT_EQ(in_flight_before, 1u); // held by the answer's delay
  EXPECT_TRUE(test_support::eventually([&] { return client.calls_in_flight() == 0; }));
  ASSERT_TRUE(failure) << "a cancelled call does not return";
  try {
    std::rethrow_exception(failure);
  } catch (const boost::system::system_error& error) {
    EXPECT_EQ(error.code(), asio::error::operation_aborted);
  } catch (...) {
    ADD_FAILURE() << "a cancelled call ends with operation_aborted";
  }

  // The usual form: a call that loses a race is cancelled by the race.
  using namespace asio::experimental::awaitable_operators;
  // Because the delete answer is always delayed, the deadline wins: index 1. The || operator then
  // cancels the losing call before run returns.
  auto raced = run([&]() -> asio::awaitable<std::size_t> {
    asio::steady_timer deadline(co_await asio::this_coro::executor, 100ms);
    auto call = [&]() -> asio::awaitable<void> {
      (void)co_await api::chat_delete_conversation(token, "conv_demo_welcome");
    };
    auto winner = co_await (call() || deadline.async_wait(asio::use_awaitable));
    co_return winner.index();
  }());
  EXPECT_EQ(raced, 1u);
}

// In each round, poll runs the new coroutine to its first wait. Destroying the context then
// destroys the suspended coroutine without resuming it. The transfers drain afterwards, and a
// plain call once scripts are cleared shows the client still works.
TEST_F(ServerFunctionsTest, AContextDestroyedDuringACallTakesTheCallWithIt) {
  auto slow = HttpResponse::json("null");
  slow.delay = 500ms;
  stand_in->scripts().always("/api/chat/conversations/cleanup", slow);
  const api::ServiceClient& client = *api::process_client();
  for (int i = 0; i < 3; ++i) {
    auto context = std::make_unique<asio::io_context>();
    bool resumed = false;
    asio::co_spawn(
        *context,
        [&]() -> asio::awaitable<void> {
          (void)co_await api::chat_cleanup_conversation(token, "conv_demo_welcome");
          resumed = true;
        },
        asio::detached);
    // Up to the call's first wait: the transfer has started and is held by the answer's delay.
    const auto before = client.calls_in_flight();
    context->poll();
    ASSERT_EQ(client.calls_in_flight(), before + 1);
    context.reset();
    EXPECT_FALSE(resumed);
  }
  // The transfers end with nobody waiting for them.
  EXPECT_TRUE(test_support::eventually([&] { return client.calls_in_flight() == 0; }));
  stand_in->scripts().clear();
  EXPECT_TRUE(run(api::chat_cleanup_conversation(token, "conv_demo_welcome")));
}

TEST_F(ServerFunctionsTest, CallsRunConcurrentlyAndCompleteOnTheAwaitingExecutor) {
  auto slow = HttpResponse::json("null");
  slow.delay = 300ms;
  stand_in->scripts().always("/api/chat/conversations/visibility", slow);

  asio::io_context context;
  // loop_thread is set inside the thread before run, and spawned coroutines start only under run,
  // so each comparison sees the set id.
  std::thread::id loop_thread;
  int succeeded = 0;
  int on_loop_thread = 0;
  for (int i = 0; i < 12; ++i) {
    asio::co_spawn(
        context,
        [&]() -> asio::awaitable<void> {
          auto result =
              co_await api::chat_set_conversation_visibility(token, "conv_demo_welcome", "org");
          succeeded += result ? 1 : 0;
          on_loop_thread += std::this_thread::get_id() == loop_thread ? 1 : 0;
        },
        asio::detached);
  }
  auto started = std::chrono::steady_clock::now();
  std::thread loop([&] {
    loop_thread = std::this_thread::get_id();
    context.run();
  });
  loop.join();
  // All twelve succeed and each resumes on the loop thread. Finishing under 12 × 300 ms = 3.6 s
  // shows the delayed calls overlap rather than run one after another.
  EXPECT_EQ(succeeded, 12);
  EXPECT_EQ(on_loop_thread, 12);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 12 * 300ms);
}

} // namespace
