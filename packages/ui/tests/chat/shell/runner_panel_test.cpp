// The runner panel against the stand-in: its status line, creating a runner, the token view, the
// install command, and copying (the page first, the host's clipboard when the page cannot).

#include "chat_test_support.hpp"
#include "ui/chat/runners/clipboard.hpp"
#include "ui/chat/runners/install_command.hpp"
#include "ui/chat/runners/runner_panel.hpp"

#include <fake_service/demo_data.hpp>
#include <fake_service/server_functions.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace chat_test;
using fake_service::error_answer;
using fake_service::HttpResponse;
using testing::ElementsAre;
using testing::HasSubstr;
namespace runners = ui::chat::runners;
namespace auth = ui::console::auth;

constexpr const char* kCreate = "/api/chat/runners/create";

api::ChatRunnerView runner(const std::string& status, bool online) {
  api::ChatRunnerView view;
  view.id = "r";
  view.name = "box";
  view.status = status;
  view.online = online;
  return view;
}

TEST(RunnerStatus, OnlyAnOnlineRunnerThatIsExactlyActiveCounts) {
  struct Case {
    std::vector<api::ChatRunnerView> list;
    bool online;
  };
  const Case cases[] = {
      {{}, false},
      {{runner("Active", true), runner("active ", true), runner("idle", true)}, false},
      {{runner("active", false), runner("active", false)}, false},
      {{runner("active", false), runner("active", true), runner("idle", false)}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runners::any_runner_online(c.list), c.online);
  }
}

TEST(InstallCommand, QuotesTheServicesValuesAndFallsBackToAPlaceholderOrigin) {
  EXPECT_EQ(runners::install_command("wss://gw.example/", "rit_1"),
            "TRELM_CHAT_CONTROL_URL='wss://gw.example//chat/runners/connect' \\\n"
            "TRELM_CHAT_INSTALL_TOKEN='rit_1' \\\n"
            "TRELM_CHAT_WORKSPACES=$HOME \\\n"
            "trelm-chat-runner");
  EXPECT_THAT(runners::install_command("", "t"),
              testing::StartsWith(
                  "TRELM_CHAT_CONTROL_URL='wss://<your-gateway>/chat/runners/connect' \\\n"));
  // Nothing the service sends can end the quoted word and add a command of its own.
  EXPECT_THAT(runners::install_command("wss://x", "a'; rm -rf ~; echo '"),
              HasSubstr("TRELM_CHAT_INSTALL_TOKEN='a'\\''; rm -rf ~; echo '\\''' \\\n"));
  EXPECT_EQ(runners::shell_quote("$(id)`x`"), "'$(id)`x`'");
}

// The panel below a session, with an optional clipboard of the host that records what it got.
struct PanelRoot {
  std::string token;
  bool desktop = true;
  std::vector<std::string>* host_clipboard = nullptr; // none: no host clipboard
  bool host_clipboard_works = true;
  framework::Node render() const {
    auto session = auth::use_session_provider();
    framework::use_hook([&] {
      auth::store_session_token(session, token);
      return 0;
    });
    if (host_clipboard != nullptr) {
      framework::provide_context(runners::HostClipboard{
          [out = host_clipboard, works = host_clipboard_works](const std::string& text) {
            out->push_back(text);
            return works;
          }});
    }
    return runners::RunnerPanel{desktop};
  }
};

class RunnerPanelTest : public ::testing::Test {
protected:
  void SetUp() override { reset(); }

  // Mounts the panel and waits for its own runner list and status socket requests (a test may
  // mount twice; the stand-in's log holds the earlier mount's too) and their answers.
  framework::headless::TestApp& mount(const PanelRoot& root) {
    const auto lists = bodies_of("/api/chat/runners/list").size();
    const auto sockets = bodies_of("/api/realtime/ws-url").size();
    app = std::make_unique<framework::headless::TestApp>(root);
    EXPECT_TRUE(app->run_until(
        [&] {
          return bodies_of("/api/chat/runners/list").size() == lists + 1 &&
                 bodies_of("/api/realtime/ws-url").size() == sockets + 1;
        },
        3000ms));
    EXPECT_TRUE(settle(*app));
    return *app;
  }
  std::string pill() { return app->find_by_class("chat-pill")->text(); }
  std::string pill_class() { return app->find_by_class("chat-pill")->attr("class").value_or(""); }
  void type_name(const std::string& name) {
    app->input(*app->find_by_class("chat-runner-form")->find_by_class("cinput"), name);
  }
  framework::headless::NodeRef create_button() {
    return app->find_by_class("chat-runner-actions")->find_all_by_tag("button").at(1);
  }
  bool until(const std::function<bool()>& done) { return app->run_until(done, 3000ms); }

