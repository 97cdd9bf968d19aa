#pragma once
// A component under test on the headless host, with a deterministic single-threaded UI loop:
//
//   TestApp app(Counter{.start = 1});              // mounted and rendered
//   app.click(*app.find_by_text("+"));            // dispatch, then run until idle
//   EXPECT_EQ(app.find_by_class("count")->text(), "2");
//
// Every action runs the UI loop until nothing is left to do. Timers of the loop are real: use
// `run_for` to let time pass.

#include "framework/dom/node.hpp"
#include "framework/host/headless/headless_host.hpp"
#include "framework/reactive/signal.hpp"
#include "framework/runtime.hpp"

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <functional>
#include <memory>

namespace framework::headless {

class TestApp {
public:
  enum class Start { Now, Later };
  // Mounts `root`; with Start::Later nothing runs until the first `run_until_idle`.
  explicit TestApp(Node root, Start start = Start::Now);
  ~TestApp();
  TestApp(const TestApp&) = delete;
  TestApp& operator=(const TestApp&) = delete;

  // Runs the UI loop until no work is ready (pending timers and I/O are left waiting).
  void run_until_idle();
  // Runs the UI loop for `duration` of real time, even while it has no work of its own (answers
  // from other threads arrive meanwhile), then until idle.
  void run_for(std::chrono::milliseconds duration);
  // Runs the UI loop until `done` holds or `limit` of real time passes; false when time ran out.
  // Answers from other threads (a stand-in service, a runner) arrive while the loop has nothing
  // pending, so it sleeps briefly between passes instead of spinning.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit);
  // Unmounts everything now (as the end of the program or a test would), then runs until idle.
  void unmount();

  HeadlessHost& host() { return host_; }
  boost::asio::io_context& io() { return io_; }
  Runtime& runtime() { return *runtime_; }

  // Queries, as on the host.
  std::optional<NodeRef> find_by_id(std::string_view id) { return host_.find_by_id(id); }
  std::optional<NodeRef> find_by_class(std::string_view name) { return host_.find_by_class(name); }
  std::vector<NodeRef> find_all_by_class(std::string_view name) {
    return host_.find_all_by_class(name);
  }
  std::vector<NodeRef> find_all_by_tag(std::string_view tag) { return host_.find_all_by_tag(tag); }
  std::optional<NodeRef> find_by_text(std::string_view text) { return host_.find_by_text(text); }
  std::optional<NodeRef> find_by_tag(std::string_view tag) {
    auto all = host_.find_all_by_tag(tag);
    if (all.empty())
      return std::nullopt;
    return all.front();
  }
  std::string html() { return host_.main().html(); }

  // Events: dispatched, then the loop runs until idle. Each returns whether the page prevented
  // the default action.
  bool click(NodeRef target);
  bool mousedown(NodeRef target);
  bool submit(NodeRef target);
  bool input(NodeRef target, std::string value);
  bool change(NodeRef target, std::string value);
  bool keydown(NodeRef target, std::string key, bool shift = false, bool composing = false);
  bool focusin(NodeRef target);
  bool focusout(NodeRef target);
  bool dispatch(NodeRef target, EventName name, const EventData& data);

  // A signal owned by the app itself (lives until the app goes), e.g. to drive a component's
  // properties from the test.
  template <class T> Signal<T> signal(T initial) {
    detail::CurrentGuard guard(root_context());
    return Signal<T>::create(std::move(initial));
  }
  // Runs `f` as UI code of the app (as an event handler would), then runs until idle.
  template <class F> void act(F&& f) {
    {
      detail::CurrentGuard guard(root_context());
      f();
    }
    run_until_idle();
  }

private:
  detail::Current root_context();
  // Runs the ready work and waits up to `limit` for more, then runs until idle.
  void run_one_pass(std::chrono::milliseconds limit);

  boost::asio::io_context io_;
  HeadlessHost host_;
  std::unique_ptr<Runtime> runtime_;
};

} // namespace framework::headless
