#pragma once
// Waiting for the event a test means instead of for a guessed time. Each limit only guards
// against a hang: pick it generously, never as the time something should take. Free of other
// packages: `App` is a headless test app (run_until_idle, run_until, io) and `Client` the
// server functions' client (calls_in_flight).

#include <algorithm>
#include <chrono>
#include <thread>

namespace test_support {

// Whether `condition`, made true by another thread, held within `limit`; looked at every few
// milliseconds.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Runs `app`'s loop until it has nothing left at all: no handler, no timer, no socket, no task
// waiting on one. After an unmount this is the moment from which nothing of what went can act
// again: whatever it still did has happened. False when something was still pending at `limit`
// (the loop ran that long, doing what came due).
template <class App>
bool runs_dry(App& app, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  auto& io = app.io();
  io.restart();
  io.run_for(limit);
  return io.stopped();
}

// Runs `app`'s UI loop until `client` has no call in flight and every answer has been handled,
// also those of the calls the handlers started in turn. Afterwards each call the page started is
// in the stand-in's request log and its outcome is on screen: a test can tell "nothing was sent"
// or "the failure changed nothing" without hoping that a pause was long enough. (Timers of the
// page are not waited for.) False when calls were still in flight at `limit`.
template <class App, class Client>
bool settle(App& app, const Client* client,
            std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  if (client == nullptr) {
    app.run_until_idle();
    return true;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (!app.run_until([&] { return client->calls_in_flight() == 0; },
                       std::max(left, std::chrono::milliseconds(0)))) {
      return false;
    }
    // The last outcomes were posted to the loop before the count fell: handle them, and look
    // again in case they started calls of their own.
    app.run_until_idle();
    if (client->calls_in_flight() == 0) {
      return true;
    }
  }
}

} // namespace test_support