  std::unique_ptr<framework::headless::TestApp> app;
};

TEST_F(RunnerPanelTest, TheStatusLineFollowsTheListAndANewRunner) {
  mount({session_of()});
  EXPECT_EQ(app->find_by_class("chat-runner-k")->text(), "Runner");
  EXPECT_EQ(pill(), "No runner connected");
  EXPECT_EQ(pill_class(), "chat-pill off");

  app->click(*app->find_by_class("chat-runner-connect"));
  type_name("laptop");
  app->click(create_button());
  ASSERT_TRUE(until([&] { return app->find_by_class("chat-token").has_value(); }));
  EXPECT_EQ(pill(), "Offline"); // the new runner, without a new list call
  EXPECT_EQ(bodies_of("/api/chat/runners/list").size(), 1u);

  // A runner online and active in the service's list.
  auto id = stand_in().state().snapshot().runners.at(0).id;
  ASSERT_TRUE(stand_in().state().set_runner_online(id, true));
  mount({session_of()});
  EXPECT_EQ(pill(), "Online");
  EXPECT_EQ(pill_class(), "chat-pill on");
}

TEST_F(RunnerPanelTest, CreatingTrimsTheNameOncePerClickAndShowsTheTokenOnce) {
  stand_in().scripts().delay_once(kCreate, 300ms);
  mount({session_of()});
  app->click(*app->find_by_class("chat-runner-connect"));
  EXPECT_TRUE(create_button().has_attr("disabled"));
  type_name("   ");
  EXPECT_TRUE(create_button().has_attr("disabled"));
  // Enter prevents its default and does nothing with a blank name.
  auto field = *app->find_by_class("chat-runner-form")->find_by_class("cinput");
  EXPECT_EQ(field.attr("placeholder"), "Runner name");
  EXPECT_TRUE(app->keydown(field, "Enter"));
  ASSERT_TRUE(settle(*app));
  EXPECT_TRUE(bodies_of(kCreate).empty());

  type_name("  build box ");
  // The Enter that ends an input method's composition creates nothing.
  app->keydown(field, "Enter", false, /*composing=*/true);
  ASSERT_TRUE(settle(*app));
  EXPECT_TRUE(bodies_of(kCreate).empty());
  EXPECT_TRUE(app->keydown(field, "Enter", true)); // Shift+Enter too
  EXPECT_TRUE(app->keydown(field, "Enter"));       // a second Enter while it runs: nothing
  EXPECT_EQ(create_button().text(), "Creating…");
  EXPECT_TRUE(create_button().has_attr("disabled"));
  EXPECT_EQ(app->find_by_class("chat-runner-form")->find_by_class("cinput")->value(),
            "  build box ");
  ASSERT_TRUE(until([&] { return app->find_by_class("chat-token").has_value(); }));
  EXPECT_THAT(bodies_of(kCreate), ElementsAre(HasSubstr(R"("name":"build box")")));

  const auto token = stand_in().state().snapshot().runners.at(0).install_token;
  EXPECT_EQ(app->find_by_class("chat-token-t")->text(), "Runner install token");
  EXPECT_EQ(app->find_by_class("chat-token-note")->text(),
            "Copy this token now. It is shown once.");
  EXPECT_EQ(app->find_by_class("chat-token-code")->text(), token);
  // The desktop program shows no install command, no second copy button, no download link.
  EXPECT_FALSE(app->find_by_class("chat-token-cmd"));
  EXPECT_FALSE(app->find_by_class("chat-token-desktop"));
  EXPECT_EQ(app->find_all_by_class("chat-token-row").size(), 1u);

  app->click(*app->find_by_class("chat-token-done"));
  EXPECT_TRUE(app->find_by_class("chat-runner-connect")); // the connect button, not the form
  app->click(*app->find_by_class("chat-runner-connect"));
  EXPECT_EQ(app->find_by_class("chat-runner-form")->find_by_class("cinput")->value(), "");
}

TEST_F(RunnerPanelTest, AFailedCreationIsShownAndKeptForTheNextOpeningAfterCancel) {
  stand_in().scripts().once(kCreate, error_answer(409, "a runner with this name exists"));
  // The answer waits at the stand-in until the panel has been cancelled.
  stand_in().scripts().hold(kCreate);
  mount({session_of()});
  app->click(*app->find_by_class("chat-runner-connect"));
  type_name("box");
  app->click(create_button());
  ASSERT_TRUE(app->run_until([] { return stand_in().scripts().held(kCreate) == 1; }, 60s));
  // Cancel while it runs: the connect button; the answer still lands.
  app->click(app->find_by_class("chat-runner-actions")->find_all_by_tag("button").at(0));
  EXPECT_TRUE(app->find_by_class("chat-runner-connect"));
  EXPECT_EQ(stand_in().scripts().release(kCreate), 1u);
  ASSERT_TRUE(settle(*app)); // the failure has come back
  ASSERT_EQ(bodies_of(kCreate).size(), 1u);
  app->click(*app->find_by_class("chat-runner-connect"));
  const auto error = app->find_by_class("chat-runner-err");
  ASSERT_TRUE(error) << app->html();
  EXPECT_EQ(error->text(), "a runner with this name exists");
  EXPECT_EQ(error->attr("role"), "alert");
  EXPECT_EQ(app->find_by_class("chat-runner-form")->find_by_class("cinput")->value(), "box");
}

