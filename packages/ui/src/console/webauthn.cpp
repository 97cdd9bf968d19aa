/*
 * Asks the page for a passkey assertion by running the WebAuthn script on an eval channel, sending
 * the options and awaiting a single reply. The reply must be a JSON object. A string "error"
 * becomes the error and an "ok" value becomes the result; any other shape gives "WebAuthnError".
 */
#include "ui/console/webauthn.hpp"

#include "framework/task/eval.hpp"

#include <utility>

namespace ui::console::webauthn {

namespace {
constexpr std::string_view unknown_failure = "WebAuthnError";
} // namespace

boost::asio::awaitable<base::Result<nlohmann::json, std::string>>
get_passkey_assertion(nlohmann::json options) {
  // Closed when this frame goes (the step was left): a late answer of the page is then dropped.
  const auto channel = framework::EvalChannel::open(std::string(webauthn_get_script()));
  if (auto sent = channel.send(options); !sent)
    co_return base::Err{sent.error()};
  auto reply = co_await channel.recv();
  if (!reply)
    co_return base::Err{std::move(reply).error()};

  const nlohmann::json& message = *reply;
  if (!message.is_object())
    co_return base::Err{std::string(unknown_failure)};
  // "error" is looked at before "ok", so a reply carrying both fails.
  if (const auto error = message.find("error"); error != message.end()) {
    if (error->is_string())
      co_return base::Err{error->get<std::string>()};
    co_return base::Err{std::string(unknown_failure)};
  }
  if (const auto ok = message.find("ok"); ok != message.end())
    co_return *ok;
  co_return base::Err{std::string(unknown_failure)};
}

} // namespace ui::console::webauthn
