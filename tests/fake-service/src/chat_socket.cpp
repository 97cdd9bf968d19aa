/*
 * Serves the chat WebSocket: each connection is authorised, recorded for the tests and run by
 * three coroutines on the server thread. The read loop in serve records every incoming frame and
 * turns user messages into requests and approve messages into decisions; answer_loop takes
 * requests one at a time and runs a scripted or keyword answer through an AnswerContext;
 * write_loop drains the outbox that answers, runner changes and test actions all feed, and observe
 * stores what was written into the conversation. The test-facing ChatSocket methods share records,
 * script and pace under one mutex, with a condition variable behind the waits.
 */
#include "fake_service/chat_socket.hpp"

#include "base/uuid.hpp"
#include "chat_answer.hpp"
#include "fake_service/server_functions.hpp"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/url/decode_view.hpp>
#include <boost/url/pct_string_view.hpp>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace fake_service {

namespace asio = boost::asio;
using nlohmann::json;

namespace {

// Receives and waits yield an (error, value) tuple instead of throwing, so a closed channel or
// cancelled timer shows up as an error code.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
// Applies per runner, so trying two online runners can take up to twice this.
constexpr auto kToolTimeout = std::chrono::seconds(30);

struct SendText {
  std::string text;
};
struct SendBinary {
  std::string data;
};
struct SendClose {};
struct SendCut {};
using Action = std::variant<SendText, SendBinary, SendClose, SendCut>;
using Outbox = asio::experimental::channel<void(boost::system::error_code, Action)>;
using Requests = asio::experimental::channel<void(boost::system::error_code, ChatRequest)>;

// Who opens which conversation.
struct Access {
  std::string user_id;
  std::string conversation_id;
};

// Splits the comma-separated header and trims spaces and tabs from each item: "a, b" gives "a" and
// "b". A trailing comma adds an empty item, and a missing header gives none.
std::vector<std::string> offered_subprotocols(const HttpRequest& request) {
  std::vector<std::string> offered;
  std::string header = request.header("Sec-WebSocket-Protocol").value_or("");
  std::size_t start = 0;
  while (start <= header.size() && !header.empty()) {
    std::size_t end = std::min(header.find(',', start), header.size());
    std::string item = header.substr(start, end - start);
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    offered.push_back(std::move(item));
    start = end + 1;
  }
  return offered;
}

// A segment that is not valid percent-encoding is used as it stands instead of being refused.
std::string decoded_segment(const std::string& segment) {
  auto encoded = boost::urls::make_pct_string_view(segment);
  if (!encoded) {
    return segment;
  }
  std::string decoded;
  for (char c : encoded->decode()) {
    decoded += c;
  }
  return decoded;
}

// The member and the conversation of a handshake, or the refusal to answer it with.
std::variant<Access, HttpResponse> authorise(State& state, const HttpRequest& request) {
  auto offered = offered_subprotocols(request);
  auto segments = request.segments();
  // Exactly two subprotocols are required, the chat one first and a second that is looked up in
  // data.sessions to give the member's id; the path must have four segments, the third naming the
  // conversation.
  if (offered.size() != 2 || offered[0] != kChatSubprotocol || segments.size() != 4) {
    return error_answer(401, "not signed in");
  }
  std::string conversation_id = decoded_segment(segments[2]);
  // Session and conversation are checked inside one state update, so both lookups see the same
  // state.
  return state.update([&](Data& data) -> std::variant<Access, HttpResponse> {
    auto session = data.sessions.find(offered[1]);
    if (session == data.sessions.end()) {
      return error_answer(401, "not signed in");
    }
    // The lookup is given the member's id, so the answer is 404 whenever data.conversation finds
    // nothing for this member.
    if (!data.conversation(conversation_id, session->second)) {
      return error_answer(404, "conversation not found");
    }
    return Access{session->second, conversation_id};
  });
}

std::optional<std::string> string_member(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) {
    return std::nullopt;
  }
  return found->get<std::string>();
}

// The "type" of an event as an answer sends it; empty for anything else.
std::string event_type(const std::string& text) {
  // Parsing without exceptions turns malformed text into a discarded value, whose lookup finds
  // nothing and gives the empty type.
  return string_member(json::parse(text, nullptr, false), "type").value_or("");
}

} // namespace

