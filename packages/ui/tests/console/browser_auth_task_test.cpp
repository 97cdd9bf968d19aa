// The sign-in form's browser task on the headless host: a whole browser sign-in through the
// stand-in's page, the busy guard shared with the password sign-in, the time-out, and a form that
// goes away while the browser is out.

#include "account_test_support.hpp"
#include "framework/framework.hpp"
#include "ui/console/browser_auth_task.hpp"

#include <base/log.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fake_service/demo_data.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <test_support/waits.hpp>

namespace ui::console::auth {
namespace {

using namespace account_test;
using framework::Node;
using framework::Signal;
using framework::headless::TestApp;
namespace asio = boost::asio;
namespace html = framework::html;

// What the test sets and sees of the form.
struct Knobs {
  std::string origin = "http://127.0.0.1:9";
  std::chrono::milliseconds time_limit = std::chrono::seconds(300);
  std::function<void(const std::string&)> play_browser = [](const std::string&) {};
  // What the system browser's opener reports (none: the browser has the page).
  std::optional<std::string> browser_failure;
  std::vector<std::string> opened;
  std::vector<bool> busy_when_opened;
  Signal<std::optional<std::string>> token;
  Signal<bool> show_form;
  Signal<bool> busy;
  Signal<std::optional<std::string>> error;
};

browser_auth::BrowserOutcome settled(std::optional<std::string> verdict) {
  co_return verdict;
}

// The part of the sign-in form that matters here: its busy flag, its error notice and the browser
// button.
struct BrowserForm {
  std::shared_ptr<Knobs> knobs;
  bool operator==(const BrowserForm&) const = default;
  Node render() const {
    const auto busy = framework::use_signal(false);
    const auto error = framework::use_signal(std::optional<std::string>());
    knobs->busy = busy;
    knobs->error = error;
    const Session session = use_session();
    auto start = [knobs = knobs, busy, error, session] {
      browser_auth::BrowserSignInOptions options;
      options.time_limit = knobs->time_limit;
      options.open_url = [knobs, busy](const std::string& url) {
        knobs->opened.push_back(url);
        knobs->busy_when_opened.push_back(busy.peek());
        knobs->play_browser(url);
        return settled(knobs->browser_failure);
      };
      framework::spawn(browser_sign_in_task_with(busy, error, session, knobs->origin, options));
    };
    return html::div().child(html::p().id("busy").text(busy.get() ? "busy" : "idle"),
                             html::p().id("error").text(error.get().value_or("")),
                             html::button().id("browser").on_click(start));
  }
};

struct Root {
  std::shared_ptr<Knobs> knobs;
  bool operator==(const Root&) const = default;
  Node render() const {
    const auto token = framework::use_signal(std::optional<std::string>());
    framework::provide_context(Session{token});
    const auto show = framework::use_signal(true);
    knobs->token = token;
    knobs->show_form = show;
    return show.get() ? Node(BrowserForm{knobs}) : Node(html::p().id("gone").text("gone"));
  }
};

// Plays a browser that follows the page link: one GET of the page, the answer read to its end.
asio::awaitable<void> fetch_page(std::uint16_t port, std::string target,
                                 std::shared_ptr<std::string> page) {
  asio::ip::tcp::socket socket(co_await asio::this_coro::executor);
  co_await socket.async_connect({asio::ip::address_v4::loopback(), port}, asio::use_awaitable);
  const std::string request =
      "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  co_await asio::async_write(socket, asio::buffer(request), asio::use_awaitable);
  static_cast<void>(co_await asio::async_read(socket, asio::dynamic_buffer(*page),
                                              asio::as_tuple(asio::use_awaitable)));
}

std::uint16_t port_in(const std::string& url) {
  return static_cast<std::uint16_t>(std::stoi(url.substr(url.find("port=") + 5)));
}

class BrowserSignInTask : public ::testing::Test {
protected:
  void SetUp() override { reset(); }
  std::string text_of(std::string_view id) { return app.find_by_id(id)->text(); }

