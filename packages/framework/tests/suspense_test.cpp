#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <gtest/gtest.h>

namespace {

using namespace framework;
using framework::headless::TestApp;

boost::asio::awaitable<int> load(Signal<int> input, Channel<int> gate) {
  int in = input.get(); // tracked: a change restarts the loader
  auto answer = co_await gate.recv();
  co_return in * 10 + answer.value_or(-1);
}

struct Loads {
  Signal<int> input;
  Channel<int> gate;
  int* hooks_after;
  bool operator==(const Loads&) const = default;
  Node render() const {
    auto value = use_resource(load, input, gate);
    const int* v = value.read();
    if (!v)
      return suspended();
    use_hook([counter = hooks_after] { return ++*counter; }); // first reached after the load
    return html::p().cls("value").text(std::to_string(*v));
  }
};

TEST(Suspense, ShowsTheFallbackUntilTheResourceAnswers) {
  int hooks_after = 0;
  Channel<int> gate;
  TestApp app(Node(), TestApp::Start::Later);
  auto input = app.signal(1);
  TestApp shown(
      Suspense{.fallback = html::p().cls("fallback").text("loading"),
               .children = html::div().cls("content").child(Loads{input, gate, &hooks_after})});
  EXPECT_TRUE(shown.find_by_class("fallback"));
  EXPECT_FALSE(shown.find_by_class("content"));
  EXPECT_EQ(hooks_after, 0);

  shown.act([&] { gate.send(5); });
  EXPECT_FALSE(shown.find_by_class("fallback"));
  EXPECT_EQ(shown.find_by_class("value")->text(), "15");
  EXPECT_EQ(hooks_after, 1);

  // A tracked signal changes: back to pending, the old run is cancelled, the new one answers.
  shown.act([&] { input.set(2); });
  EXPECT_TRUE(shown.find_by_class("fallback"));
  shown.act([&] { gate.send(7); });
  EXPECT_EQ(shown.find_by_class("value")->text(), "27");
  EXPECT_EQ(hooks_after, 1);
}

// A resource that keeps its answer: pending (so suspended) only until its first answer; when
// its loader runs again, what shows it stays, marked as running, until the new answer comes.
struct KeepsItsAnswer {
  Signal<int> input;
  Channel<int> gate;
  bool operator==(const KeepsItsAnswer&) const = default;
  Node render() const {
    auto value = use_resource_keeping_answer(load, input, gate);
    const int* v = value.read();
    if (!v)
      return suspended();
    return html::p().cls("value").attr("aria-busy", value.running()).text(std::to_string(*v));
  }
};

TEST(Suspense, AResourceKeepingItsAnswerSuspendsOnlyUntilItsFirstAnswer) {
  Channel<int> gate;
  TestApp app(Node(), TestApp::Start::Later);
  auto input = app.signal(1);
  TestApp shown(Suspense{.fallback = html::p().cls("fallback").text("loading"),
                         .children = KeepsItsAnswer{input, gate}});
  EXPECT_TRUE(shown.find_by_class("fallback"));
  shown.act([&] { gate.send(5); });
  EXPECT_EQ(shown.find_by_class("value")->text(), "15");
  EXPECT_FALSE(shown.find_by_class("value")->has_attr("aria-busy"));

  shown.act([&] { input.set(2); });
  EXPECT_FALSE(shown.find_by_class("fallback"));
  EXPECT_EQ(shown.find_by_class("value")->text(), "15");
  EXPECT_TRUE(shown.find_by_class("value")->has_attr("aria-busy"));
  // Asked again before the answer: the run in flight is cancelled, the old answer still shows.
  shown.act([&] { input.set(3); });
  EXPECT_EQ(shown.find_by_class("value")->text(), "15");
  shown.act([&] { gate.send(7); });
  EXPECT_EQ(shown.find_by_class("value")->text(), "37");
  EXPECT_FALSE(shown.find_by_class("value")->has_attr("aria-busy"));
}

// Counts the loader runs whose frame has gone.
struct RunGuard {
  int* ended;
  ~RunGuard() { ++*ended; }
};

boost::asio::awaitable<int> load_slowly(Signal<int> input, int* ended) {
  RunGuard guard{ended};
  int in = input.get();
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor,
                                  std::chrono::seconds(60));
  co_await timer.async_wait(boost::asio::use_awaitable);
  co_return in;
}

struct SlowLoad {
  Signal<int> input;
  int* ended;
  bool operator==(const SlowLoad&) const = default;
  Node render() const {
    auto value = use_resource(load_slowly, input, ended);
    return html::p().text(value.peek() ? "ready" : "pending");
  }
};

TEST(Resources, ARestartEndsThePendingOperationOfTheOldRun) {
  int ended = 0;
  TestApp app(Node(), TestApp::Start::Later);
  auto input = app.signal(1);
  TestApp shown(SlowLoad{input, &ended});
  ASSERT_EQ(ended, 0);
  shown.act([&] { input.set(2); });
  EXPECT_EQ(ended, 1); // the old run's timer does not wait out its minute
  shown.unmount();
  EXPECT_EQ(ended, 2);
}

} // namespace
