#include "base/uuid.hpp"
#include "fake_service/demo_data.hpp"
#include "fake_service/stand_in.hpp"
#include "fake_service/state.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <test_support/waits.hpp>

namespace {

namespace asio = boost::asio;
using nlohmann::json;

struct Answer {
  unsigned status = 0;
  std::string body;
  // json::parse throws on a body that is not JSON, so only call this on answers expected to be
  // JSON.
  json value() const { return json::parse(body); }
};

// A plain HTTP/1.1 POST that reads the answer until the server closes the connection.
Answer request(std::uint16_t port, const std::string& path, const std::string& body,
               const std::string& method = "POST") {
  asio::io_context context;
  asio::ip::tcp::socket socket(context);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  // "Connection: close" makes the server end the stream after one response, which is what lets the
  // read below stop.
  std::string text =
      method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
      "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n" + body;
  asio::write(socket, asio::buffer(text));
  std::string received;
  boost::system::error_code ignored;
  // Reading into a dynamic buffer continues until an error occurs; the end-of-stream error at
  // close is expected, so it is collected and not thrown.
  asio::read(socket, asio::dynamic_buffer(received), ignored);
  Answer answer;
  // The three status digits follow "HTTP/1.1 ", so "HTTP/1.1 404 Not Found" gives substr(9, 3) =
  // "404", which becomes 404.
  answer.status = static_cast<unsigned>(std::stoul(received.substr(9, 3)));
  // The body starts after the first blank line; the +4 skips the "\r\n\r\n" itself.
  answer.body = received.substr(received.find("\r\n\r\n") + 4);
  return answer;
}

// A stand-in with its test control route, as the e2e tests start it.
class ControlledStandIn {
public:
  bool start() { return stand_in_.start(); }
  std::uint16_t port() { return stand_in_.server().port(); }
  Answer control(const json& command) {
    return request(port(), "/_stand-in/control", command.dump());
  }
  Answer call(const std::string& path, const json& arguments) {
    return request(port(), path, arguments.dump());
  }

private:
  fake_service::StandIn stand_in_{fake_service::StandInOptions{.demo = true, .test_control = true}};
};

class StandInTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(stand_in.start()); }

  Answer post(const std::string& path, const json& arguments) {
    return request(stand_in.server().port(), path, arguments.dump());
  }

  std::string sign_in(const std::string& email) {
    // A successful login returns the token under "Token", while the recovery route returns it
    // under "token".
    auto answer = post("/api/console/login", {{"email", email}, {"password", "trelm-demo"}});
    EXPECT_EQ(answer.status, 200u) << answer.body;
    return answer.value()["Token"].get<std::string>();
  }

  fake_service::StandIn stand_in{fake_service::StandInOptions{.demo = true}};
};

