#pragma once
// Coroutine handles: a long-lived task of an instance with an unbounded queue of messages.
//
//   auto sender = use_coroutine<ClientMessage>(bridge_task, conversation_id); // a hook
//   sender.send(ClientMessage::Approve{...});                           // never blocks
//
// `body(receiver, args...)` is spawned once, on the first render, as a task of the instance; the
// queue closes and the task is cancelled when the instance unmounts.
//
// UI thread only.

#include "framework/reactive/hooks.hpp"
#include "framework/task/channel.hpp"
#include "framework/task/spawn.hpp"

#include <utility>

namespace framework {

template <class T> class Coroutine {
public:
  Coroutine() = default;
  explicit Coroutine(Channel<T> channel) : channel_(std::move(channel)) {}

  // Queues a message for the task; dropped once the instance is gone.
  void send(T message) const { channel_.send(std::move(message)); }

  friend bool operator==(const Coroutine& a, const Coroutine& b) {
    return a.channel_.same_queue(b.channel_);
  }

private:
  Channel<T> channel_;
};

template <class T, class Body, class... Args> Coroutine<T> use_coroutine(Body body, Args... args) {
  return use_hook([&] {
    Channel<T> channel;
    spawn(body(channel, std::move(args)...));
    return Coroutine<T>(channel);
  });
}

} // namespace framework
