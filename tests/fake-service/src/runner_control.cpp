/*
 * Plays the service side of the runner WebSocket protocol for tests. Each accepted connection gets
 * a serve coroutine on the server context that treats the first message as a hello, answers it
 * from a test script or from the token tables, then records every later frame with its arrival
 * time and hands tool results to pending tool calls. Tests act from any thread: their actions go
 * into a per-connection channel that a write coroutine drains in order, and their waits sleep on
 * one condition variable notified after each change. Connections are numbered by arrival and kept
 * after they close, so an index stays valid for the life of the object.
 */
#include "fake_service/runner_control.hpp"

#include "base/uuid.hpp"
#include "fake_service/holds.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <utility>
#include <variant>

namespace fake_service {

namespace asio = boost::asio;
using nlohmann::json;

namespace {

// Yields (error, value) tuples, so a receive on a closed channel ends with an error code instead
// of an exception.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

struct SendText {
  std::string text;
};
struct SendBinary {
  std::string data;
};
struct SendPing {};
struct SendClose {};
struct SendCut {};
struct ShrinkReceiveBuffer {};
// Lets the connection's reads go on, after the actions before it.
struct ResumeReading {
  std::shared_ptr<AnswerGate> hold;
};
using Action = std::variant<SendText, SendBinary, SendPing, SendClose, SendCut, ShrinkReceiveBuffer,
                            ResumeReading>;
using Outbox = asio::experimental::channel<void(boost::system::error_code, Action)>;
using ResultSlot = asio::experimental::channel<void(boost::system::error_code, json)>;

std::string frame(const char* type, const json& data) {
  // "type" first, then "data", as the service writes them.
  return std::string("{\"type\":") + json(type).dump() + ",\"data\":" + data.dump() + "}";
}

// A new runner token is rt_ followed by a random version 4 UUID.
std::string random_token() {
  return "rt_" + base::Uuid::generate_v4().to_string();
}

} // namespace

// The WebSocket route and every serve coroutine hold Impl by shared_ptr, so it stays alive while
// connections run. mutex guards every member except pending.
struct RunnerControl::Impl : std::enable_shared_from_this<Impl> {
  struct Connection {
    std::shared_ptr<WebSocketConnection> socket;
    std::shared_ptr<Outbox> outbox;
    RunnerConnectionInfo info;
    std::vector<std::string> frames;
    // Grows together with frames, one arrival time per frame.
    std::vector<Clock::time_point> times;
    // Cleared by close_connection once the read loop has ended.
    bool open = true;
    // The parsed first message, or null when it was not valid JSON; it is passed to the online
    // hooks.
    json hello;
    std::shared_ptr<AnswerGate> read_hold; // set while the test holds the reading back
  };
  struct PendingCall {
    // Index into connections; close_connection fails every call whose connection it is.
    std::size_t connection;
    std::shared_ptr<ResultSlot> slot;
  };

  explicit Impl(Server& server) : server(server) {}

  Server& server;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  // Single use: default_reply erases an install token when it registers a runner with it.
  std::map<std::string, std::string> install_tokens; // token -> runner id
  // Never erased, so a runner token can say hello any number of times.
  std::map<std::string, std::string> runner_tokens;  // token -> runner id
  // Every runner token minted by default_reply, in the order it was minted.
  std::vector<std::string> issued;
  HelloScript script;
  // Sent after the reply whenever a hello yields a runner id and the connection stays open.
  std::optional<std::string> policy_on_accept;
  using OnlineHook = std::function<void(const std::string&, bool, const json&)>;
  std::vector<OnlineHook> online_hooks;
  // A deque, so emplace_back never moves existing Connection objects.
  std::deque<Connection> connections;
  std::map<std::string, PendingCall> pending; // by tool call id; server thread only

  // --- server thread ---

