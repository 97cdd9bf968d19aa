/*
 * Checks that head elements rendered anywhere in the tree are placed in the document head.
 * Stylesheets are shared by href and stay while any component still declares them. Scripts queued
 * with eval are sent after the render of the writes made before them. The acknowledgement pace set
 * through the app reaches the host page and is sent again after a reload. An EvalChannel lets a
 * coroutine exchange JSON messages with a page script, and the test drives the replies and
 * failures through the host's recorded channels.
 */
#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"

#include <gtest/gtest.h>

namespace {

using namespace framework;
using framework::headless::TestApp;

struct Sheets {
  bool operator==(const Sheets&) const = default;
  Node render() const {
    return fragment(head::stylesheet("trelm.css"), head::meta("color-scheme", "dark"),
                    head::script("document.documentElement.dataset.x='1'"));
  }
};
// Renders Sheets twice, the second copy only while the signal is true. The button removes that
// copy, so head entries are tested against the lifetime of the component that declared them.
struct Page {
  bool operator==(const Page&) const = default;
  Node render() const {
    auto second = use_signal(true);
    return html::div().child(Sheets{}, second.get() ? Node(Sheets{}) : Node(),
                             html::button().on_click([second] { second.set(false); }));
  }
};

TEST(Head, ElementsGoToTheHeadAndStylesheetsOnceByHref) {
  TestApp app(Page{});
  auto head = app.host().head();
  // Both copies declare the same stylesheet href, yet only one link exists, while meta and script
  // are added once per copy.
  EXPECT_EQ(head.find_all_by_tag("link").size(), 1u);
  EXPECT_EQ(head.find_all_by_tag("meta").size(), 2u);
  auto scripts = head.find_all_by_tag("script");
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0].text(), "document.documentElement.dataset.x='1'"); // a real script with text
  app.click(*app.find_by_tag("button"));
  EXPECT_EQ(head.find_all_by_tag("link").size(), 1u); // still wanted by the first
  // The meta of the removed copy went with it, leaving one.
  EXPECT_EQ(head.find_all_by_tag("meta").size(), 1u);
  app.unmount();
}

struct Evaluates {
  bool operator==(const Evaluates&) const = default;
  Node render() const {
    auto n = use_signal(0);
    return html::button().text(std::to_string(n.get())).on_click([n] {
      n.set(1);
      eval("after the write");
    });
  }
};

TEST(Eval, ScriptsFollowThePendingRender) {
  TestApp app(Evaluates{});
  // Batch count before the click, so the script's batch can be compared with the render batch the
  // click causes.
  std::size_t batches = app.host().batches();
  app.click(*app.find_by_tag("button"));
  ASSERT_EQ(app.host().scripts(), (std::vector<std::string>{"after the write"}));
  EXPECT_EQ(app.host().script_batches().back(), batches + 1); // it saw the render of the write
}

TEST(Eval, ThePaceOfAcknowledgementsReachesThePageAndAPageLoadedAfresh) {
  using namespace std::chrono_literals;
  TestApp app(Evaluates{});
  EXPECT_EQ(app.host().acknowledgement_pace(), 0ms);
  app.act([] { set_acknowledgement_pace(50ms); });
  EXPECT_EQ(app.host().acknowledgement_pace(), 50ms);
  app.host().reload(); // the new page starts with none
  app.run_until_idle();
  // After the reload has run to idle, the pace is 50ms again, so it was sent to the fresh page.
  EXPECT_EQ(app.host().acknowledgement_pace(), 50ms);

  app.act([] { set_acknowledgement_pace(-5ms); }); // none, as zero
  EXPECT_EQ(app.host().acknowledgement_pace(), 0ms);
  app.host().reload();
  app.run_until_idle();
  EXPECT_EQ(app.host().acknowledgement_pace(), 0ms);
}

// Sends one challenge, then awaits two replies and writes each into the signal. recv yields either
// JSON or an error text, so a failed second reply appends " then error: " and the message. If the
// send fails, the task ends without touching the signal.
boost::asio::awaitable<void> ask(Signal<std::string> answer) {
  auto channel = EvalChannel::open("const m = await channel.recv(); channel.send(m);");
  if (auto sent = channel.send({{"challenge", "abc"}}); !sent)
    co_return;
  auto reply = co_await channel.recv();
  answer.set(reply ? reply->dump() : "error: " + reply.error());
  auto second = co_await channel.recv();
  answer.set(answer.peek() + (second ? second->dump() : " then error: " + second.error()));
}
struct Asker {
  bool operator==(const Asker&) const = default;
  Node render() const {
    auto answer = use_signal(std::string());
    auto show = use_signal(true);
    // The effect reads no signal with get, so it runs once and spawns a single task, which is why
    // the host records exactly one channel.
    use_effect([answer] { spawn(ask(answer)); });
    return html::div().child(html::p().text(answer.get()),
                             html::button().on_click([show] { show.set(false); }));
  }
};

TEST(Eval, ChannelsExchangeMessagesWithATask) {
  TestApp app(Asker{});
  ASSERT_EQ(app.host().channels().size(), 1u);
  const auto& channel = app.host().channels().front();
  EXPECT_EQ(channel.script, "const m = await channel.recv(); channel.send(m);");
  ASSERT_EQ(channel.received.size(), 1u);
  EXPECT_EQ(channel.received[0], (nlohmann::json{{"challenge", "abc"}}));
  app.host().reply(channel.id, {{"ok", 1}});
  app.run_until_idle();
  EXPECT_EQ(app.find_by_tag("p")->text(), R"({"ok":1})");
  // Failing the open channel resolves the task's second recv with the error text.
  app.host().fail(channel.id, "NotAllowedError");
  app.run_until_idle();
  EXPECT_EQ(app.find_by_tag("p")->text(), R"({"ok":1} then error: NotAllowedError)");
  EXPECT_FALSE(app.host().channels().front().open); // the task ended: the channel closed
  app.host().reply(channel.id, {{"late", true}});   // dropped
  app.run_until_idle();
}

} // namespace