TEST_F(StandInTest, TheDemoAccountSignsInAndSeesALivedInOrganisation) {
  std::string token = sign_in(fake_service::demo_email);
  json with_token = {{"token", token}};

  auto account = post("/api/admin/account/get", with_token).value();
  EXPECT_EQ(account["email"], "demo@trelm.test");
  EXPECT_EQ(account["org_name"], "Trelm Demo");
  EXPECT_EQ(account["two_factor"]["has_passkey"], false);

  EXPECT_EQ(post("/api/admin/orgs/list", with_token).value().size(), 2u);
  EXPECT_EQ(post("/api/admin/billing/get", with_token).value()["blocked"], false);
  EXPECT_EQ(post("/api/admin/policy/get", with_token).value()["allowed_jurisdictions"],
            json::array({"EU"}));
  auto models = post("/api/admin/models/list", with_token).value();
  std::vector<std::string> ids;
  for (const auto& model : models) {
    ids.push_back(model["provider"].get<std::string>() + "/" + model["model"].get<std::string>());
  }
  for (const char* known :
       {"openai/gpt-5.1", "scaleway/mistral-small-latest", "mistral/mistral-medium-latest",
        "mistral/mistral-large-latest", "mistral/mistral-small-latest"}) {
    EXPECT_NE(std::find(ids.begin(), ids.end(), known), ids.end()) << known;
  }
  EXPECT_EQ(post("/api/chat/knowledge/list", with_token).value().size(), 3u);

  // There are four demo conversations, and each one's updated_at is no later than the previous
  // one's. Comparing the timestamp strings gives date order because they are written year first.
  auto conversations = post("/api/chat/conversations/list", with_token).value();
  ASSERT_EQ(conversations.size(), 4u);
  for (std::size_t i = 1; i < conversations.size(); ++i) {
    EXPECT_GE(conversations[i - 1]["updated_at"], conversations[i]["updated_at"]);
  }
  auto messages =
      post("/api/chat/conversations/messages", {{"token", token}, {"id", "conv_demo_release"}})
          .value();
  ASSERT_EQ(messages.size(), 3u);
  // The release conversation's three messages cover the three content shapes: array, object and
  // string.
  EXPECT_TRUE(messages[0]["content"].is_array());
  EXPECT_TRUE(messages[1]["content"].is_object());
  EXPECT_TRUE(messages[2]["content"].is_string());
}

TEST_F(StandInTest, AnAccountWithASecondFactorSignsInWithARecoveryCode) {
  auto login = post("/api/console/login",
                    {{"email", fake_service::demo_second_factor_email}, {"password", "trelm-demo"}})
                   .value();
  // An account with a second factor gets an "Mfa" object holding a state token instead of a
  // session token.
  ASSERT_TRUE(login.contains("Mfa"));
  std::string state_token = login["Mfa"]["state_token"];
  EXPECT_TRUE(login["Mfa"]["options"]["challenge"].is_string()); // the request options themselves

  auto wrong = post("/api/console/login/recovery", {{"state_token", state_token}, {"code", "x"}});
  EXPECT_EQ(wrong.status, 401u);
  auto right = post("/api/console/login/recovery",
                    {{"state_token", state_token}, {"code", "TRELM-RECOVER-0001"}});
  ASSERT_EQ(right.status, 200u) << right.body;
  EXPECT_EQ(right.value()["codes_left"], 1);
  auto token = right.value()["token"].get<std::string>();
  EXPECT_EQ(post("/api/admin/account/get", {{"token", token}}).value()["email"],
            fake_service::demo_second_factor_email);
  // The state token is spent.
  EXPECT_EQ(post("/api/console/login/recovery",
                 {{"state_token", state_token}, {"code", "TRELM-RECOVER-0002"}})
                .status,
            401u);
}

TEST_F(StandInTest, FailuresAnswerTheServicesErrorBody) {
  // Every failure body is {"message", "code"}, with code equal to the HTTP status.
  struct Case {
    std::string path;
    json arguments;
    unsigned status;
    std::string message;
  };
  std::string token = sign_in(fake_service::demo_email);
  const Case cases[] = {
      {"/api/admin/account/get", {{"token", "nope"}}, 401, "not signed in"},
      {"/api/console/login",
       {{"email", "demo@trelm.test"}, {"password", "wrong"}},
       401,
       "invalid e-mail or password"},
      {"/api/console/signup",
       {{"email", "demo@trelm.test"}, {"password", "long enough"}},
       409,
       "an account with this e-mail address already exists"},
      {"/api/chat/conversations/rename",
       {{"token", token}, {"id", "nope"}, {"title", "t"}},
       404,
       "conversation not found"},
  };
  for (const auto& c : cases) {
    auto answer = post(c.path, c.arguments);
    EXPECT_EQ(answer.status, c.status) << c.path;
    EXPECT_EQ(answer.value(), (json{{"message", c.message}, {"code", c.status}})) << c.path;
  }

  // A numeric id cannot be read as the expected arguments, which gives a 400 whose data.Args
  // describes the problem.
  auto unreadable = post("/api/chat/conversations/rename", {{"token", token}, {"id", 5}});
  EXPECT_EQ(unreadable.status, 400u);
  EXPECT_TRUE(unreadable.value()["data"]["Args"].is_string());
  // Function routes answer a GET with 405.
  EXPECT_EQ(request(stand_in.server().port(), "/api/admin/account/get", "", "GET").status, 405u);
}

