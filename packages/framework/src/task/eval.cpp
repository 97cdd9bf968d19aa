/*
 * Runs scripts in the page through the current runtime. EvalChannel registers a shared state with
 * the runtime and sends its script wrapped to receive its end of the channel, then exchanges JSON
 * with it. send goes out through send_message, behind any pending render, and recv awaits the
 * state's incoming queue. close removes the channel from the runtime, which tells the page.
 */
#include "framework/task/eval.hpp"

#include "framework/detail/core.hpp"
#include "framework/task/spawn.hpp"

#include <base/log.hpp>

namespace framework {

void eval(std::string script) {
  detail::current_runtime("eval").send_script(std::move(script));
}

std::string eval_channel_script(std::uint64_t id, const std::string& script) {
  // The script runs as an async function with its end of the channel as `channel`; an exception
  // it does not catch reaches the task as an error.
  const std::string n = std::to_string(id);
  // For id 7, the marker comment carries 7, the function gets window.trelmChannel(7), and a
  // rejection calls fail on that same channel.
  return "/*trelm-channel:" + n + "*/(async function(channel){\n" + script +
         "\n})(window.trelmChannel(" + n + ")).catch(function(e){window.trelmChannel(" + n +
         ").fail(e);});";
}

EvalChannel EvalChannel::open(const std::string& script) {
  detail::RuntimeCore& runtime = detail::current_runtime("EvalChannel::open");
  auto state = std::make_shared<detail::EvalChannelState>();
  // The channel is registered before its script is sent, so a reply from the page finds its id.
  std::uint64_t id = runtime.open_channel(state);
  runtime.send_script(eval_channel_script(id, script));
  return EvalChannel(std::move(state));
}

EvalChannel& EvalChannel::operator=(EvalChannel&& other) noexcept {
  if (this != &other) {
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}

EvalChannel::~EvalChannel() {
  close();
}

void EvalChannel::close() {
  if (!state_)
    return;
  state_->incoming.close();
  // runtime is null once the runtime dropped the channel on reload or unmount, leaving nothing to
  // close there.
  if (state_->runtime != nullptr)
    state_->runtime->close_channel(state_->id);
  state_.reset();
}

base::Result<void, std::string> EvalChannel::send(const nlohmann::json& message) const {
  if (!state_ || state_->runtime == nullptr)
    return base::Err("the eval channel is closed");
  std::string text = "{\"t\":\"ch\",\"c\":" + std::to_string(state_->id) + ",\"m\":";
  text += message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text += '}';
  state_->runtime->send_message(std::move(text));
  return {};
}

boost::asio::awaitable<base::Result<nlohmann::json, std::string>> EvalChannel::recv() const {
  if (!state_)
    co_return base::Err("the eval channel is closed");
  auto state = state_; // the channel object may go while this waits
  auto next = co_await state->incoming.recv();
  if (!next)
    co_return base::Err("the eval channel is closed");
  co_return std::move(*next);
}

} // namespace framework
