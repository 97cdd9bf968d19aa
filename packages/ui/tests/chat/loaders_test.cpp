// The chat data loaders against the stand-in: what each sends, that answers come back as the
// service gave them (order, empty lists, a bad element failing the whole list), that runs are
// independent, and that a resource runs its loader again with a new token.

#include "account_test_support.hpp"
#include "framework/framework.hpp"
#include "ui/chat/loaders.hpp"

#include <fake_service/demo_data.hpp>
#include <fake_service/server_functions.hpp>
#include <functional>
#include <gtest/gtest.h>

namespace ui::chat {
namespace {

using namespace account_test;
using fake_service::HttpResponse;
using framework::Node;
using framework::headless::TestApp;
namespace html = framework::html;

// Holds what a loader's call ends with: its value, or the api::ServiceCallError it failed with.
template <class T> using Outcome = base::Result<T, api::ServiceCallError>;

// Awaits the call and stores its outcome through out. out must stay alive until the coroutine
// finishes, which is why every caller waits for it to be filled before leaving its scope.
template <class T>
boost::asio::awaitable<void> keep(api::Call<T> call, std::optional<Outcome<T>>* out) {
  out->emplace(co_await std::move(call));
}

// Runs one loader as a task of the app and waits for its outcome.
template <class T> Outcome<T> run_loader(TestApp& app, api::Call<T> call) {
  std::optional<Outcome<T>> out;
  // The call is moved into keep and spawned inside app.act, so it runs as a task of the same app
  // that run_until is given.
  app.act([&] { framework::spawn(keep(std::move(call), &out)); });
  EXPECT_TRUE(run_until(app, [&] { return out.has_value(); }));
  // If the outcome never arrived, a request error built from "none" is returned, so the caller's
  // assertions fail instead of reading an empty optional.
  return out ? std::move(*out) : Outcome<T>(base::Err{api::ServiceCallError::request("none")});
}

// JSON for one conversation with the given id and fixed other fields. For example,
// conversation("b") gives {"id":"b","title":"T",...}, and the scripted lists join several of these
// inside brackets.
std::string conversation(const std::string& id) {
  return R"({"id":")" + id +
         R"(","title":"T","model":"m/x","status":"idle","visibility":"org","updated_at":"2025-01-01"})";
}

// SetUp calls reset() before each test, so api_requests() holds only what the test itself sends.
// app has an empty root and only hosts the signals and runs the loaders.
class Loaders : public ::testing::Test {
protected:
  void SetUp() override { reset(); }
  TestApp app{Node()};
};

// Each case runs one loader on a fresh session and expects exactly one recorded request: the
// route, a space, then the JSON body. Arguments go out unchanged: the spaces around "
// mistral/large " and " Plan " stay, an empty model is sent as "", and "c/1" keeps its slash.
TEST_F(Loaders, EachSendsItsTokenAndArgumentsToItsRoute) {
  struct Case {
    std::optional<std::string> token;
    std::function<void(Session)> run;
    std::string expected;
  };
  // The outcome is cast away, because this test checks only the request that was sent.
  auto run = [this](auto call) { static_cast<void>(run_loader(app, std::move(call))); };
  const Case cases[] = {
      {"tok-1", [&](Session s) { run(fetch_conversations(s)); },
       R"(/api/chat/conversations/list {"token":"tok-1"})"},
      {"tok-1", [&](Session s) { run(fetch_models(s)); },
       R"(/api/admin/models/list {"token":"tok-1"})"},
      {"tok-1", [&](Session s) { run(fetch_policy(s)); },
       R"(/api/admin/policy/get {"token":"tok-1"})"},
      {"tok-1", [&](Session s) { run(fetch_knowledge(s)); },
       R"(/api/chat/knowledge/list {"token":"tok-1"})"},
      {"tok-1", [&](Session s) { run(create_conversation(s, " mistral/large ")); },
       R"(/api/chat/conversations/create {"token":"tok-1","model":" mistral/large "})"},
      {"tok-1", [&](Session s) { run(create_conversation(s, "")); },
       R"(/api/chat/conversations/create {"token":"tok-1","model":""})"},
      {"tok-1", [&](Session s) { run(fetch_messages(s, "c/1")); },
       R"(/api/chat/conversations/messages {"token":"tok-1","id":"c/1"})"},
      {"tok-1", [&](Session s) { run(rename_conversation(s, "c1", " Plan ")); },
       R"(/api/chat/conversations/rename {"token":"tok-1","id":"c1","title":" Plan "})"},
      {"tok-1", [&](Session s) { run(set_conversation_visibility(s, "c1", "private")); },
       R"(/api/chat/conversations/visibility {"token":"tok-1","id":"c1","visibility":"private"})"},
      {"tok-1", [&](Session s) { run(cleanup_conversation(s, "c1")); },
       R"(/api/chat/conversations/cleanup {"token":"tok-1","id":"c1"})"},
      {"tok-1", [&](Session s) { run(remove_conversation(s, "c1")); },
       R"(/api/chat/conversations/delete {"token":"tok-1","id":"c1"})"},
      {"tok-1", [&](Session s) { run(fetch_runners(s)); },
       R"(/api/chat/runners/list {"token":"tok-1"})"},
      {"tok-1", [&](Session s) { run(create_runner(s, "laptop")); },
       R"(/api/chat/runners/create {"token":"tok-1","name":"laptop"})"},
      // Signed out: the request still goes, with the empty text.
      {std::nullopt, [&](Session s) { run(fetch_conversations(s)); },
       R"(/api/chat/conversations/list {"token":""})"},
      {std::nullopt, [&](Session s) { run(create_conversation(s, "m")); },
       R"(/api/chat/conversations/create {"token":"","model":"m"})"},
  };
  for (const Case& c : cases) {
    // Without this reset the second case would see two recorded requests and the equality would
    // fail.
    reset();
    // A new signal per case holds that case's token; with std::nullopt the body carries
    // "token":"", as the last two cases expect.
    const Session session{app.signal(c.token)};
    c.run(session);
    EXPECT_EQ(api_requests(), std::vector<std::string>{c.expected});
  }
}