TEST_F(StandInTest, ConversationsAreCreatedChangedClearedAndDeleted) {
  std::string token = sign_in(fake_service::demo_email);
  auto created = post("/api/chat/conversations/create",
                      {{"token", token}, {"model", "mistral/mistral-small-latest"}})
                     .value();
  std::string id = created["id"];
  EXPECT_EQ(created["title"], "");
  EXPECT_EQ(created["writable"], true);

  // A successful rename answers with the JSON body null.
  EXPECT_EQ(
      post("/api/chat/conversations/rename", {{"token", token}, {"id", id}, {"title", "Plan"}})
          .body,
      "null");
  post("/api/chat/conversations/visibility",
       {{"token", token}, {"id", id}, {"visibility", "private"}});
  json changed;
  for (const auto& conversation :
       post("/api/chat/conversations/list", {{"token", token}}).value()) {
    if (conversation["id"] == id) {
      changed = conversation;
    }
  }
  EXPECT_EQ(changed["title"], "Plan");
  EXPECT_EQ(changed["visibility"], "private");

  // Cleanup keeps the messages but empties their content, as the welcome conversation's first
  // message shows.
  post("/api/chat/conversations/cleanup", {{"token", token}, {"id", "conv_demo_welcome"}});
  auto cleared =
      post("/api/chat/conversations/messages", {{"token", token}, {"id", "conv_demo_welcome"}})
          .value();
  EXPECT_EQ(cleared[0]["content"], "");

  post("/api/chat/conversations/delete", {{"token", token}, {"id", id}});
  // After delete, reading the conversation's messages gives 404.
  EXPECT_EQ(post("/api/chat/conversations/messages", {{"token", token}, {"id", id}}).status, 404u);
}

TEST_F(StandInTest, ARegisteredRunnerIsHandedToTheControlSide) {
  std::vector<fake_service::CreatedRunner> seen;
  stand_in.state().on_runner_created(
      [&](const fake_service::CreatedRunner& runner) { seen.push_back(runner); });
  std::string token = sign_in(fake_service::demo_email);
  auto created =
      post("/api/chat/runners/create", {{"token", token}, {"name", "build box"}}).value();
  // The callback has already run by the time the create call answers.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].runner_id, created["runner"]["id"]);
  // The runner's control messages read the runner id as a UUID.
  EXPECT_TRUE(base::Uuid::parse(seen[0].runner_id).has_value()) << seen[0].runner_id;
  EXPECT_EQ(seen[0].install_token, created["install_token"]);
  EXPECT_EQ(seen[0].owner_user_id, "usr_demo");
  EXPECT_EQ(created["runner"]["online"], false);

  auto runner = stand_in.state().runner_by_install_token(seen[0].install_token);
  ASSERT_TRUE(runner);
  // Setting the flag directly on State stands for what the control side does; the list then
  // reports the runner as online and active, with its platform.
  EXPECT_TRUE(stand_in.state().set_runner_online(runner->id, true, "linux", "0.1.0"));
  auto listed = post("/api/chat/runners/list", {{"token", token}}).value();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["online"], true);
  EXPECT_EQ(listed[0]["status"], "active");
  EXPECT_EQ(listed[0]["platform"], "linux");
}

