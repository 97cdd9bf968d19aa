#pragma once
// Scripts in the page.
//
// `eval(script)` runs a script and forgets it. Scripts travel on the same ordered channel as the
// edit batches: a script is sent after every render that was pending when it was asked for, so it
// sees the DOM of every write made before it.
//
// `EvalChannel` starts a script that exchanges JSON messages with a task. Inside the script the
// name `channel` is its end of the channel:
//
//   const options = await channel.recv();   // the next message from C++
//   channel.send({ok: 1});                   // a message to C++
//
// Values reach the script only as messages, never spliced into its text. There is no time-out.
// When the channel is destroyed (its task is gone), later messages from the page are dropped.
//
// UI thread only.

#include "base/result.hpp"
#include "framework/task/channel.hpp"

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace framework {

// Runs `script` in the page of the current runtime; its result is dropped.
void eval(std::string script);

namespace detail {
class RuntimeCore;
struct EvalChannelState {
  std::uint64_t id = 0;
  RuntimeCore* runtime = nullptr; // cleared when the runtime goes
  Channel<base::Result<nlohmann::json, std::string>> incoming;
};
} // namespace detail

class EvalChannel {
public:
  // Starts `script` in the page of the current runtime.
  static EvalChannel open(const std::string& script);

  EvalChannel(EvalChannel&&) noexcept = default;
  EvalChannel& operator=(EvalChannel&& other) noexcept;
  EvalChannel(const EvalChannel&) = delete;
  EvalChannel& operator=(const EvalChannel&) = delete;
  ~EvalChannel();

  // Queues one message for the script. Fails when the channel or its runtime is gone.
  base::Result<void, std::string> send(const nlohmann::json& message) const;
  // The next message from the script; fails with the error's text when the script threw, or when
  // the channel is closed.
  boost::asio::awaitable<base::Result<nlohmann::json, std::string>> recv() const;

private:
  explicit EvalChannel(std::shared_ptr<detail::EvalChannelState> state)
      : state_(std::move(state)) {}
  void close();

  std::shared_ptr<detail::EvalChannelState> state_;
};

// The script text the page runs for a channel (exposed for the headless host).
std::string eval_channel_script(std::uint64_t id, const std::string& script);

} // namespace framework