  static asio::awaitable<void> serve(std::shared_ptr<Impl> self,
                                     std::shared_ptr<WebSocketConnection> socket) {
    std::size_t index = self->open_connection(socket);
    // The first message is treated as the hello even when it is not valid JSON; only later
    // messages are checked for tool results.
    auto first = co_await socket->read();
    if (first) {
      self->record(index, *first);
      self->answer_hello(index, *first);
      while (auto message = co_await socket->read()) {
        self->record(index, *message);
        self->deliver_result(*message);
        // Checked after each message, so a read already in progress when stop_reading is called
        // still completes and is recorded before the loop parks.
        if (auto hold = self->read_hold(index)) {
          co_await hold->wait();
        }
      }
    }
    // Runs on every exit, including a connection that closes before sending any hello.
    self->close_connection(index);
  }

  std::size_t open_connection(const std::shared_ptr<WebSocketConnection>& socket) {
    // Holds up to 1024 actions that have not been received yet; try_send does not queue beyond
    // that.
    auto outbox = std::make_shared<Outbox>(server.context().get_executor(), 1024);
    std::size_t index;
    {
      std::lock_guard lock(mutex);
      index = connections.size();
      Connection& connection = connections.emplace_back();
      connection.socket = socket;
      connection.outbox = outbox;
      connection.info.opened_at = Clock::now();
      connection.info.request = socket->request();
    }
    // Wakes wait_for_connections.
    changed.notify_all();
    // The write loop runs apart from serve, so writes are not stuck behind a parked or pending
    // read.
    asio::co_spawn(server.context(), write_loop(socket, outbox), asio::detached);
    return index;
  }

  static asio::awaitable<void> write_loop(std::shared_ptr<WebSocketConnection> socket,
                                          std::shared_ptr<Outbox> outbox) {
    for (;;) {
      auto [error, action] = co_await outbox->async_receive(use_tuple);
      // The error comes from outbox->close() in close_connection.
      if (error) {
        co_return;
      }
      if (auto* text = std::get_if<SendText>(&action)) {
        co_await socket->write(text->text);
      } else if (auto* binary = std::get_if<SendBinary>(&action)) {
        co_await socket->write_binary(binary->data);
      } else if (std::holds_alternative<SendPing>(action)) {
        co_await socket->ping("stand-in");
      } else if (std::holds_alternative<SendClose>(action)) {
        co_await socket->close();
      } else if (std::holds_alternative<ShrinkReceiveBuffer>(action)) {
        socket->shrink_receive_buffer();
      } else if (auto* resume = std::get_if<ResumeReading>(&action)) {
        resume->hold->open();
      } else {
        socket->cut();
      }
    }
  }

  std::shared_ptr<AnswerGate> read_hold(std::size_t index) const {
    std::lock_guard lock(mutex);
    return connections[index].read_hold;
  }

  void record(std::size_t index, const std::string& message) {
    {
      std::lock_guard lock(mutex);
      connections[index].frames.push_back(message);
      connections[index].times.push_back(Clock::now());
    }
    changed.notify_all();
  }

  HelloReply default_reply(const json& hello) {
    std::lock_guard lock(mutex);
    // A first message that is not a hello is denied, but the connection stays open.
    if (!hello.is_object() || hello.value("type", json()) != "hello") {
      return HelloReply{{denied_frame("expected hello")}, HelloReply::Then::KeepOpen, {}};
    }
    // A known runner token is checked first and may be reused; it is answered with hello_ok and
    // the stored runner id.
    const json runner_token = hello.value("runner_token", json());
    if (runner_token.is_string()) {
      auto known = runner_tokens.find(runner_token.get<std::string>());
      if (known != runner_tokens.end()) {
        return HelloReply{
            {hello_ok_frame(known->second)}, HelloReply::Then::KeepOpen, known->second};
      }
    }
    // An install token is consumed: it is erased, a new runner token is minted and stored in
    // runner_tokens and issued, and the reply is registered. A second hello with the same install
    // token falls through to denied.
    const json install_token = hello.value("install_token", json());
    if (install_token.is_string()) {
      auto known = install_tokens.find(install_token.get<std::string>());
      if (known != install_tokens.end()) {
        std::string runner_id = known->second;
        install_tokens.erase(known);
        std::string token = random_token();
        runner_tokens[token] = runner_id;
        issued.push_back(token);
        return HelloReply{
            {registered_frame(runner_id, token)}, HelloReply::Then::KeepOpen, runner_id};
      }
    }
    return HelloReply{{denied_frame("unknown or used credential")}, HelloReply::Then::KeepOpen, {}};
  }

