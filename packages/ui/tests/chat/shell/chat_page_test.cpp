// The chat page against the stand-in: its loads, the sidebar, creation, the drawer, the account
// area and the language.

#include "chat_test_support.hpp"

#include <fake_service/server_functions.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace chat_test;
using fake_service::HttpResponse;
using testing::ElementsAre;

class ChatPageTest : public ::testing::Test {
protected:
  void SetUp() override { reset(); }
};

TEST_F(ChatPageTest, OpeningTheIndexCreatesAConversationAndOpensIt) {
  ChatPage page({.token = session_of()});
  ASSERT_TRUE(page.until([&] { return page.path().starts_with("/chat/app/conv_"); }))
      << page.app().html() << testing::PrintToString(api_requests());
}

} // namespace
