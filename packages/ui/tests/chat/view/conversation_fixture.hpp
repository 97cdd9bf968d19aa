#pragma once
// An open conversation on the headless host for the composer's and the approval card's tests: its
// store (over a state the tests may also set up directly; "mistral/mistral-small-latest" chosen),
// the language and its realtime bridge against the in-process stand-in, signed in as the demo
// member, around the view a test builds. Its history counts as loaded, so messages go out at once.

#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"
#include "ui/chat/conversation/store_over_state.hpp"
#include "ui/chat/transcript/turn.hpp"
#include "ui/console/session.hpp"
#include "ui/i18n/hooks.hpp"

#include <fake_service/stand_in.hpp>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace view_testing {

struct ConversationHandles {
  ui::console::auth::Session session;
  framework::Signal<ui::chat::conversation::ConversationState> state;
  ui::chat::conversation::ConversationStore store;
  ui::i18n::LangSignal lang;
};

using ViewBuilder = std::function<framework::Node(const ConversationHandles&)>;

class ConversationTest : public ::testing::Test {
protected:
  void SetUp() override;
  // The handles go before the app: the sender's queue belongs to the app's loop.
  void TearDown() override;

  // Mounts the conversation around `build`'s view and waits until the bridge is connected.
  void mount(ViewBuilder build);
  bool until(const std::function<bool()>& done,
             std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
  // Lets `duration` pass with the UI loop running.
  void pass(std::chrono::milliseconds duration);

  // The frames the stand-in received on this test's connection.
  std::vector<std::string> frames() const;
  bool wait_for_frames(std::size_t count);
  // The steps of every answer; the default is the keyword answer.
  void script(std::vector<fake_service::ChatStep> steps);

  const ui::chat::transcript::TurnList& turns() const { return h.store.peek().turns; }
  bool sending() const { return h.store.peek().sending; }
  // Shows `turns` as if they had been there all along.
  void set_turns(ui::chat::transcript::TurnList turns);

  static fake_service::StandIn& stand_in();

  std::unique_ptr<framework::headless::TestApp> app;
  ConversationHandles h;
  std::string conversation_id;
  std::size_t connection = 0;

private:
  std::string token_;
};

} // namespace view_testing