TEST_F(Loaders, AnswersComeBackAsTheServiceSentThem) {
  const Session session{
      app.signal<std::optional<std::string>>(session_of(fake_service::demo_email))};
  // scripts.once answers a single request to that route, and later requests get the fake service's
  // own answers. That is why the broken list is scripted a second time, while policy and create
  // are left to the service.
  auto& scripts = stand_in().scripts();
  // Sent in the order b, a; the loader must keep that order rather than sort it.
  scripts.once("/api/chat/conversations/list",
               HttpResponse::json("[" + conversation("b") + "," + conversation("a") + "]"));
  scripts.once("/api/admin/models/list", HttpResponse::json("[]"));
  scripts.once("/api/chat/knowledge/list", HttpResponse::json("[]"));

  const auto conversations = run_loader(app, fetch_conversations(session));
  ASSERT_TRUE(conversations);
  ASSERT_EQ(conversations->size(), 2u);
  EXPECT_EQ((*conversations)[0].id, "b");
  EXPECT_EQ((*conversations)[1].id, "a");

  const auto models = run_loader(app, fetch_models(session));
  ASSERT_TRUE(models);
  EXPECT_TRUE(models->empty());
  const auto knowledge = run_loader(app, fetch_knowledge(session));
  ASSERT_TRUE(knowledge);
  EXPECT_TRUE(knowledge->empty());

  // One element without its id fails the whole list.
  scripts.once("/api/chat/conversations/list",
               HttpResponse::json("[" + conversation("ok") + R"(,{"title":"no id"}])"));
  const auto broken = run_loader(app, fetch_conversations(session));
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, api::ServiceCallErrorKind::Deserialization);

  // The stand-in's own answers: the policy and a conversation made with the given model.
  EXPECT_TRUE(run_loader(app, fetch_policy(session)));
  const auto created = run_loader(app, create_conversation(session, "mistral/mistral-large"));
  ASSERT_TRUE(created) << created.error().display_text();
  // The created conversation carries the model that was passed to create_conversation.
  EXPECT_EQ(created->model, "mistral/mistral-large");
}

// One scripted 503 and two calls spawned in the same act. Both requests go out and exactly one
// gets the failure, so neither call shares or waits on the other's result.
TEST_F(Loaders, RunsStartedTogetherAreIndependent) {
  const Session session{
      app.signal<std::optional<std::string>>(session_of(fake_service::demo_email))};
  stand_in().scripts().once("/api/admin/models/list",
                            fake_service::error_answer(503, "models are resting"));
  std::optional<Outcome<std::vector<api::ModelView>>> first;
  std::optional<Outcome<std::vector<api::ModelView>>> second;
  app.act([&] {
    framework::spawn(keep(fetch_models(session), &first));
    framework::spawn(keep(fetch_models(session), &second));
  });
  ASSERT_TRUE(run_until(app, [&] { return first && second; }));
  EXPECT_EQ(api_requests().size(), 2u);
  EXPECT_NE(first->ok(), second->ok()); // one got the scripted failure, the other the list
}

// Shows how many conversations the resource holds, as the chat page's list does.
struct ConversationCount {
  Session session;
  bool operator==(const ConversationCount&) const = default;
  Node render() const {
    // The resource is keyed on session; the last test expects its loader to run again when the
    // token signal inside that session changes.
    const auto conversations = framework::use_resource(fetch_conversations, session);
    const auto* list = conversations.read();
    // read() gives null while loading, then the outcome: "2" for a list of two conversations,
    // "failed" for an error.
    std::string text = !list ? "loading" : *list ? std::to_string((*list)->size()) : "failed";
    return html::p().id("count").text(text);
  }
};

// The token signal belongs to app, while the component runs in its own TestApp shown. Setting the
// signal through app.act must still make shown's resource fetch again.
TEST_F(Loaders, AResourceRunsItsLoaderAgainWithANewToken) {
  auto token = app.signal<std::optional<std::string>>(session_of(fake_service::demo_email));
  TestApp shown(ConversationCount{Session{token}});
  // Waits for the first load to end either way, then requires that it succeeded.
  ASSERT_TRUE(run_until(shown, [&] {
    auto node = shown.find_by_id("count");
    return node && node->text() != "loading";
  }));
  EXPECT_NE(shown.find_by_id("count")->text(), "failed");

  const std::string second = session_of(fake_service::demo_second_factor_email);
  app.act([&] { token.set(second); });
  // Lets shown react to the new token before waiting for the second request.
  shown.run_until_idle();
  ASSERT_TRUE(run_until(shown, [&] { return api_requests().size() == 2; }));
  // Index 1 is the reload, and it must carry the second account's token.
  EXPECT_EQ(api_requests()[1], R"(/api/chat/conversations/list {"token":")" + second + R"("})");
}

} // namespace
} // namespace ui::chat