  void answer_hello(std::size_t index, const std::string& text) {
    // Parses without exceptions; invalid JSON becomes a discarded value, which is stored as null.
    json hello = json::parse(text, nullptr, false);
    HelloScript scripted;
    {
      std::lock_guard lock(mutex);
      scripted = script;
      connections[index].hello = hello.is_discarded() ? json() : hello;
    }
    // The script was copied under the lock and is called outside it, so it may call RunnerControl
    // methods that lock the same mutex. If it returns nullopt, the token check decides.
    std::optional<HelloReply> reply = scripted ? scripted(index, text) : std::nullopt;
    if (!reply) {
      reply = default_reply(hello);
    }
    std::shared_ptr<Outbox> outbox;
    std::optional<std::string> policy;
    std::vector<OnlineHook> hooks;
    {
      std::lock_guard lock(mutex);
      outbox = connections[index].outbox;
      connections[index].info.runner_id = reply->runner_id;
      policy = policy_on_accept;
      hooks = online_hooks;
    }
    changed.notify_all();
    // Frames leave in this order: the reply frames, then the optional policy frame, then the close
    // or cut.
    for (auto& text_frame : reply->frames) {
      outbox->try_send(boost::system::error_code{}, SendText{std::move(text_frame)});
    }
    if (reply->runner_id && policy && reply->then == HelloReply::Then::KeepOpen) {
      outbox->try_send(boost::system::error_code{}, SendText{*policy});
    }
    if (reply->then == HelloReply::Then::Close) {
      outbox->try_send(boost::system::error_code{}, SendClose{});
    } else if (reply->then == HelloReply::Then::Cut) {
      outbox->try_send(boost::system::error_code{}, SendCut{});
    }
    // A hello without a runner id never reports the runner online, so close_connection does not
    // report it offline either.
    if (reply->runner_id) {
      for (const auto& hook : hooks) {
        hook(*reply->runner_id, true, hello);
      }
    }
  }

  // Ignores anything that is not a tool_result object with a string id, and ids with no pending
  // call. Each slot holds one result, so a repeated result for the same id is not queued while the
  // first is unread.
  void deliver_result(const std::string& text) {
    json message = json::parse(text, nullptr, false);
    if (!message.is_object() || message.value("type", json()) != "tool_result" ||
        !message.value("id", json()).is_string()) {
      return;
    }
    auto call = pending.find(message["id"].get<std::string>());
    if (call != pending.end()) {
      call->second.slot->try_send(boost::system::error_code{}, std::move(message));
    }
  }

  void close_connection(std::size_t index) {
    std::shared_ptr<Outbox> outbox;
    std::optional<std::string> runner_id;
    json hello;
    std::vector<OnlineHook> hooks;
    {
      std::lock_guard lock(mutex);
      const Connection& connection = connections[index];
      outbox = connection.outbox;
      runner_id = connection.info.runner_id;
      hello = connection.hello;
      hooks = online_hooks;
    }
    // The runner is offline before anyone waiting for the close hears of it.
    if (runner_id) {
      for (const auto& hook : hooks) {
        hook(*runner_id, false, hello);
      }
    }
    {
      std::lock_guard lock(mutex);
      connections[index].open = false;
      connections[index].info.closed_at = Clock::now();
    }
    changed.notify_all();
    // Ends write_loop, after which try_send drops any actions posted later.
    outbox->close();
    // Pending calls on this connection end at once with connection_aborted, which call_tool_async
    // turns into nullopt.
    for (auto& [id, call] : pending) {
      if (call.connection == index) {
        call.slot->try_send(asio::error::connection_aborted, json());
      }
    }
  }