struct ChatSocket::Impl : std::enable_shared_from_this<Impl> {
  // A connection's server-thread side.
  struct Live {
    // The outbox holds up to 4096 actions before senders wait and the requests channel up to 256
    // messages; the wake timer starts at the far future so only a cancel ends a wait on it.
    explicit Live(const asio::any_io_executor& executor)
        : outbox(executor, 4096), requests(executor, 256),
          wake(executor, asio::steady_timer::time_point::max()) {}

    std::shared_ptr<WebSocketConnection> socket;
    Access access;
    Outbox outbox;
    Requests requests;
    // A later decision for the same id overwrites an earlier one.
    std::map<std::string, bool> decisions; // approval id -> approved
    asio::steady_timer wake;               // cancelled when a decision arrives or the end comes
    // Cleared once the read loop ends; await_approval and runner updates check it.
    bool open = true;
    // The answer being streamed, as it is stored once it ends.
    std::string answer_text;
    // True from the first token, tool, approval or sub-agent frame of an answer until its done
    // frame, its error frame or the connection's end.
    bool answering = false;
  };
  struct Record {
    ChatConnectionInfo info;
    // Every frame received from the client, in arrival order; frames the server writes are not
    // kept here.
    std::vector<std::string> frames;
    std::shared_ptr<Live> live;
  };

  Impl(Server& server, State& state, RunnerControl& runners)
      : server(server), state(state), runners(runners) {}

  Server& server;
  State& state;
  RunnerControl& runners;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  ChatScript script;
  ChatPace pace;
  Holds event_holds;
  std::function<void(const std::string&, const std::string&)> frame_observer;
  // Only ever appended to, so a record's index stays valid and serves as the connection's id in
  // every test call.
  std::deque<Record> records;

  // --- server thread

  static asio::awaitable<void> serve(std::shared_ptr<Impl> self,
                                     std::shared_ptr<WebSocketConnection> socket) {
    auto access = authorise(self->state, socket->request());
    if (!std::holds_alternative<Access>(access)) {
      co_return; // the member's session ended between the handshake and now
    }
    auto live = std::make_shared<Live>(self->server.context().get_executor());
    live->socket = socket;
    live->access = std::get<Access>(std::move(access));
    // The record is opened before either loop starts, so the index exists before any frame is
    // recorded or any test action can target it.
    std::size_t index = self->open_record(live);
    asio::co_spawn(self->server.context(), write_loop(self, live), asio::detached);
    asio::co_spawn(self->server.context(), answer_loop(self, live, index), asio::detached);
    // Queued before the read loop so the runner status is the first frame the client gets; the new
    // outbox is empty, so try_send has room.
    live->outbox.try_send(boost::system::error_code{},
                          SendText{chat_frames::runner_status(
                              self->member_online(live->access.user_id, std::nullopt))});
    // The loop ends when the socket yields no message; recording comes before handling so a test
    // sees a frame even when receive ignores it.
    while (auto message = co_await socket->read()) {
      self->record_frame(index, *message);
      self->receive(index, *live, *message);
    }
    self->close_record(index, *live);
  }

  std::size_t open_record(const std::shared_ptr<Live>& live) {
    std::size_t index;
    {
      std::lock_guard lock(mutex);
      index = records.size();
      Record& record = records.emplace_back();
      record.info.request = live->socket->request();
      record.info.conversation_id = live->access.conversation_id;
      record.info.user_id = live->access.user_id;
      record.info.opened_at = Clock::now();
      record.live = live;
    }
    // Waiters are notified after the lock is released, so they can take the mutex at once.
    changed.notify_all();
    return index;
  }

  void record_frame(std::size_t index, const std::string& message) {
    std::function<void(const std::string&, const std::string&)> observer;
    std::string conversation_id;
    {
      std::lock_guard lock(mutex);
      records[index].frames.push_back(message);
      // The observer is copied under the lock and called outside it, so it may call back into
      // ChatSocket without deadlocking on the non-recursive mutex.
      observer = frame_observer;
      conversation_id = records[index].info.conversation_id;
    }
    changed.notify_all();
    if (observer) {
      observer(conversation_id, message);
    }
  }

