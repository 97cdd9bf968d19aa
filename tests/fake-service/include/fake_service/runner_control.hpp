#pragma once
// The stand-in's runner control WebSocket ("/chat/runners/connect"): it answers a runner's hello
// ("registered" for a known install token, used once; "hello_ok" for a known runner token;
// "denied" otherwise), records every frame it receives with its exact bytes, and lets tests
// and the scripted assistant send "policy" and "tool_call" frames, close or drop a connection,
// and wait for a tool's result.
//
// The socket work runs on the server's thread; the other members may be called from any thread,
// except where a member says it is for coroutines on the server's thread.

#include "fake_service/server.hpp"
#include "fake_service/state.hpp"

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace fake_service {

inline constexpr const char* kRunnerControlPath = "/chat/runners/connect";

// What the stand-in answers to a hello, when a test scripts it.
struct HelloReply {
  enum class Then { KeepOpen, Close, Cut };
  std::vector<std::string> frames; // sent in this order, exactly as given
  Then then = Then::KeepOpen;
  // The runner id the connection counts as accepted for (tool calls, online state); none: not
  // accepted.
  std::optional<std::string> runner_id;
};

// Sees the connection's number and the hello's exact text; none: the default answer.
using HelloScript =
    std::function<std::optional<HelloReply>(std::size_t connection, const std::string& hello)>;

struct RunnerConnectionInfo {
  std::chrono::steady_clock::time_point opened_at;
  std::optional<std::chrono::steady_clock::time_point> closed_at;
  std::optional<std::string> runner_id; // set once the hello was accepted
  HttpRequest request;                  // the opening handshake
};

class RunnerControl {
public:
  using Clock = std::chrono::steady_clock;

  // Installs the route on `server` (before or after it starts).
  explicit RunnerControl(Server& server);
  ~RunnerControl();
  RunnerControl(const RunnerControl&) = delete;
  RunnerControl& operator=(const RunnerControl&) = delete;

  // The registry. An install token registers its runner on first use and is used up; the runner
  // token handed out then says hello_ok from then on.
  void add_install_token(std::string install_token, std::string runner_id);
  void add_runner_token(std::string runner_token, std::string runner_id);
  // The runner tokens handed out by "registered", in order.
  std::vector<std::string> issued_runner_tokens() const;

  void script_hello(HelloScript script);
  // Sent right after a hello is accepted (by default none).
  void send_policy_on_accept(std::optional<std::string> policy_frame);
  // Adds a hook told, on the server's thread, when a runner's accepted connection opens or ends;
  // `hello` is the parsed hello (platform, version). Every hook is told, in the order added.
  void on_online_change(
      std::function<void(const std::string& runner_id, bool online, const nlohmann::json& hello)>
          hook);

  // Connections, numbered from 0 in the order they opened.
  std::size_t connection_count() const;
  bool wait_for_connections(std::size_t count, Clock::duration timeout) const;
  RunnerConnectionInfo connection(std::size_t index) const;
  bool wait_for_close(std::size_t index, Clock::duration timeout) const;

  // Every text or binary message a connection received, exactly as received.
  std::vector<std::string> frames(std::size_t index) const;
  bool wait_for_frames(std::size_t index, std::size_t count, Clock::duration timeout) const;
  // The first received frame (from `from` on) whose "type" is `type`, waiting for it.
  std::optional<std::string> wait_for_frame_of_type(std::size_t index, const std::string& type,
                                                    Clock::duration timeout,
                                                    std::size_t from = 0) const;
  // When each frame of a connection arrived.
  std::vector<Clock::time_point> frame_times(std::size_t index) const;

  // Actions on a connection, done in order on the server's thread.
  void send(std::size_t index, std::string text);
  void send_binary(std::size_t index, std::string data);
  void ping(std::size_t index);
  void close(std::size_t index); // a Close frame
  void cut(std::size_t index);   // the TCP connection dropped, no Close frame
  // Reads no further frame of the connection (but the one it may be reading now) and takes in
  // little more until reading resumes or the connection is cut: the runner's writes soon wait,
  // as on a stalled network.
  void stop_reading(std::size_t index);
  void resume_reading(std::size_t index);

  // The runner's newest open, accepted connection.
  std::optional<std::size_t> live_connection(const std::string& runner_id) const;
  // The newest open, accepted connection of any runner.
  std::optional<std::size_t> newest_live_connection() const;
  bool online(const std::string& runner_id) const;

  // Sends a "tool_call" to the runner's live connection and waits for the "tool_result" with
  // its id; none when the runner is offline, its connection ends first, or the time runs out.
  // The blocking form must not be called on the server's thread; the awaitable form only there.
  std::optional<nlohmann::json> call_tool(const std::string& runner_id, const std::string& tool,
                                          const nlohmann::json& args,
                                          const std::optional<std::string>& approval_id,
                                          Clock::duration timeout);
  boost::asio::awaitable<std::optional<nlohmann::json>>
  call_tool_async(std::string runner_id, std::string tool, nlohmann::json args,
                  std::optional<std::string> approval_id, Clock::duration timeout);

  // Frames as the service writes them: compact JSON, "type" then "data".
  static std::string registered_frame(const std::string& runner_id,
                                      const std::string& runner_token);
  static std::string hello_ok_frame(const std::string& runner_id);
  static std::string denied_frame(const std::string& reason);
  static std::string policy_frame(const std::string& shell_mode,
                                  const std::vector<std::string>& allowlist,
                                  const std::string& fs_write_mode);
  static std::string tool_call_frame(const std::string& id, const std::string& tool,
                                     const nlohmann::json& args,
                                     const std::optional<std::string>& approval_id);

private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// Wires the control to the stand-in's state: every runner the state creates is registered with
// its install token, and a runner's online flag, platform and version follow its accepted
// connections. Takes the state's runner-created hook.
void link_runner_control(RunnerControl& control, State& state);

} // namespace fake_service