  // --- any thread ---

  void act(std::size_t index, Action action) {
    std::shared_ptr<Outbox> outbox;
    {
      std::lock_guard lock(mutex);
      // Unknown indexes are ignored.
      if (index >= connections.size()) {
        return;
      }
      outbox = connections[index].outbox;
    }
    // try_send runs on the server context, so the channel is touched only there, like serve and
    // write_loop.
    asio::post(server.context(), [outbox, action = std::move(action)]() mutable {
      outbox->try_send(boost::system::error_code{}, std::move(action));
    });
  }

  // The caller must hold mutex. The search runs from the newest connection down, so after a
  // reconnect the latest open connection for the runner wins.
  std::optional<std::size_t> live_connection_locked(const std::string& runner_id) const {
    for (std::size_t i = connections.size(); i-- > 0;) {
      if (connections[i].open && connections[i].info.runner_id == runner_id) {
        return i;
      }
    }
    return std::nullopt;
  }

  template <class Predicate> bool wait(Clock::duration timeout, Predicate predicate) const {
    std::unique_lock lock(mutex);
    // Returns the predicate's final value, so false means it was still false when the timeout ran
    // out.
    return changed.wait_for(lock, timeout, predicate);
  }
};

RunnerControl::RunnerControl(Server& server) : impl_(std::make_shared<Impl>(server)) {
  // The route captures its own shared_ptr to Impl and passes it into each serve coroutine.
  server.websocket(
      kRunnerControlPath,
      WebSocketRoute{nullptr, [impl = impl_](std::shared_ptr<WebSocketConnection> socket) {
                       return Impl::serve(impl, std::move(socket));
                     }});
}

RunnerControl::~RunnerControl() = default;

void RunnerControl::add_install_token(std::string install_token, std::string runner_id) {
  std::lock_guard lock(impl_->mutex);
  impl_->install_tokens[std::move(install_token)] = std::move(runner_id);
}

void RunnerControl::add_runner_token(std::string runner_token, std::string runner_id) {
  std::lock_guard lock(impl_->mutex);
  impl_->runner_tokens[std::move(runner_token)] = std::move(runner_id);
}

std::vector<std::string> RunnerControl::issued_runner_tokens() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->issued;
}

void RunnerControl::script_hello(HelloScript script) {
  std::lock_guard lock(impl_->mutex);
  impl_->script = std::move(script);
}

void RunnerControl::send_policy_on_accept(std::optional<std::string> policy_frame) {
  std::lock_guard lock(impl_->mutex);
  impl_->policy_on_accept = std::move(policy_frame);
}

void RunnerControl::on_online_change(
    std::function<void(const std::string&, bool, const nlohmann::json&)> hook) {
  std::lock_guard lock(impl_->mutex);
  impl_->online_hooks.push_back(std::move(hook));
}

std::size_t RunnerControl::connection_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections.size();
}

// Counts every connection ever opened, closed ones included.
bool RunnerControl::wait_for_connections(std::size_t count, Clock::duration timeout) const {
  return impl_->wait(timeout, [&] { return impl_->connections.size() >= count; });
}

RunnerConnectionInfo RunnerControl::connection(std::size_t index) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections.at(index).info;
}

// Also false while index is beyond the connections opened so far.
bool RunnerControl::wait_for_close(std::size_t index, Clock::duration timeout) const {
  return impl_->wait(timeout, [&] {
    return index < impl_->connections.size() && !impl_->connections[index].open;
  });
}

std::vector<std::string> RunnerControl::frames(std::size_t index) const {
  std::lock_guard lock(impl_->mutex);
  return index < impl_->connections.size() ? impl_->connections[index].frames
                                           : std::vector<std::string>{};
}