  void close_record(std::size_t index, Live& live) {
    // Closing both channels ends write_loop and answer_loop at their next receive, and cancelling
    // wake lets await_approval see that open is false and return no decision.
    live.open = false;
    live.outbox.close();
    live.requests.close();
    live.wake.cancel();
    // Text streamed before the end is stored as the assistant's message, so the conversation keeps
    // a cut answer.
    store_unfinished_answer(live);
    {
      std::lock_guard lock(mutex);
      records[index].info.closed_at = Clock::now();
    }
    changed.notify_all();
  }

  void receive(std::size_t index, Live& live, const std::string& text) {
    // Malformed JSON, non-objects and unknown types are ignored without a reply.
    json message = json::parse(text, nullptr, false);
    if (!message.is_object()) {
      return;
    }
    std::string type = string_member(message, "type").value_or("");
    if (type == "user_message") {
      auto content = string_member(message, "content");
      if (!content) {
        return;
      }
      // The member's message is stored on arrival, before its answer starts, so each user turn
      // precedes its assistant turn.
      store_message(live.access.conversation_id, "user", *content);
      // The request carries the raw frame as well as the parsed content; a missing or non-string
      // model or mode stays empty.
      live.requests.try_send(boost::system::error_code{},
                             ChatRequest{index, live.access.conversation_id, live.access.user_id,
                                         text, *content, string_member(message, "model"),
                                         string_member(message, "mode")});
    } else if (type == "approve") {
      auto approval_id = string_member(message, "approval_id");
      auto approve = message.find("approve");
      if (approval_id && approve != message.end() && approve->is_boolean()) {
        live.decisions[*approval_id] = approve->get<bool>();
        // Cancelling wake wakes every await_approval waiting on this connection; each rechecks
        // decisions for its own id.
        live.wake.cancel();
      }
    }
  }

  static asio::awaitable<void> write_loop(std::shared_ptr<Impl> self, std::shared_ptr<Live> live) {
    for (;;) {
      auto [error, action] = co_await live->outbox.async_receive(use_tuple);
      if (error) {
        co_return;
      }
      // Actions are performed one at a time, so frames reach the socket in the order they were
      // queued.
      co_await perform(*self, *live, std::move(action));
    }
  }

  static asio::awaitable<void> perform(Impl& self, Live& live, Action action) {
    if (auto* text = std::get_if<SendText>(&action)) {
      bool written = co_await live.socket->write(text->text);
      // Only text that was written is observed, so the stored conversation matches what the client
      // could receive.
      if (written) {
        self.observe(live, text->text);
      }
    } else if (auto* binary = std::get_if<SendBinary>(&action)) {
      co_await live.socket->write_binary(binary->data);
    } else if (std::holds_alternative<SendClose>(action)) {
      co_await live.socket->close();
    } else {
      // Cutting is immediate and not awaited.
      live.socket->cut();
    }
  }

  static asio::awaitable<void> answer_loop(std::shared_ptr<Impl> self, std::shared_ptr<Live> live,
                                           std::size_t index);

  // What the service stores of what it sent: the answer's text with its marks once it ends, and
  // a new title.
  void observe(Live& live, const std::string& text) {
    // Runs for every text frame written, whether an answer or a test's ChatSocket::send queued it.
    json event = json::parse(text, nullptr, false);
    if (!event.is_object()) {
      return;
    }
    std::string type = string_member(event, "type").value_or("");
    if (type == "token") {
      live.answering = true;
      auto sub = event.find("sub");
      // Only main-agent tokens make up the stored text; sub-agent tokens are sent but not stored.
      if (sub == event.end() || sub->is_null()) {
        live.answer_text += string_member(event, "text").value_or("");
      }
    } else if (type == "done") {
      nlohmann::ordered_json content = {{"text", live.answer_text}};
      // A null decision or use case is not a string, so it is left out: a refuse answer stores
      // text, request_id and decision but no use_case.
      for (const char* key : {"request_id", "decision", "use_case"}) {
        if (auto value = string_member(event, key)) {
          content[key] = *value;
        }
      }
      store_message(live.access.conversation_id, "assistant", std::move(content));
      live.answer_text.clear();
      live.answering = false;
    } else if (type == "error") {
      store_unfinished_answer(live);
    } else if (type == "title_updated") {
      rename(live.access.conversation_id, string_member(event, "title").value_or(""));
    } else if (type == "tool_call_started" || type == "tool_result" ||
               type == "approval_required" || type == "sub_agent") {
      live.answering = true;
    }
  }