TEST_F(RunnerPanelTest, OutsideTheDesktopTheTokenComesWithAQuotedCommandFromTheServicesOrigin) {
  mount({session_of(), false});
  app->click(*app->find_by_class("chat-runner-connect"));
  type_name("box");
  app->click(create_button());
  ASSERT_TRUE(until([&] { return app->find_by_class("chat-token").has_value(); }));
  const auto token = stand_in().state().snapshot().runners.at(0).install_token;
  EXPECT_EQ(app->find_by_class("chat-token-cmd")->text(),
            runners::install_command(stand_in().server().websocket_origin(), token));
  EXPECT_EQ(app->find_by_class("chat-token-cmd-l")->text(), "Run this on your machine:");
  const auto link = app->find_by_class("chat-token-desktop")->find_by_class("chat-acct-desktop");
  EXPECT_EQ(link->attr("href"), "/download");
  EXPECT_EQ(app->find_all_by_class("chat-token-row").size(), 2u);
}

TEST_F(RunnerPanelTest, CopiedShowsOnlyAfterACopyThatWorked) {
  std::vector<std::string> host;
  mount({.token = session_of(), .host_clipboard = &host});
  app->click(*app->find_by_class("chat-runner-connect"));
  type_name("box");
  app->click(create_button());
  ASSERT_TRUE(until([&] { return app->find_by_class("chat-token").has_value(); }));
  const auto token = app->find_by_class("chat-token-code")->text();
  auto copy = [&] { return *app->find_by_class("chat-token-row")->find_by_class("btn-c"); };

  // The page copies: "Copied" once it says so, then "Copy" again.
  app->click(copy());
  ASSERT_EQ(app->host().channels().size(), 1u);
  const auto& channel = app->host().channels().back();
  EXPECT_THAT(channel.received, ElementsAre(token));
  EXPECT_EQ(copy().text(), "Copy");
  app->host().reply(channel.id, {{"copied", true}});
  app->run_until_idle();
  EXPECT_EQ(copy().text(), "Copied");
  EXPECT_TRUE(host.empty());
  ASSERT_TRUE(until([&] { return copy().text() == "Copy"; }));

  // The page cannot: the host's clipboard takes it.
  app->click(copy());
  app->host().reply(app->host().channels().back().id, {{"copied", false}});
  app->run_until_idle();
  EXPECT_THAT(host, ElementsAre(token));
  EXPECT_EQ(copy().text(), "Copied");
}

TEST_F(RunnerPanelTest, NothingReachedTheClipboardNothingSaysCopied) {
  std::vector<std::string> host;
  mount({.token = session_of(), .host_clipboard = &host, .host_clipboard_works = false});
  app->click(*app->find_by_class("chat-runner-connect"));
  type_name("box");
  app->click(create_button());
  ASSERT_TRUE(until([&] { return app->find_by_class("chat-token").has_value(); }));
  auto copy = [&] { return *app->find_by_class("chat-token-row")->find_by_class("btn-c"); };
  app->click(copy());
  app->host().fail(app->host().channels().back().id, "NotAllowedError");
  app->run_until_idle();
  EXPECT_EQ(host.size(), 1u); // the task has had the host's answer: it decides at once
  EXPECT_EQ(copy().text(), "Copy");
}

TEST_F(RunnerPanelTest, AFailedListIsIgnoredAndAFailedOriginKeepsThePlaceholder) {
  stand_in().scripts().once("/api/chat/runners/list", error_answer(500, "x"));
  stand_in().scripts().once("/api/realtime/ws-url", error_answer(500, "x"));
  mount({session_of(), false});
  EXPECT_EQ(pill(), "No runner connected");
  app->click(*app->find_by_class("chat-runner-connect"));
  type_name("box");
  app->click(create_button());
  ASSERT_TRUE(until([&] { return app->find_by_class("chat-token").has_value(); }));
  EXPECT_THAT(app->find_by_class("chat-token-cmd")->text(), HasSubstr("wss://<your-gateway>"));
}

} // namespace