bool RunnerControl::wait_for_frames(std::size_t index, std::size_t count,
                                    Clock::duration timeout) const {
  return impl_->wait(timeout, [&] {
    return index < impl_->connections.size() && impl_->connections[index].frames.size() >= count;
  });
}

// Returns the first frame at or after from whose type matches, skipping frames that are not JSON
// objects. The scan restarts at from on every wake-up. Returns nullopt on timeout.
std::optional<std::string> RunnerControl::wait_for_frame_of_type(std::size_t index,
                                                                 const std::string& type,
                                                                 Clock::duration timeout,
                                                                 std::size_t from) const {
  std::optional<std::string> found;
  impl_->wait(timeout, [&] {
    if (index >= impl_->connections.size()) {
      return false;
    }
    const auto& frames = impl_->connections[index].frames;
    for (std::size_t i = from; i < frames.size(); ++i) {
      json message = json::parse(frames[i], nullptr, false);
      if (message.is_object() && message.value("type", json()) == type) {
        found = frames[i];
        return true;
      }
    }
    return false;
  });
  return found;
}

std::vector<RunnerControl::Clock::time_point> RunnerControl::frame_times(std::size_t index) const {
  std::lock_guard lock(impl_->mutex);
  return index < impl_->connections.size() ? impl_->connections[index].times
                                           : std::vector<Clock::time_point>{};
}

void RunnerControl::send(std::size_t index, std::string text) {
  impl_->act(index, SendText{std::move(text)});
}
void RunnerControl::send_binary(std::size_t index, std::string data) {
  impl_->act(index, SendBinary{std::move(data)});
}
void RunnerControl::ping(std::size_t index) {
  impl_->act(index, SendPing{});
}
void RunnerControl::close(std::size_t index) {
  impl_->act(index, SendClose{});
}
void RunnerControl::cut(std::size_t index) {
  // ResumeReading is queued after SendCut, so a parked read loop goes on only once the socket is
  // cut.
  impl_->act(index, SendCut{});
  resume_reading(index); // the reads then see the end
}

// Only the first call makes a gate, and a second call while held does nothing. The receive buffer
// is shrunk through the outbox.
void RunnerControl::stop_reading(std::size_t index) {
  {
    std::lock_guard lock(impl_->mutex);
    if (index >= impl_->connections.size() || impl_->connections[index].read_hold) {
      return;
    }
    impl_->connections[index].read_hold = std::make_shared<AnswerGate>();
  }
  impl_->act(index, ShrinkReceiveBuffer{});
}

void RunnerControl::resume_reading(std::size_t index) {
  std::shared_ptr<AnswerGate> hold;
  {
    std::lock_guard lock(impl_->mutex);
    if (index < impl_->connections.size()) {
      // The hold is cleared at once, so a later stop_reading makes a new gate, but the gate opens
      // only when write_loop reaches it, after the actions queued before it.
      hold = std::exchange(impl_->connections[index].read_hold, nullptr);
    }
  }
  if (hold) {
    impl_->act(index, ResumeReading{std::move(hold)});
  }
}

std::optional<std::size_t> RunnerControl::live_connection(const std::string& runner_id) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->live_connection_locked(runner_id);
}

// The newest open connection with any runner id, whether that id came from default_reply or from a
// script.
std::optional<std::size_t> RunnerControl::newest_live_connection() const {
  std::lock_guard lock(impl_->mutex);
  for (std::size_t i = impl_->connections.size(); i-- > 0;) {
    if (impl_->connections[i].open && impl_->connections[i].info.runner_id) {
      return i;
    }
  }
  return std::nullopt;
}

bool RunnerControl::online(const std::string& runner_id) const {
  return live_connection(runner_id).has_value();
}

