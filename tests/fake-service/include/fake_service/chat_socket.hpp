#pragma once
// The stand-in's chat WebSocket ("/chat/conversations/<id>/ws") with its scripted assistant.
//
// The opening handshake must offer exactly the subprotocols "trelm.session.v1" and a session
// token, and the token's member must own the conversation; otherwise the upgrade is refused (401,
// or 404 for a conversation the member cannot open). Every frame a client sends is recorded byte
// for byte. On connect, and whenever one of the member's runners goes online or offline, the
// connection is sent "runner_status".
//
// Each "user_message" is answered in turn: by the test's script when it gives steps for it, else
// by keywords in the message (for --demo and e2e runs):
//   plain text   a Markdown answer streamed token by token, then "done" with a request id
//   "tool"       a tool call and its result before the answer
//   "approve"    an approval; after the member's decision the tool runs on the member's runner
//                when one is online (a real "fs.list" of the first workspace folder), else a
//                made-up result; a denial answers without running it
//   "tools"      three tool calls: one succeeds, one fails and a slow one succeeds
//   "approvals"  two approvals at once; once the member has decided both (the newer first), an
//                answer that says what was decided, without running anything
//   "sub"        two sub-agents with their own tokens
//   "dlp", "reroute", "refuse"   "done" with a DLP marker, decision "reroute", decision "refuse"
//   "fail"       a few tokens, then "error"
//   "cut"        a few tokens, then the connection dropped without a close frame
//   "long"       a 20,000-token answer
//   "injection"  an answer with raw HTML (a script, an image with an error handler), a
//                javascript: link and an https link
//   "tasks"      an answer with a task list, strikethrough, a rule and nested lists
// The first answer of a conversation without a title also sends "title_updated". Both sides of
// each exchange are stored as the conversation's messages (what was streamed is what is stored),
// and every "title_updated" sent renames the stored conversation. A test may hold the events of
// one type that answers send (say "done", to keep an answer streaming) until it releases them.
//
// The socket work runs on the server's thread; the member functions may be called from any
// thread.

#include "fake_service/holds.hpp"
#include "fake_service/runner_control.hpp"
#include "fake_service/server.hpp"
#include "fake_service/state.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace fake_service {

inline constexpr const char* kChatSocketPattern = "/chat/conversations/*/ws";
inline constexpr const char* kChatSubprotocol = "trelm.session.v1";

// One step of a scripted answer.
struct ChatStep {
  struct Frame { // a text frame, sent exactly as given (array forms and bad frames included)
    std::string text;
  };
  struct Binary {
    std::string data;
  };
  struct Pause {
    std::chrono::milliseconds duration;
  };
  struct AwaitApproval { // until the client sends "approve" for this id (either decision)
    std::string approval_id;
  };
  struct Cut {};   // the TCP connection dropped without a close frame; the answer ends
  struct Close {}; // a close frame; the answer ends

  std::variant<Frame, Binary, Pause, AwaitApproval, Cut, Close> action;
};

// The "user_message" being answered.
struct ChatRequest {
  std::size_t connection = 0;
  std::string conversation_id;
  std::string user_id;
  std::string frame; // exactly as received
  std::string content;
  std::optional<std::string> model;
  std::optional<std::string> mode;
};

// Gives the steps of an answer; none: the keyword answer.
using ChatScript = std::function<std::optional<std::vector<ChatStep>>(const ChatRequest&)>;

// The keyword answers' pace. Tests make it zero.
struct ChatPace {
  std::chrono::milliseconds token{20};     // between tokens
  std::chrono::milliseconds long_token{1}; // between the tokens of the "long" answer
  std::chrono::milliseconds tool{400};     // before a tool's result
};

struct ChatConnectionInfo {
  HttpRequest request; // the opening handshake
  std::string conversation_id;
  std::string user_id;
  std::chrono::steady_clock::time_point opened_at;
  std::optional<std::chrono::steady_clock::time_point> closed_at;
};

// Chat events as the service writes them: compact JSON, "type" first, the fields in order.
namespace chat_frames {
std::string token(const std::string& text, std::optional<std::uint32_t> sub = std::nullopt);
std::string tool_call_started(const std::string& tool, const std::string& args_preview,
                              std::optional<std::uint32_t> sub = std::nullopt);
std::string approval_required(const std::string& approval_id, const std::string& tool,
                              const std::string& summary);
std::string tool_result(const std::string& tool, bool ok, const std::string& output_preview,
                        std::optional<std::uint32_t> sub = std::nullopt);
std::string runner_status(bool online);
std::string sub_agent(std::uint32_t sub, const std::string& status, const std::string& task);
std::string done(const std::string& request_id,
                 const std::optional<std::string>& decision = std::nullopt,
                 const std::optional<std::string>& use_case = std::nullopt,
                 std::int64_t input_tokens = 0, std::int64_t output_tokens = 0);
std::string title_updated(const std::string& title);
std::string error(const std::string& code, const std::string& message);
} // namespace chat_frames

class ChatSocket {
public:
  using Clock = std::chrono::steady_clock;

  // Installs the route on `server`; runner status follows `runners` (its online hook).
  ChatSocket(Server& server, State& state, RunnerControl& runners);
  ~ChatSocket();
  ChatSocket(const ChatSocket&) = delete;
  ChatSocket& operator=(const ChatSocket&) = delete;

  void script(ChatScript script);
  void set_pace(ChatPace pace);
  // Called on the server's thread with every frame a client sends, after it is recorded (the
  // program prints them, so that the e2e suite can read what the app sent).
  void observe_frames(
      std::function<void(const std::string& conversation_id, const std::string& frame)> observer);
  // Every event of this "type" that an answer sends, on any connection, waits from now until it
  // is released: what the answer sent before it has gone out, what comes after waits behind it.
  void hold_events(const std::string& type);
  // Lets the held events go; how many answers waited, none when the type was not held.
  std::optional<std::size_t> release_events(const std::string& type);
  // The answers waiting now to send an event of this type.
  std::size_t held_events(const std::string& type) const;
  // The script removed, the pace back to its default and every held event let go.
  void reset();

  // Connections, numbered from 0 in the order they opened.
  std::size_t connection_count() const;
  bool wait_for_connections(std::size_t count, Clock::duration timeout) const;
  ChatConnectionInfo connection(std::size_t index) const;
  bool wait_for_close(std::size_t index, Clock::duration timeout) const;

  // Every message a connection received, exactly as received.
  std::vector<std::string> frames(std::size_t index) const;
  bool wait_for_frames(std::size_t index, std::size_t count, Clock::duration timeout) const;

  // Actions on a connection, done in order on the server's thread.
  void send(std::size_t index, std::string text);
  void send_binary(std::size_t index, std::string data);
  void close(std::size_t index); // a close frame
  void cut(std::size_t index);   // the TCP connection dropped, no close frame

private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

} // namespace fake_service
