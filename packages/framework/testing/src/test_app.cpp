/*
 * Puts a Runtime on a HeadlessHost and an io context that the test drives by hand. Each
 * interaction dispatches to the host and then runs queued work until none is left, so assertions
 * see a settled page. Destruction unmounts: the runtime goes first, then the loop is drained.
 */
#include "framework/host/headless/test_app.hpp"

#include "framework/detail/core.hpp"
#include "framework/task/ui_executor.hpp"

#include <thread>

namespace framework::headless {

TestApp::TestApp(Node root, Start start)
    : runtime_(
          std::make_unique<Runtime>(host_, make_io_context_ui_executor(io_), std::move(root))) {
  // With any other start the first render waits until the caller runs the loop.
  if (start == Start::Now)
    run_until_idle();
}

TestApp::~TestApp() {
  unmount();
}

void TestApp::run_until_idle() {
  for (;;) {
    // The context stays stopped after running out of work until it is restarted. Passes repeat
    // because handlers may post more, and the loop ends only when a pass runs nothing.
    io_.restart();
    if (io_.poll() == 0)
      break;
  }
}

void TestApp::run_for(std::chrono::milliseconds duration) {
  // The loop returns as soon as it has nothing pending; answers from other threads may still come.
  const auto deadline = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < deadline) {
    run_one_pass(std::chrono::milliseconds(5));
  }
}

void TestApp::run_one_pass(std::chrono::milliseconds limit) {
  io_.restart();
  // run_for waits up to the limit for timers or work from other threads, then everything that
  // became ready is drained.
  io_.run_for(limit);
  run_until_idle();
}

bool TestApp::run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  run_until_idle();
  // done is checked before each pass. A timeout may overshoot the deadline by about one pass plus
  // the 1 ms sleep, and then false is returned.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    run_one_pass(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void TestApp::unmount() {
  // The runtime is reset before draining so the work its teardown posts still runs. A second call,
  // from the destructor after an explicit unmount, resets an empty pointer and only drains.
  runtime_.reset();
  run_until_idle();
}

detail::Current TestApp::root_context() {
  detail::RuntimeCore& core = runtime_->core();
  return {&core, &core.root_scope(), nullptr};
}

bool TestApp::dispatch(NodeRef target, EventName name, const EventData& data) {
  // The result is the host's, computed before the runtime handles the posted event messages.
  bool prevented = host_.dispatch(target, name, data);
  run_until_idle();
  return prevented;
}

bool TestApp::click(NodeRef target) {
  return dispatch(target, EventName::Click, {});
}
bool TestApp::mousedown(NodeRef target) {
  return dispatch(target, EventName::MouseDown, {});
}
bool TestApp::submit(NodeRef target) {
  return dispatch(target, EventName::Submit, {});
}
bool TestApp::focusin(NodeRef target) {
  return dispatch(target, EventName::FocusIn, {});
}
bool TestApp::focusout(NodeRef target) {
  return dispatch(target, EventName::FocusOut, {});
}

bool TestApp::input(NodeRef target, std::string value) {
  return dispatch(target, EventName::Input, {.value = std::move(value)});
}

bool TestApp::change(NodeRef target, std::string value) {
  return dispatch(target, EventName::Change, {.value = std::move(value)});
}

bool TestApp::keydown(NodeRef target, std::string key, bool shift, bool composing) {
  return dispatch(target, EventName::KeyDown,
                  {.key = std::move(key), .shift_key = shift, .is_composing = composing});
}

} // namespace framework::headless