  std::shared_ptr<Knobs> knobs = std::make_shared<Knobs>();
  TestApp app{Root{knobs}};
};

TEST_F(BrowserSignInTask, SignsInThroughTheServicePageAndStoresTheTokenItBrings) {
  auto page = std::make_shared<std::string>();
  knobs->origin = stand_in().origin() + "/";
  knobs->play_browser = [&](const std::string& url) {
    const std::string target = url.substr(stand_in().origin().size());
    asio::co_spawn(app.io(), fetch_page(stand_in().server().port(), target, page), asio::detached);
  };
  app.act([&] { knobs->error.set("an earlier error"); });
  app.click(*app.find_by_id("browser"));
  ASSERT_TRUE(run_until(app, [&] { return knobs->token.peek().has_value(); }));
  app.run_until_idle();

  ASSERT_EQ(knobs->opened.size(), 1u);
  EXPECT_TRUE(knobs->opened[0].starts_with(stand_in().origin() + "/console/desktop-auth?port="));
  EXPECT_EQ(knobs->busy_when_opened, std::vector<bool>{true});
  EXPECT_EQ(text_of("busy"), "idle");
  EXPECT_EQ(text_of("error"), "");

  // The token is exactly the session the service opened for the demo member.
  fake_service::Data data = stand_in().state().snapshot();
  const std::string token = *knobs->token.peek();
  ASSERT_TRUE(data.sessions.contains(token)) << token;
  EXPECT_EQ(data.account_by_user(data.sessions.at(token))->email, fake_service::demo_email);
  ASSERT_TRUE(run_until(app, [&] { return page->find("Signed in") != std::string::npos; }));
}

TEST_F(BrowserSignInTask, DoesNothingWhileAnotherSignInRuns) {
  app.act([&] {
    knobs->busy.set(true);
    knobs->error.set("the password sign-in's error");
  });
  // The task runs up to its first wait within the click: it has decided by now.
  app.click(*app.find_by_id("browser"));
  EXPECT_TRUE(knobs->opened.empty());
  EXPECT_EQ(text_of("busy"), "busy");
  EXPECT_EQ(text_of("error"), "the password sign-in's error");
}

TEST_F(BrowserSignInTask, ShowsTheTimeOutAndClearsBusy) {
  knobs->time_limit = std::chrono::milliseconds(150);
  app.click(*app.find_by_id("browser"));
  EXPECT_EQ(text_of("busy"), "busy");
  ASSERT_TRUE(run_until(app, [&] { return text_of("busy") == "idle"; }));
  EXPECT_EQ(text_of("error"), "browser sign-in timed out. Please try again.");
  EXPECT_EQ(knobs->token.peek(), std::nullopt);
}

TEST_F(BrowserSignInTask, ABrowserThatCannotStartIsShownAtOnceAndFreesTheButtons) {
  knobs->browser_failure = "could not open the system browser: xdg-open ended with status 3";
  app.click(*app.find_by_id("browser"));
  // The opener's verdict comes at once: nothing waits for the five-minute limit.
  ASSERT_TRUE(run_until(app, [&] { return text_of("busy") == "idle"; }));
  EXPECT_EQ(text_of("error"), "could not open the system browser: xdg-open ended with status 3");
  EXPECT_EQ(knobs->token.peek(), std::nullopt);
  // The listener has gone with the run.
  asio::io_context io;
  asio::ip::tcp::socket late(io);
  boost::system::error_code error;
  late.connect({asio::ip::address_v4::loopback(), port_in(knobs->opened.at(0))}, error);
  EXPECT_EQ(error, asio::error::connection_refused);
}

TEST_F(BrowserSignInTask, AFormThatGoesAwayClosesItsListener) {
  base::log::Capture log;
  app.click(*app.find_by_id("browser"));
  ASSERT_EQ(knobs->opened.size(), 1u);
  app.act([&] { knobs->show_form.set(false); });
  EXPECT_TRUE(app.find_by_id("gone").has_value());

  asio::io_context io;
  asio::ip::tcp::socket late(io);
  boost::system::error_code error;
  late.connect({asio::ip::address_v4::loopback(), port_in(knobs->opened[0])}, error);
  EXPECT_EQ(error, asio::error::connection_refused);
  EXPECT_TRUE(test_support::runs_dry(app)); // nothing of the sign-in is left to write a line
  EXPECT_EQ(log.text(), "");
}

} // namespace
} // namespace ui::console::auth
