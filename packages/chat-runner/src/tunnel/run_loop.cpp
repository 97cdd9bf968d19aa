#include "trelm_chat_runner/tunnel/run_loop.hpp"

#include "base/log.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <limits>

namespace trelm_chat_runner::tunnel {

namespace asio = boost::asio;

std::uint32_t next_attempt(std::uint32_t attempt, SessionOutcome outcome) {
  if (outcome == SessionOutcome::Ended) {
    return 1;
  }
  if (attempt == std::numeric_limits<std::uint32_t>::max()) {
    return attempt;
  }
  return attempt + 1;
}

asio::awaitable<base::Result<void>>
run_tunnel(const RunnerConfig& config, const tools::ToolSettings& settings,
           const std::shared_ptr<tools::ToolContext>& context,
           const std::shared_ptr<tools::Approver>& approver,
           const std::shared_ptr<tools::ToolCallQueue>& tool_calls) {
  base::log::info(kTunnelLogTarget, "chat runner control tunnel starting",
                  {{"url", config.control_url}});
  std::uint32_t attempt = 0;
  asio::steady_timer sleep(co_await asio::this_coro::executor);
  for (;;) {
    SessionOutcome outcome = co_await run_session(config, settings, context, approver, tool_calls);
    if (outcome == SessionOutcome::Fatal) {
      co_return base::Err{std::string(kFatalCredentialError)};
    }
    attempt = next_attempt(attempt, outcome);
    std::chrono::milliseconds delay = config.tuning.backoff(attempt);
    base::log::debug(kTunnelLogTarget, "chat runner reconnect backoff",
                     {{"delay_ms", static_cast<std::uint64_t>(delay.count())}});
    sleep.expires_after(delay);
    co_await sleep.async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

} // namespace trelm_chat_runner::tunnel