  void store_unfinished_answer(Live& live) {
    // Stores only when an answer was under way with some text; tool frames alone leave nothing to
    // store, and either way the buffer is reset for the next answer.
    if (live.answering && !live.answer_text.empty()) {
      store_message(live.access.conversation_id, "assistant",
                    nlohmann::ordered_json{{"text", live.answer_text}});
    }
    live.answer_text.clear();
    live.answering = false;
  }

  void store_message(const std::string& conversation_id, const std::string& role,
                     nlohmann::ordered_json content) {
    std::string id = state.new_id("msg_");
    // Appends the message and sets updated_at of the matching conversation in one state update.
    state.update([&](Data& data) {
      data.messages[conversation_id].push_back(
          Message{id, role, std::move(content), timestamp_now()});
      for (auto& conversation : data.conversations) {
        if (conversation.id == conversation_id) {
          conversation.updated_at = timestamp_now();
        }
      }
    });
  }

  void rename(const std::string& conversation_id, const std::string& title) {
    state.update([&](Data& data) {
      for (auto& conversation : data.conversations) {
        if (conversation.id == conversation_id) {
          conversation.title = title;
        }
      }
    });
  }

  std::vector<std::string> runner_ids_of(const std::string& user_id) {
    return state.update([&](Data& data) {
      std::vector<std::string> ids;
      for (const auto& runner : data.runners) {
        if (runner.owner_user_id == user_id) {
          ids.push_back(runner.id);
        }
      }
      return ids;
    });
  }

  // Whether any of the member's runners is online; `changing` is a runner whose state is about to
  // change, with its new state.
  bool member_online(const std::string& user_id,
                     const std::optional<std::pair<std::string, bool>>& changing) {
    // When changing names one of the member's runners, its new state is used instead of what the
    // runner control reports: with A online and B offline, B going online gives true, and A going
    // offline gives false.
    return std::ranges::any_of(runner_ids_of(user_id), [&](const std::string& id) {
      return changing && changing->first == id ? changing->second : runners.online(id);
    });
  }

  std::vector<std::string> online_runners(const std::string& user_id) {
    auto ids = runner_ids_of(user_id);
    std::erase_if(ids, [&](const std::string& id) { return !runners.online(id); });
    return ids;
  }

  // The runner control's hook: every open chat of the runner's owner hears of the change.
  void runner_changed(const std::string& runner_id, bool online) {
    auto owner = state.update([&](Data& data) -> std::optional<std::string> {
      const Runner* runner = data.runner(runner_id);
      return runner ? std::optional(runner->owner_user_id) : std::nullopt;
    });
    // An unknown runner has no owner to tell.
    if (!owner) {
      return;
    }
    std::string frame =
        chat_frames::runner_status(member_online(*owner, std::pair(runner_id, online)));
    std::lock_guard lock(mutex);
    for (const auto& record : records) {
      // Closed connections are skipped; every open one of the owner gets the same frame.
      if (record.live->open && record.info.user_id == *owner) {
        record.live->outbox.try_send(boost::system::error_code{}, SendText{frame});
      }
    }
  }

  // An answer's side of its connection.
  class AnswerContext final : public ChatAnswerContext {
  public:
    AnswerContext(Impl& impl, std::shared_ptr<Live> live, const ChatRequest& request, ChatPace pace)
        : impl_(impl), live_(std::move(live)), request_(request), pace_(pace) {}

    asio::awaitable<void> send(std::string text) override {
      // Only text frames are gated, and only while some type is held; a frame of a held type waits
      // at its gate until the test releases that type, before it reaches the outbox.
      if (impl_.event_holds.any()) {
        if (auto gate = impl_.event_holds.gate(event_type(text))) {
          co_await gate->wait();
        }
      }
      Action action = SendText{std::move(text)};
      co_await queue(action);
    }
    asio::awaitable<void> send_binary(std::string data) override {
      Action action = SendBinary{std::move(data)};
      co_await queue(action);
    }
    asio::awaitable<void> cut() override {
      Action action = SendCut{};
      co_await queue(action);
    }
    asio::awaitable<void> close() override {
      Action action = SendClose{};
      co_await queue(action);
    }

