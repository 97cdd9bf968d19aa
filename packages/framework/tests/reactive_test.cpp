/*
 * Checks the reactive core. A signal read with get subscribes the component or effect that reads
 * it, peek reads without subscribing, and only a changed value notifies. A write never renders
 * inside the call that made it. A later flush renders once, sends one batch to the host and then
 * runs effects. Effects follow what their last run read, and memos notify their readers only when
 * the computed value changes. Handles kept after their scope is gone keep their last value and
 * ignore writes. Components count renders through a Probe pointer, which must outlive the app.
 */
#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"

#include <gtest/gtest.h>

namespace {

using namespace framework;
using framework::headless::TestApp;

struct Probe {
  int renders = 0;
  std::vector<std::string> log;
};

// Shows a signal read with get() and one read with peek().
struct Counter {
  Probe* probe;
  bool operator==(const Counter&) const = default;
  Node render() const {
    // Counted before the hooks, so each render adds exactly one.
    ++probe->renders;
    auto count = use_signal(0);
    auto quiet = use_signal(0);
    return html::div().child(
        html::span().cls("count").text(std::to_string(count.get())),
        html::span().cls("quiet").text(std::to_string(quiet.peek())),
        html::button().cls("inc").text("+").on_click(
            [count] { count.update([](int& n) { ++n; }); }),
        html::button().cls("same").text("=").on_click([count] { count.set(count.peek()); }),
        html::button().cls("untouched").on_click([count] {
          // Returning false tells the signal nothing changed, so no one is notified.
          count.update([](int&) { return false; });
        }),
        html::button().cls("quiet-inc").on_click([quiet] { quiet.set(quiet.peek() + 1); }));
  }
};

TEST(Signals, GetSubscribesPeekDoesNotAndOnlyChangesNotify) {
  Probe probe;
  TestApp app(Counter{&probe});
  EXPECT_EQ(app.find_by_class("count")->text(), "0");
  EXPECT_EQ(probe.renders, 1);

  app.click(*app.find_by_class("inc"));
  EXPECT_EQ(app.find_by_class("count")->text(), "1");
  EXPECT_EQ(probe.renders, 2);

  app.click(*app.find_by_class("same")); // an equal value notifies no one
  EXPECT_EQ(probe.renders, 2);
  app.click(*app.find_by_class("untouched")); // an update that says it changed nothing
  EXPECT_EQ(probe.renders, 2);
  app.click(*app.find_by_class("inc"));
  EXPECT_EQ(probe.renders, 3);

  app.click(*app.find_by_class("quiet-inc")); // read with peek: no render
  EXPECT_EQ(probe.renders, 3);
  // The quiet value did change, but nothing read it with get, so the span still shows 0.
  EXPECT_EQ(app.find_by_class("quiet")->text(), "0");
}

TEST(Signals, AWriteNeverRendersInsideTheCall) {
  Probe probe;
  TestApp app(Counter{&probe});
  // dispatch on the host fires the click without running the app's loop, so nothing renders until
  // run_until_idle runs the flush.
  app.host().dispatch(*app.find_by_class("inc"), EventName::Click);
  EXPECT_EQ(app.find_by_class("count")->text(), "0");
  EXPECT_EQ(probe.renders, 1);
  app.run_until_idle();
  EXPECT_EQ(app.find_by_class("count")->text(), "1");
}

// Keeps a copy of its signal outside, as a task or callback would.
Signal<std::string> escaped;
struct Holder {
  Node render() const {
    auto s = use_signal(std::string("kept"));
    // Copies the handle into the global so the test can still use it after Holder unmounts.
    escaped = s;
    return html::p().text(s.get());
  }
};
struct Toggle {
  Node render() const {
    auto show = use_signal(true);
    return html::div().child(html::button().on_click([show] { show.set(false); }),
                             show.get() ? Node(Holder{}) : Node());
  }
};

TEST(Signals, AHandleOfAGoneScopeIsAHarmlessNoOp) {
  auto app = std::make_unique<TestApp>(Toggle{});
  ASSERT_TRUE(escaped.alive());
  app->click(*app->find_by_tag("button"));
  EXPECT_FALSE(app->find_by_tag("p"));
  EXPECT_FALSE(escaped.alive());
  // Both writes go to a handle whose scope is gone and are ignored.
  escaped.set("written after unmount");
  escaped.update([](std::string& s) { s += "!"; });
  EXPECT_EQ(escaped.peek(), "kept"); // the last value, no dangling read
  app.reset();
  escaped.set("after the runtime");
  // Even after the runtime is destroyed, get returns the last value.
  EXPECT_EQ(escaped.get(), "kept");
  // Clears the global so that it holds no handle after this test.
  escaped = {};
}

// Two writes in one handler: one flush, one batch, effects after it.
struct Pair {
  Probe* probe;
  // A pointer to a pointer, so the component can be built before the host exists. The test fills
  // it in after construction.
  headless::HeadlessHost* const* host;
  bool operator==(const Pair&) const = default;
  Node render() const {
    auto a = use_signal(0);
    auto b = use_signal(0);
    use_effect([a, b, p = probe, h = host] {
      p->log.push_back("a=" + std::to_string(a.get()) + " b=" + std::to_string(b.get()) +
                       " batches=" + std::to_string((*h)->batches()) +
                       " dom=" + (*h)->find_all_by_tag("button").front().text());
    });
    return html::button()
        .text(std::to_string(a.get()) + "," + std::to_string(b.get()))
        .on_click([a, b] {
          a.set(1);
          b.set(2);
        });
  }
};

TEST(Flush, RendersOnceSendsOneBatchThenRunsEffects) {
  Probe probe;
  headless::HeadlessHost* host = nullptr;
  // Start::Later delays the first render until run_until_idle, so host is set before the effect
  // dereferences it.
  TestApp app(Pair{&probe, &host}, TestApp::Start::Later);
  host = &app.host();
  app.run_until_idle();
  app.click(*app.find_by_tag("button"));
  // The second run saw batches=2 and the new text, so the two writes made one render and one
  // batch, and the effect ran after it.
  EXPECT_EQ(probe.log,
            (std::vector<std::string>{"a=0 b=0 batches=1 dom=0,0", "a=1 b=2 batches=2 dom=1,2"}));
}

// Effects: dynamic dependencies, declaration order, one more run after writing what they read.
struct Effects {
  Probe* probe;
  bool operator==(const Effects&) const = default;
  Node render() const {
    auto flag = use_signal(true);
    auto a = use_signal(0);
    auto b = use_signal(0);
    auto settle = use_signal(0);
    use_effect([=, p = probe] {
      p->log.push_back(flag.get() ? "reads a=" + std::to_string(a.get())
                                  : "reads b=" + std::to_string(b.get()));
    });
    use_effect([p = probe] { p->log.push_back("once"); });
    // Writes its own dependency while n is 1 or 2, so setting settle to 1 runs this effect three
    // times, logging 1, 2 and 3.
    use_effect([settle, p = probe] {
      int n = settle.get();
      p->log.push_back("settle " + std::to_string(n));
      if (n > 0 && n < 3)
        settle.set(n + 1); // runs again in the next flush, not inside this one
    });
    return html::div().child(
        html::button().cls("a").on_click([a] { a.set(a.peek() + 1); }),
        html::button().cls("b").on_click([b] { b.set(b.peek() + 1); }),
        html::button().cls("flag").on_click([flag] { flag.set(!flag.peek()); }),
        html::button().cls("settle").on_click([settle] { settle.set(1); }));
  }
};

TEST(Effects, FollowWhatTheirLastRunRead) {
  Probe probe;
  TestApp app(Effects{&probe});
  EXPECT_EQ(probe.log, (std::vector<std::string>{"reads a=0", "once", "settle 0"}));
  probe.log.clear();

  app.click(*app.find_by_class("b")); // not read in the last run
  EXPECT_TRUE(probe.log.empty());
  app.click(*app.find_by_class("flag"));
  app.click(*app.find_by_class("a")); // no longer read
  app.click(*app.find_by_class("b"));
  // The flag flip reruns the first effect, which now reads b=1. The click on a then logs nothing,
  // and the click on b logs b=2.
  EXPECT_EQ(probe.log, (std::vector<std::string>{"reads b=1", "reads b=2"}));
}

TEST(Effects, AWriteOfWhatTheyReadSchedulesOneMoreRun) {
  Probe probe;
  TestApp app(Effects{&probe});
  probe.log.clear();
  app.host().dispatch(*app.find_by_class("settle"), EventName::Click);
  // The io context stopped when it last ran out of work, so it must be restarted. run_one then
  // runs a single handler, which is one flush.
  app.io().restart();
  app.io().run_one(); // one flush: the effect runs once
  EXPECT_EQ(probe.log, (std::vector<std::string>{"settle 1"}));
  app.run_until_idle();
  EXPECT_EQ(probe.log, (std::vector<std::string>{"settle 1", "settle 2", "settle 3"}));
}

// A memo of parity: its reader renders only when the parity changes. A click adds `step`.
struct Parity {
  Probe* probe;
  int step;
  bool operator==(const Parity&) const = default;
  Node render() const {
    auto n = use_signal(0);
    // The memo reads n with get and the render reads only odd, so the component depends on the
    // parity rather than on n.
    auto odd = use_memo([n] { return n.get() % 2 == 1; });
    ++probe->renders;
    return html::button().text(odd.get() ? "odd" : "even").on_click([n, step = step] {
      n.set(n.peek() + step);
    });
  }
};

TEST(Memos, NotifyOnlyWhenTheValueChanges) {
  Probe probe;
  TestApp app(Parity{&probe, 2});
  app.click(*app.find_by_tag("button"));
  app.click(*app.find_by_tag("button"));
  // With a step of 2 the value goes 0, 2, 4 and stays even, so no render follows the first.
  EXPECT_EQ(probe.renders, 1);
  EXPECT_EQ(app.find_by_tag("button")->text(), "even");

  Probe step;
  TestApp stepping(Parity{&step, 1});
  stepping.click(*stepping.find_by_tag("button"));
  EXPECT_EQ(stepping.find_by_tag("button")->text(), "odd");
  // With a step of 1 the value goes from 0 to 1, the parity flips, and there is one more render.
  EXPECT_EQ(step.renders, 2);
}

} // namespace