TEST_F(StandInTest, ScriptedAnswersComeFirstAndEveryRequestIsRecorded) {
  auto& scripts = stand_in.scripts();
  // The once answer is used first, then the always answer takes over; both take precedence over
  // the built-in route.
  scripts.once("/api/realtime/ws-url", fake_service::HttpResponse::text("first", 502));
  scripts.always("/api/realtime/ws-url", fake_service::HttpResponse::json("\"wss://x\""));
  EXPECT_EQ(post("/api/realtime/ws-url", nullptr).body, "first");
  EXPECT_EQ(post("/api/realtime/ws-url", nullptr).body, "\"wss://x\"");
  EXPECT_EQ(post("/api/realtime/ws-url", nullptr).body, "\"wss://x\"");
  // Scripted answers are recorded like any other request.
  EXPECT_EQ(stand_in.requests().size(), 3u);

  stand_in.reset();
  EXPECT_TRUE(stand_in.requests().empty());
  // reset clears both the record and the scripts, so the built-in route answers with the server's
  // websocket origin.
  EXPECT_EQ(post("/api/realtime/ws-url", nullptr).value(), stand_in.server().websocket_origin());
}

TEST_F(StandInTest, ReadOnlyConversationsRefuseChangesAndVisibilityTakesKnownValues) {
  std::string token = sign_in(fake_service::demo_email);
  // The demo's older conversation is read-only for the member.
  const std::string read_only = "conv_demo_older";
  const std::pair<std::string, json> changes[] = {
      {"/api/chat/conversations/rename", {{"title", "x"}}},
      {"/api/chat/conversations/visibility", {{"visibility", "private"}}},
      {"/api/chat/conversations/cleanup", json::object()},
      {"/api/chat/conversations/delete", json::object()},
  };
  // update merges each route's extra arguments into the token and id; every change is refused with
  // 403, yet reading still works.
  for (const auto& [path, extra] : changes) {
    json arguments = {{"token", token}, {"id", read_only}};
    arguments.update(extra);
    auto answer = post(path, arguments);
    EXPECT_EQ(answer.status, 403u) << path;
    EXPECT_EQ(answer.value()["message"], "this conversation is read-only") << path;
  }
  EXPECT_EQ(post("/api/chat/conversations/messages", {{"token", token}, {"id", read_only}}).status,
            200u);

  // Visibility is case-sensitive, and only "private" and "org" are accepted.
  for (const char* value : {"public", "Private", ""}) {
    auto answer = post("/api/chat/conversations/visibility",
                       {{"token", token}, {"id", "conv_demo_welcome"}, {"visibility", value}});
    EXPECT_EQ(answer.status, 400u) << value;
  }
  for (const char* value : {"private", "org"}) {
    EXPECT_EQ(post("/api/chat/conversations/visibility",
                   {{"token", token}, {"id", "conv_demo_welcome"}, {"visibility", value}})
                  .status,
              200u)
        << value;
  }
}

// Demo timestamps are relative to today. timestamp_on_day(n) gives a time n days back, its first
// ten characters are the date, and a second argument sets the hour.
TEST_F(StandInTest, DemoConversationsFallOnTodayYesterdayAndAnOlderDay) {
  std::string token = sign_in(fake_service::demo_email);
  auto list = post("/api/chat/conversations/list", {{"token", token}}).value();
  std::vector<std::string> days;
  for (const auto& conversation : list) {
    days.push_back(conversation["updated_at"].get<std::string>().substr(0, 10));
  }
  const std::string today = fake_service::timestamp_on_day(0).substr(0, 10);
  const std::string yesterday = fake_service::timestamp_on_day(1).substr(0, 10);
  ASSERT_EQ(days.size(), 4u);
  EXPECT_EQ(days[0], today);
  EXPECT_EQ(days[1], today);
  EXPECT_EQ(days[2], yesterday);
  EXPECT_LT(days[3], yesterday);
  EXPECT_EQ(fake_service::timestamp_on_day(0, 12).substr(10, 9), "T12:00:00");
}

