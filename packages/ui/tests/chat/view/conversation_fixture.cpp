#include "conversation_fixture.hpp"

#include "ui/chat/realtime/bridge.hpp"

#include <fake_service/demo_data.hpp>
#include <test_support/stand_in_environment.hpp>

namespace view_testing {
namespace {

using namespace std::chrono_literals;
using framework::Node;
namespace auth = ui::console::auth;

// Registered during static initialization, so the environment exists before any test runs; gtest
// owns the object.
const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new test_support::StandInEnvironment);

// The open conversation's state, the bridge, and the view inside it.
struct OpenConversation {
  ConversationHandles* out;
  std::string conversation_id;
  ViewBuilder build;

  Node render() const {
    auto session = auth::use_session_provider();
    // The initializer runs only when the signal is created, so a loaded history and the chosen
    // model are just the starting state that set_turns and the tests change later.
    auto state = framework::use_signal([] {
      ui::chat::conversation::ConversationState loaded;
      loaded.history.stage = ui::chat::conversation::HistoryState::Stage::Loaded;
      loaded.model = "mistral/mistral-small-latest";
      return loaded;
    });
    ConversationHandles handles{.session = session,
                                .state = state,
                                .store = ui::chat::conversation::use_conversation_store(state),
                                .lang = ui::i18n::use_lang_provider()};
    *out = handles;
    return ui::chat::realtime::ChatRealtimeBridge{
        .children = build(handles),
        .conversation_id = conversation_id,
        .store = handles.store,
        .waits = {.token_retry = 100ms, .reconnect = 250ms}};
  }
};

} // namespace

fake_service::StandIn& ConversationTest::stand_in() {
  return test_support::StandInEnvironment::stand_in();
}

void ConversationTest::SetUp() {
  stand_in().reset();
  stand_in().chat().set_pace({0ms, 0ms, 0ms});
  token_ = *stand_in().state().open_session(fake_service::demo_email);
  conversation_id = stand_in().state().update([&](fake_service::Data& data) {
    fake_service::Conversation conversation;
    conversation.id = stand_in().state().new_id("conv_");
    conversation.owner_user_id = data.account_by_email(fake_service::demo_email)->user_id;
    data.conversations.push_back(conversation);
    return conversation.id;
  });
  connection = stand_in().chat().connection_count();
}

void ConversationTest::TearDown() {
  h = ConversationHandles{};
  app.reset();
}

void ConversationTest::mount(ViewBuilder build) {
  app = std::make_unique<framework::headless::TestApp>(
      OpenConversation{&h, conversation_id, std::move(build)});
  app->act([&] { auth::store_session_token(h.session, token_); });
  // Fails the test if no new connection opens within the default five seconds.
  ASSERT_TRUE(until([&] { return stand_in().chat().connection_count() > connection; }));
}

bool ConversationTest::until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return app->run_until(done, limit);
}

void ConversationTest::pass(std::chrono::milliseconds duration) {
  // The condition never holds, so the loop runs for the whole duration; the false result is
  // discarded.
  static_cast<void>(app->run_until([] { return false; }, duration));
}

std::vector<std::string> ConversationTest::frames() const {
  return stand_in().chat().frames(connection);
}

bool ConversationTest::wait_for_frames(std::size_t count) {
  return until([&] { return frames().size() >= count; });
}

void ConversationTest::set_turns(ui::chat::transcript::TurnList turns) {
  app->act([&] { h.state.update([&](auto& state) { state.turns = std::move(turns); }); });
}

void ConversationTest::script(std::vector<fake_service::ChatStep> steps) {
  // The lambda keeps its own copy of the steps and returns the same list for every request.
  stand_in().chat().script([steps](const fake_service::ChatRequest&) { return steps; });
}

} // namespace view_testing