// Must run on the server context, since it reads and writes pending. Returns nullopt when the
// runner has no live connection, when the timeout fires first, or when the connection closes with
// the call pending.
asio::awaitable<std::optional<json>>
RunnerControl::call_tool_async(std::string runner_id, std::string tool, json args,
                               std::optional<std::string> approval_id, Clock::duration timeout) {
  // Keeps Impl alive across the co_await.
  std::shared_ptr<Impl> impl = impl_;
  auto index = live_connection(runner_id);
  if (!index) {
    co_return std::nullopt;
  }
  std::string id = base::Uuid::generate_v4().to_string();
  auto slot = std::make_shared<ResultSlot>(impl->server.context().get_executor(), 1);
  impl->pending[id] = Impl::PendingCall{*index, slot};
  impl->act(*index, SendText{tool_call_frame(id, tool, args, approval_id)});

  asio::steady_timer timer(impl->server.context(), timeout);
  // wait_for_one completes on the first of the two operations and cancels the other. When the
  // timeout wins, the receive is cancelled, result_error is set and the call gives nullopt.
  auto [order, result_error, result, timer_error] =
      co_await asio::experimental::make_parallel_group(slot->async_receive(asio::deferred),
                                                       timer.async_wait(asio::deferred))
          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  // Erased on every path, so a late result finds no slot and deliver_result drops it.
  impl->pending.erase(id);
  if (result_error) {
    co_return std::nullopt;
  }
  co_return std::move(result);
}

// Blocks until call_tool_async finishes. Calling it on the thread that runs the server context
// would block the very thread the coroutine needs.
std::optional<json> RunnerControl::call_tool(const std::string& runner_id, const std::string& tool,
                                             const json& args,
                                             const std::optional<std::string>& approval_id,
                                             Clock::duration timeout) {
  std::promise<std::optional<json>> answer;
  auto future = answer.get_future();
  // answer is captured by reference; future.get() keeps this frame alive until set_value has run.
  asio::co_spawn(
      impl_->server.context(),
      [this, runner_id, tool, args, approval_id, timeout, &answer]() -> asio::awaitable<void> {
        answer.set_value(co_await call_tool_async(runner_id, tool, args, approval_id, timeout));
      },
      asio::detached);
  return future.get();
}

std::string RunnerControl::registered_frame(const std::string& runner_id,
                                            const std::string& runner_token) {
  return frame("registered", json{{"runner_id", runner_id}, {"runner_token", runner_token}});
}

std::string RunnerControl::hello_ok_frame(const std::string& runner_id) {
  return frame("hello_ok", json{{"runner_id", runner_id}});
}

std::string RunnerControl::denied_frame(const std::string& reason) {
  return frame("denied", json{{"reason", reason}});
}

std::string RunnerControl::policy_frame(const std::string& shell_mode,
                                        const std::vector<std::string>& allowlist,
                                        const std::string& fs_write_mode) {
  return frame("policy", json{{"shell_mode", shell_mode},
                              {"shell_allowlist", allowlist},
                              {"fs_write_mode", fs_write_mode}});
}

std::string RunnerControl::tool_call_frame(const std::string& id, const std::string& tool,
                                           const json& args,
                                           const std::optional<std::string>& approval_id) {
  json data{{"id", id}, {"tool", tool}, {"args", args}};
  // The approval_id key is always present, and is null when no id is given.
  data["approval_id"] = approval_id ? json(*approval_id) : json();
  return frame("tool_call", data);
}

// Both callbacks capture control and state by reference, so both must outlive the links. Runners
// created in state become install tokens here, and online changes reach state with platform and
// version read from the hello.
void link_runner_control(RunnerControl& control, State& state) {
  state.on_runner_created([&control](const CreatedRunner& runner) {
    control.add_install_token(runner.install_token, runner.runner_id);
  });
  control.on_online_change([&state](const std::string& runner_id, bool online, const json& hello) {
    // A hello field is passed on only when it is a string; otherwise nullopt.
    auto text = [&hello](const char* key) -> std::optional<std::string> {
      if (hello.is_object() && hello.contains(key) && hello[key].is_string()) {
        return hello[key].get<std::string>();
      }
      return std::nullopt;
    };
    state.set_runner_online(runner_id, online, text("platform"), text("version"));
  });
}

} // namespace fake_service