TEST_F(StandInTest, TheControlRouteScriptsFailuresBillingConversationsRecordsAndAccounts) {
  ControlledStandIn controlled;
  ASSERT_TRUE(controlled.start());
  auto login = controlled.call("/api/console/login",
                               {{"email", "demo@trelm.test"}, {"password", "trelm-demo"}});
  const std::string token = login.value()["Token"];

  EXPECT_EQ(controlled
                .control({{"op", "fail"},
                          {"path", "/api/chat/knowledge/list"},
                          {"status", 503},
                          {"message", "down"},
                          {"times", 1}})
                .status,
            200u);
  // The failure was scripted for one time, so the next call answers normally.
  auto failed = controlled.call("/api/chat/knowledge/list", {{"token", token}});
  EXPECT_EQ(failed.status, 503u);
  EXPECT_EQ(failed.value()["message"], "down");
  EXPECT_EQ(controlled.call("/api/chat/knowledge/list", {{"token", token}}).status, 200u);

  controlled.control({{"op", "billing"}, {"email", "demo@trelm.test"}, {"blocked", true}});
  EXPECT_EQ(controlled.call("/api/admin/billing/get", {{"token", token}}).value()["blocked"], true);

  controlled.control({{"op", "conversations"}, {"email", "demo@trelm.test"}, {"count", 250}});
  // 250 added conversations plus the 4 demo ones give 254.
  EXPECT_EQ(controlled.call("/api/chat/conversations/list", {{"token", token}}).value().size(),
            254u);

  json document = {{"id", "doc_x"}, {"name", "x.pdf"}, {"bytes", 1}, {"status", "ready"}};
  EXPECT_EQ(controlled
                .control({{"op", "append"},
                          {"email", "demo@trelm.test"},
                          {"list", "knowledge"},
                          {"records", json::array({document})}})
                .status,
            200u);
  auto knowledge = controlled.call("/api/chat/knowledge/list", {{"token", token}}).value();
  // The appended record comes after the three demo documents, at index 3.
  ASSERT_EQ(knowledge.size(), 4u);
  EXPECT_EQ(knowledge[3]["name"], "x.pdf");
  // The runners list cannot be appended to, so the route answers 404.
  EXPECT_EQ(controlled
                .control({{"op", "append"},
                          {"email", "demo@trelm.test"},
                          {"list", "runners"},
                          {"records", json::array()}})
                .status,
            404u);

  EXPECT_EQ(controlled
                .control({{"op", "account"},
                          {"email", "demo@trelm.test"},
                          {"org_name", "A much longer name"},
                          {"new_email", "someone.else@trelm.test"}})
                .status,
            200u);
  auto account = controlled.call("/api/admin/account/get", {{"token", token}}).value();
  EXPECT_EQ(account["org_name"], "A much longer name");
  EXPECT_EQ(account["email"], "someone.else@trelm.test");
  // After the e-mail change the old address no longer finds the account.
  EXPECT_EQ(controlled.control({{"op", "account"}, {"email", "demo@trelm.test"}, {"org_name", "x"}})
                .status,
            404u); // known by its new address only

  // An unknown op gives 400 and an unknown e-mail gives 404.
  EXPECT_EQ(controlled.control({{"op", "nope"}}).status, 400u);
  EXPECT_EQ(controlled.control({{"op", "billing"}, {"email", "x@y"}, {"blocked", true}}).status,
            404u);
  // The ordinary stand-in has no such route.
  EXPECT_EQ(request(stand_in.server().port(), "/_stand-in/control", R"({"op":"clear"})").status,
            404u);
}

