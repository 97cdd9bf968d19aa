/*
 * Tests that tasks spawned from a component's effect run on the UI loop, write signals when they
 * finish, and end with the component. UntilClicked shows a child until its button is clicked, and
 * the click unmounts the child while the child's task is suspended. Worker's task sets Flags
 * before and after a timer wait. LongWaiter's task marks its frame's destruction. The last test
 * posts work through the GLib UI executor and turns the GLib loop by hand.
 */
#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <glib.h>
#include <gtest/gtest.h>
#include <test_support/waits.hpp>

namespace {

using namespace framework;
using framework::headless::TestApp;
using namespace std::chrono_literals;

// Set by the coroutine before and after its suspension, so a test can tell whether it ever
// resumed.
struct Flags {
  bool started = false;
  bool continued = false;
};

// Shows `child` until the button is clicked, which unmounts it.
template <class Child> struct UntilClicked {
  Child child;
  bool operator==(const UntilClicked&) const = default;
  Node render() const {
    auto show = use_signal(true);
    // The click sets `show` to false, so the next render drops `child`; that is how these tests
    // unmount a running task's owner.
    return html::div().child(html::button().on_click([show] { show.set(false); }),
                             show.get() ? Node(child) : Node());
  }
};

boost::asio::awaitable<void> slow(Flags* flags, Signal<int> out) {
  flags->started = true;
  // The timer uses the coroutine's own executor, so its resumption comes through the loop the test
  // drives.
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, 30ms);
  co_await timer.async_wait(boost::asio::use_awaitable);
  flags->continued = true;
  out.set(1);
}

struct Worker {
  Flags* flags;
  bool operator==(const Worker&) const = default;
  Node render() const {
    auto out = use_signal(0);
    use_effect([flags = flags, out] { spawn(slow(flags, out)); });
    return html::p().cls("out").text(std::to_string(out.get()));
  }
};

TEST(Tasks, RunOnTheUiLoopAndWriteWhenDone) {
  Flags flags;
  TestApp app(UntilClicked<Worker>{{&flags}});
  EXPECT_TRUE(flags.started);
  // run_until turns the loop until `continued` is set or five seconds pass; the 30 ms wait fits
  // well within that.
  ASSERT_TRUE(app.run_until([&] { return flags.continued; }, 5s));
  EXPECT_EQ(app.find_by_class("out")->text(), "1");
}

TEST(Tasks, UnmountCancelsWithoutAnotherContinuation) {
  Flags flags;
  TestApp app(UntilClicked<Worker>{{&flags}});
  ASSERT_TRUE(flags.started);
  // The click comes while `slow` is still suspended in its 30 ms timer wait.
  app.click(*app.find_by_tag("button"));
  // Once the loop has nothing left, the task's timer can no longer resume it.
  EXPECT_TRUE(test_support::runs_dry(app));
  EXPECT_FALSE(flags.continued);
}

// Closed when the task's frame goes.
struct FrameGuard {
  bool* gone;
  ~FrameGuard() { *gone = true; }
};

boost::asio::awaitable<void> wait_long(bool* gone) {
  // Its destructor runs only when the coroutine frame is destroyed, whether by finishing or by
  // cancellation.
  FrameGuard guard{gone};
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, 60s);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

struct LongWaiter {
  bool* gone;
  bool operator==(const LongWaiter&) const = default;
  Node render() const {
    use_effect([gone = gone] { spawn(wait_long(gone)); });
    return Node();
  }
};

TEST(Tasks, UnmountEndsThePendingOperationAndFreesTheTask) {
  bool gone = false;
  TestApp app(UntilClicked<LongWaiter>{{&gone}});
  ASSERT_FALSE(gone);
  app.click(*app.find_by_tag("button"));
  // The test checks straight after the click without turning the loop itself, so the frame must
  // already be gone.
  EXPECT_TRUE(gone); // its timer (a socket, a listener) does not outlive the component
}

TEST(UiExecutor, GlibLoopRunsPostedWorkLaterAndInOrder) {
  boost::asio::io_context io;
  boost::asio::any_io_executor any = make_glib_ui_executor(io); // usable as an I/O executor
  EXPECT_EQ(&boost::asio::query(any, boost::asio::execution::context), &io);
  std::vector<int> order;
  for (int i = 0; i < 3; ++i)
    boost::asio::post(any, [&order, i] { order.push_back(i); });
  // Posting queues the work and does not run it inline, so nothing has run before the loop turns.
  EXPECT_TRUE(order.empty());
  // Up to 100 non-blocking iterations of the default GLib context, stopping once all three
  // handlers have run.
  for (int spins = 0; spins < 100 && order.size() < 3; ++spins)
    g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

} // namespace