    asio::awaitable<void> pause(std::chrono::milliseconds duration) override {
      // The tuple result lets a timer error end the pause early instead of throwing.
      asio::steady_timer timer(impl_.server.context(), duration);
      co_await timer.async_wait(use_tuple);
    }

    asio::awaitable<std::optional<bool>> await_approval(std::string approval_id) override {
      for (;;) {
        // Decisions are checked before open, so one that arrived before the connection ended is
        // still returned.
        auto decided = live_->decisions.find(approval_id);
        if (decided != live_->decisions.end()) {
          co_return decided->second;
        }
        if (!live_->open) {
          co_return std::nullopt;
        }
        // The timer is set back to the far future before each wait, so only a cancel from receive
        // or close_record ends it.
        live_->wake.expires_at(asio::steady_timer::time_point::max());
        co_await live_->wake.async_wait(use_tuple);
      }
    }

    const ChatPace& pace() const override { return pace_; }

    bool conversation_untitled() override {
      return impl_.state.update([&](Data& data) {
        const Conversation* conversation =
            data.conversation(request_.conversation_id, request_.user_id);
        return conversation && conversation->title.empty();
      });
    }

    std::string new_id(std::string_view prefix) override { return impl_.state.new_id(prefix); }

    asio::awaitable<std::optional<json>> call_approved_tool_on_runner(std::string tool,
                                                                      json args) override {
      // A fresh UUID for each call, reused for every runner tried during it.
      const std::string approval_id = base::Uuid::generate_v4().to_string();
      // Runners are tried in turn; the first that returns a result ends the loop, and one that
      // gives nothing within kToolTimeout passes on to the next.
      for (const auto& runner_id : impl_.online_runners(request_.user_id)) {
        auto result = co_await impl_.runners.call_tool_async(runner_id, tool, args, approval_id,
                                                             kToolTimeout);
        if (result) {
          co_return result;
        }
      }
      co_return std::nullopt;
    }

  private:
    // Takes the action by reference and moves it into the outbox: GCC 12 copies a by-value
    // coroutine parameter built by a converting constructor shallowly.
    asio::awaitable<void> queue(Action& action) {
      // Waits only while the outbox is full; the tuple result turns a send on a closed outbox into
      // an ignored error instead of an exception.
      co_await live_->outbox.async_send(boost::system::error_code{}, std::move(action), use_tuple);
    }

    Impl& impl_;
    std::shared_ptr<Live> live_;
    // Refers to answer_loop's request, which lives until the answer ends.
    const ChatRequest& request_;
    ChatPace pace_;
  };

  // --- any thread

  void act(std::size_t index, Action action) {
    std::shared_ptr<Live> live;
    {
      std::lock_guard lock(mutex);
      // Indexes of connections never opened are ignored.
      if (index >= records.size()) {
        return;
      }
      live = records[index].live;
    }
    // The channel is touched only on the server thread, so the action is posted there; try_send
    // does not queue it if the outbox is full or closed.
    asio::post(server.context(), [live, action = std::move(action)]() mutable {
      live->outbox.try_send(boost::system::error_code{}, std::move(action));
    });
  }

  template <class Predicate> bool wait(Clock::duration timeout, Predicate predicate) const {
    std::unique_lock lock(mutex);
    // Returns false when the timeout passes with the predicate still false; the predicate runs
    // under the mutex.
    return changed.wait_for(lock, timeout, predicate);
  }
};

asio::awaitable<void> ChatSocket::Impl::answer_loop(std::shared_ptr<Impl> self,
                                                    std::shared_ptr<Live> live, std::size_t) {
  for (;;) {
    auto [error, request] = co_await live->requests.async_receive(use_tuple);
    if (error) {
      co_return;
    }
    // Script and pace are copied under the lock for each request, so a test's change applies from
    // the next message on.
    ChatScript scripted;
    ChatPace pace;
    {
      std::lock_guard lock(self->mutex);
      scripted = self->script;
      pace = self->pace;
    }
    std::optional<std::vector<ChatStep>> steps;
    // A script may return no steps for a request, which falls back to the keyword answer.
    if (scripted) {
      steps = scripted(request);
    }
    // Requests are handled one at a time: a second user message waits in the channel until this
    // answer ends.
    AnswerContext context(*self, live, request, pace);
    if (steps) {
      co_await play_chat_steps(context, std::move(*steps));
    } else {
      co_await keyword_answer(context, request);
    }
  }
}