// The control route's holds: a held server function's answer waits until the test releases it,
// while every other path answers; "held" counts it once it is there; "clear" lets it go too.
TEST_F(StandInTest, TheControlRouteHoldsAServerFunctionsAnswersUntilReleased) {
  ControlledStandIn controlled;
  ASSERT_TRUE(controlled.start());
  const std::string token =
      controlled
          .call("/api/console/login", {{"email", "demo@trelm.test"}, {"password", "trelm-demo"}})
          .value()["Token"];
  const std::string knowledge = "/api/chat/knowledge/list";
  const json held_knowledge = {{"op", "held"}, {"path", knowledge}};
  // "held" reports how many requests on the path are waiting for release.
  auto held = [&] { return controlled.control(held_knowledge).value()["held"].get<int>(); };

  EXPECT_EQ(controlled.control({{"op", "hold"}, {"path", knowledge}}).body, R"({"ok":true})");
  EXPECT_EQ(held(), 0);
  // Each held request blocks its call, so the calls run on async threads.
  auto first = std::async(std::launch::async, [&] {
    return controlled.call(knowledge, {{"token", token}});
  });
  auto second = std::async(std::launch::async, [&] {
    return controlled.call(knowledge, {{"token", token}});
  });
  ASSERT_TRUE(test_support::eventually([&] { return held() == 2; }));
  // Held, not lost: the server goes on answering every other path meanwhile.
  EXPECT_EQ(controlled.call("/api/admin/billing/get", {{"token", token}}).status, 200u);
  // A zero wait shows the first call is still pending.
  EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_EQ(controlled.control({{"op", "release"}, {"path", knowledge}}).body,
            R"({"ok":true,"released":2})");
  EXPECT_EQ(first.get().value().size(), 3u); // the real answer
  EXPECT_EQ(second.get().value().size(), 3u);
  // The hold has ended: the path answers at once, and there is nothing more to release.
  EXPECT_EQ(controlled.call(knowledge, {{"token", token}}).status, 200u);
  EXPECT_EQ(held(), 0);
  EXPECT_EQ(controlled.control({{"op", "release"}, {"path", knowledge}}).status, 404u);

  // A scripted failure is held as well, and "clear" lets held answers go.
  controlled.control({{"op", "fail"}, {"path", knowledge}, {"status", 503}, {"times", 1}});
  controlled.control({{"op", "hold"}, {"path", knowledge}});
  // The held answer here is the scripted 503 failure; "clear" releases it and removes the hold, so
  // a later release finds nothing and answers 404.
  auto failing = std::async(std::launch::async, [&] {
    return controlled.call(knowledge, {{"token", token}});
  });
  ASSERT_TRUE(test_support::eventually([&] { return held() == 1; }));
  controlled.control({{"op", "clear"}});
  EXPECT_EQ(failing.get().status, 503u);
  EXPECT_EQ(controlled.control({{"op", "release"}, {"path", knowledge}}).status, 404u);

  // A hold names a path or an event, not both and not neither.
  EXPECT_EQ(controlled.control({{"op", "hold"}}).status, 400u);
  EXPECT_EQ(controlled.control({{"op", "hold"}, {"path", knowledge}, {"event", "done"}}).status,
            400u);
}

// The control route counts the requests whose path matches a pattern, whatever they were answered.
TEST_F(StandInTest, TheControlRouteCountsRequestsByPattern) {
  ControlledStandIn controlled;
  ASSERT_TRUE(controlled.start());
  const auto port = controlled.port();
  auto count = [&](const std::string& pattern) {
    return controlled.control({{"op", "requests"}, {"path", pattern}}).value()["count"].get<int>();
  };
  EXPECT_EQ(count("/chat/conversations/*/ws"), 0);
  // A refused request is still counted.
  request(port, "/chat/conversations/conv_x/ws", "", "GET"); // not an upgrade: refused
  request(port, "/api/chat/knowledge/list", "{}");
  EXPECT_EQ(count("/chat/conversations/*/ws"), 1);
  EXPECT_EQ(count("/api/chat/knowledge/list"), 1);
  EXPECT_EQ(count("/api/*/knowledge/list"), 1);
  EXPECT_EQ(count("/api/chat/*"), 0);
}

} // namespace