ChatSocket::ChatSocket(Server& server, State& state, RunnerControl& runners)
    : impl_(std::make_shared<Impl>(server, state, runners)) {
  // The accept handler and the runner hook hold only a weak pointer, so they do not keep Impl
  // alive, while the serve handler holds a strong one.
  std::weak_ptr<Impl> weak = impl_;
  server.websocket(kChatSocketPattern,
                   WebSocketRoute{[weak](const HttpRequest& request) -> WebSocketAccept {
                                    auto self = weak.lock();
                                    if (!self) {
                                      return {std::nullopt, error_answer(503, "shutting down")};
                                    }
                                    // The handshake is authorised here and again in serve;
                                    // accepting answers with the chat subprotocol.
                                    auto access = authorise(self->state, request);
                                    if (auto* refusal = std::get_if<HttpResponse>(&access)) {
                                      return {std::nullopt, std::move(*refusal)};
                                    }
                                    return {std::string(kChatSubprotocol), std::nullopt};
                                  },
                                  [impl = impl_](std::shared_ptr<WebSocketConnection> socket) {
                                    return Impl::serve(impl, std::move(socket));
                                  }});
  runners.on_online_change([weak](const std::string& runner_id, bool online, const json&) {
    if (auto self = weak.lock()) {
      self->runner_changed(runner_id, online);
    }
  });
}

ChatSocket::~ChatSocket() = default;

void ChatSocket::script(ChatScript script) {
  std::lock_guard lock(impl_->mutex);
  impl_->script = std::move(script);
}

void ChatSocket::observe_frames(
    std::function<void(const std::string& conversation_id, const std::string& frame)> observer) {
  std::lock_guard lock(impl_->mutex);
  impl_->frame_observer = std::move(observer);
}

void ChatSocket::set_pace(ChatPace pace) {
  std::lock_guard lock(impl_->mutex);
  impl_->pace = pace;
}

void ChatSocket::hold_events(const std::string& type) {
  impl_->event_holds.hold(type);
}

std::optional<std::size_t> ChatSocket::release_events(const std::string& type) {
  return impl_->event_holds.release(type);
}

std::size_t ChatSocket::held_events(const std::string& type) const {
  return impl_->event_holds.held(type);
}

void ChatSocket::reset() {
  {
    std::lock_guard lock(impl_->mutex);
    // Clears the script, pace and holds only; connection records and their frames stay.
    impl_->script = nullptr;
    impl_->pace = ChatPace{};
  }
  impl_->event_holds.release_all();
}

std::size_t ChatSocket::connection_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->records.size();
}

bool ChatSocket::wait_for_connections(std::size_t count, Clock::duration timeout) const {
  return impl_->wait(timeout, [&] { return impl_->records.size() >= count; });
}

ChatConnectionInfo ChatSocket::connection(std::size_t index) const {
  std::lock_guard lock(impl_->mutex);
  // at throws for an index never opened, unlike frames, which returns an empty list.
  return impl_->records.at(index).info;
}

bool ChatSocket::wait_for_close(std::size_t index, Clock::duration timeout) const {
  return impl_->wait(timeout, [&] {
    return index < impl_->records.size() && impl_->records[index].info.closed_at.has_value();
  });
}

std::vector<std::string> ChatSocket::frames(std::size_t index) const {
  std::lock_guard lock(impl_->mutex);
  return index < impl_->records.size() ? impl_->records[index].frames : std::vector<std::string>{};
}

bool ChatSocket::wait_for_frames(std::size_t index, std::size_t count,
                                 Clock::duration timeout) const {
  return impl_->wait(timeout, [&] {
    return index < impl_->records.size() && impl_->records[index].frames.size() >= count;
  });
}

void ChatSocket::send(std::size_t index, std::string text) {
  impl_->act(index, SendText{std::move(text)});
}
void ChatSocket::send_binary(std::size_t index, std::string data) {
  impl_->act(index, SendBinary{std::move(data)});
}
void ChatSocket::close(std::size_t index) {
  impl_->act(index, SendClose{});
}
void ChatSocket::cut(std::size_t index) {
  impl_->act(index, SendCut{});
}

} // namespace fake_service
